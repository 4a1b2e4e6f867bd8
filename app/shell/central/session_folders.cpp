/*
 * Builds the folder paths of a session, makes those folders, tests whether a file is in use and
 * hands plaintext files over for wiping. Paths start in GetUserRootFolder, which checks the user
 * and office names; GetSubfolder and CreateTempFileName add to them and leave the making to
 * MakeFoldersBelow. Deletion runs from DeleteAllTempFiles through SecureDeleteFiles to the host's
 * queue. The names and the data directory are asked of the host on each call, so a change there
 * takes effect at once. Failures travel in errno, which has to be read before another call can
 * change it.
 */
#include "app/shell/central/session_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "app/shell/central/secure_delete_queue.h"
#include "engine/base/fatal_error.h"
#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "security_tools/wipe/wipe_file_name.h"

namespace vaulder_app {

// FailFolder picks too_long when the error is ENAMETOOLONG. Each folder has its own pair, so the
// message tells the user which one failed.
struct SessionFolders::FolderTexts {
  const char* too_long;
  const char* other;  // any other failure (the system's reason follows)
};

namespace {

constexpr SessionFolders::FolderTexts kRootTexts = {
    "The user root directory path is too long.\n\nThe user root directory path is derived from "
    "your database path,\nso you will have to shorten your database path before using Vaulder.",
    "Fatal error: Unable to create user root folder."};
constexpr SessionFolders::FolderTexts kTempTexts = {
    "The temporary directory path is too long.\n\nThe temporary directory path is derived from "
    "your database path,\nso you will have to shorten your database path before using Vaulder.",
    "Fatal error: Unable to create temporary folder."};
constexpr SessionFolders::FolderTexts kWorkTexts = {
    "The working directory path is too long.\n\nThe working directory path is derived from your "
    "database path,\nso you will have to shorten your database path before using Vaulder.",
    "Fatal error: Unable to create working folder."};
constexpr SessionFolders::FolderTexts kCopyTexts = {
    "The copy directory path is too long.\n\nThe copy directory path is derived from your "
    "database path,\nso you will have to shorten your database path before using Vaulder.",
    "Fatal error: Unable to create copy folder."};
constexpr SessionFolders::FolderTexts kWipeTexts = {
    "The secure delete temporary directory path is too long.\n\nThe secure delete temporary "
    "directory path is derived from your database path,\nso you will have to shorten your "
    "database path before using Vaulder.",
    "Fatal error: Unable to create secure delete temporary folder."};

constexpr int kMaximumDraws = 10000;

// Puts the low 16 bits of the millisecond clock in the upper half and a random number from 0 to
// 32767 in the lower. Ticks of 0x12345 and a random 0x1F give 0x2345001F. The value need not be
// unique, since mkdirat refuses a taken name and the caller draws again.
uint32_t DefaultDraw() {
  static thread_local std::minstd_rand generator{std::random_device{}()};
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  return (static_cast<uint32_t>(ticks) << 16) |
         static_cast<uint32_t>(std::uniform_int_distribution<int>(0, 32767)(generator));
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string WithoutSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Empty pieces are dropped, so "a//b/" gives "a" and "b". The pieces "." and ".." are kept and
// left for MakeFoldersBelow to refuse.
std::vector<std::string> SplitElements(const std::string& relative) {
  std::vector<std::string> elements;
  std::string element;
  for (char c : relative) {
    if (c == '/') {
      if (!element.empty()) elements.push_back(element);
      element.clear();
    } else {
      element.push_back(c);
    }
  }
  if (!element.empty()) elements.push_back(element);
  return elements;
}

// A descriptor closed at the end of its scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  // The argument is evaluated before the old descriptor is closed, so a new one may be opened
  // relative to the one it replaces.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Opens a folder without following a link in its last element.
int OpenFolderNoFollow(const std::string& path) {
  // With a trailing slash the system would follow a link in the last element in spite of
  // O_NOFOLLOW, so the slashes come off first.
  return ::open(WithoutSlashes(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The entries of an open folder with their kinds (lstat, so a link is a link).
struct Entry {
  std::string name;
  mode_t mode;
};
// The list is complete before the caller acts on it, so removing entries does not disturb the
// reading. The copy shares its read position with folder_fd, so a second listing needs a freshly
// opened descriptor.
bool ListFolder(int folder_fd, std::vector<Entry>& entries) {
  // closedir closes the descriptor given to fdopendir, so it gets a copy; the caller still needs
  // folder_fd for unlinkat.
  const int copy = ::dup(folder_fd);
  if (copy < 0) return false;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return false;
  }
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({name, info.st_mode});
  }
  ::closedir(dir);
  return true;
}

}  // namespace

// Takes the lease as a test: the kernel grants F_WRLCK when nobody else has the file open and
// F_RDLCK when nobody has it open for writing. The answer holds for that moment, as the lease is
// given back before returning.
int OpenFileProbe::TakeLease(int fd, int lease_type) {
  if (::fcntl(fd, F_SETLEASE, lease_type) != 0) return errno;
  // Taking a lease makes this process the owner of the descriptor's signals, and a lease break
  // would raise SIGIO, whose default action ends the process. Without an owner nothing is
  // sent; the lease goes with the descriptor a moment later.
  static_cast<void>(::fcntl(fd, F_SETOWN, 0));
  static_cast<void>(::fcntl(fd, F_SETLEASE, F_UNLCK));
  return 0;
}

// Length is not checked, so an overlong name passes here and fails later with ENAMETOOLONG. Names
// such as ".hidden" or "..." are accepted.
bool IsAcceptedPathElement(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The bytes are read as unsigned: as a signed char the UTF-8 byte 0xC3 would be -61, fall below
  // 0x20 and have the name refused.
  for (unsigned char c : name) {
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Searches the fd folders of this user's processes. The file is known by device and inode, so it
// is found under another name or after a rename as well. When proc_folder cannot be listed the
// answer is false.
bool IsHeldByAProcess(const std::string& proc_folder, dev_t device, ino_t inode,
                      bool writers_only) {
  DIR* processes = ::opendir(proc_folder.c_str());
  if (processes == nullptr) return false;
  const uid_t user = ::getuid();
  bool held = false;
  while (!held) {
    const dirent* process = ::readdir(processes);
    if (process == nullptr) break;
    const std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string process_folder = proc_folder + "/" + pid;
    struct stat owner {};
    if (::stat(process_folder.c_str(), &owner) != 0 || owner.st_uid != user) continue;
    DIR* descriptors = ::opendir((process_folder + "/fd").c_str());
    if (descriptors == nullptr) continue;
    while (const dirent* descriptor = ::readdir(descriptors)) {
      const std::string fd = descriptor->d_name;
      if (fd.find_first_not_of("0123456789") != std::string::npos) continue;
      struct stat target {};
      if (::stat((process_folder + "/fd/" + fd).c_str(), &target) != 0) continue;
      if (target.st_dev != device || target.st_ino != inode) continue;
      if (!writers_only) {
        held = true;
        break;
      }
      // fdinfo holds lines such as "flags: 0100001", with the open flags in octal. The words are
      // read one by one up to "flags:" and the next one is the value. Masked with O_ACCMODE,
      // 0100001 gives 1, which is O_WRONLY and counts as a writer; 0100000 gives 0, which is
      // O_RDONLY and does not.
      std::ifstream info(process_folder + "/fdinfo/" + fd);
      std::string key;
      while (info >> key) {
        if (key != "flags:") continue;
        std::string octal;
        info >> octal;
        const unsigned long flags = std::stoul(octal, nullptr, 8);
        if ((flags & O_ACCMODE) != O_RDONLY) held = true;
        break;
      }
      if (held) break;
    }
    ::closedir(descriptors);
  }
  ::closedir(processes);
  return held;
}

// Host and probe are kept as references and must outlive this object.
SessionFolders::SessionFolders(SessionFolderHost& host, OpenFileProbe& probe)
    : host_(host), probe_(probe), draw_(&DefaultDraw) {}

void SessionFolders::FailFolder(int error, const FolderTexts& texts, const char* function,
                                const char* fatal_text) {
  // The system's reason in its own words, with its number.
  host_.ShowMessage(error == ENAMETOOLONG ? std::string(texts.too_long)
                                          : vaulder::StringPrintf("%s\n%s (error %d).", texts.other,
                                                                  std::strerror(error), error));
  // Set again because the message box may have changed errno in between.
  errno = error;
  if (fatal_text != nullptr) {
    VAULDER_FATAL_TEXT(function, vaulder::StringPrintf(fatal_text, error).c_str());
  }
  VAULDER_FATAL(function);
}

// Walks down from base holding a descriptor of the folder reached so far, so each element is made
// and opened relative to a folder already checked. For "alice - Orrinvale/temp" it makes and
// enters the first, then makes and enters "temp". An empty relative makes nothing and succeeds
// once base can be opened.
bool SessionFolders::MakeFoldersBelow(const std::string& base, const std::string& relative) {
  ScopedFd folder(::open(WithoutSlashes(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  for (const std::string& element : SplitElements(relative)) {
    if (!IsAcceptedPathElement(element)) {
      errno = EINVAL;
      return false;
    }
    // EEXIST is the usual case from the second call on. It does not tell whether the entry is a
    // folder, which the open below finds out.
    if (::mkdirat(folder.get(), element.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
    // An element that is a link, or no folder, fails here instead of being entered.
    const int next =
        ::openat(folder.get(), element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return false;
    folder.reset(next);
  }
  return true;
}

// With create false nothing is made, yet the names are checked all the same, so GetSubfolder can
// build on the result.
std::string SessionFolders::GetUserRootFolder(bool create) {
  const std::string data = host_.GetDataDirectory();
  const std::string user = host_.GetUserName();
  const std::string office = host_.GetOfficeName();
  // Empty names need their own test: two of them would join to " - ", which IsAcceptedPathElement
  // accepts.
  if (data.empty() || user.empty() || office.empty()) {
    VAULDER_FATAL("CCentralInterface::GetUserRootFolder");
  }
  const std::string element = user + " - " + office;
  // The names were checked at the connect dialog; a name that would step out of the data
  // directory is refused here again before any path is built from it.
  if (!IsAcceptedPathElement(element)) {
    FailFolder(EINVAL, kRootTexts, "CCentralInterface::GetUserRootFolder");
  }
  const std::string root = WithSlash(data) + element + "/";
  if (create) {
    if (!vaulder::CreateNewDirectory(data) || !MakeFoldersBelow(data, element)) {
      FailFolder(errno, kRootTexts, "CCentralInterface::GetUserRootFolder");
    }
  }
  return root;
}

// The first call checks the names and gives the path. When creating, the whole way from the data
// directory is made in one walk, so the user root is held to the same link check as the subfolder.
// If the root cannot be made, the user sees the subfolder's text.
std::string SessionFolders::GetSubfolder(const char* name, bool create, const FolderTexts& texts,
                                         const char* function) {
  const std::string root = GetUserRootFolder(false);
  if (create) {
    const std::string data = host_.GetDataDirectory();
    if (!vaulder::CreateNewDirectory(data) ||
        !MakeFoldersBelow(data, host_.GetUserName() + " - " + host_.GetOfficeName() + "/" + name)) {
      FailFolder(errno, texts, function);
    }
  }
  return root + name + "/";
}

std::string SessionFolders::GetTempFolder(bool create) {
  return GetSubfolder("temp", create, kTempTexts, "CCentralInterface::GetTempFolder");
}

std::string SessionFolders::GetWorkingFolder(bool create) {
  return GetSubfolder("work", create, kWorkTexts, "CCentralInterface::GetWorkingFolder");
}

std::string SessionFolders::GetCopyFolder(bool create) {
  return GetSubfolder("copy", create, kCopyTexts, "CCentralInterface::GetCopyFolder");
}

std::string SessionFolders::GetSecureDeleteTempFolder() {
  return GetSubfolder("wipe", true, kWipeTexts, "CCentralInterface::GetSecureDeleteTempFolder");
}

// Draws names until mkdirat makes one; parent must exist and end in a slash. After 10000 taken
// names, or at the first other error, it shows failure_text and ends the program.
std::string SessionFolders::MakeUniqueSubdir(const std::string& parent, const char* prefix,
                                             const char* failure_text, const char* function) {
  ScopedFd folder(OpenFolderNoFollow(parent));
  int error = errno;
  if (folder.get() >= 0) {
    // mkdir itself decides whether a name is free, so two makers can never share a folder.
    for (int draw = 0; draw < kMaximumDraws; ++draw) {
      // %8x pads with spaces, not zeros: a draw of 0x1234 puts four spaces before "1234".
      const std::string name = vaulder::StringPrintf("%s%8x", prefix, draw_());
      if (::mkdirat(folder.get(), name.c_str(), S_IRWXU) == 0) return parent + name + "/";
      error = errno;
      if (error != EEXIST) break;
    }
  }
  host_.ShowMessage(failure_text);
  errno = error;
  VAULDER_FATAL(function);
}

std::string SessionFolders::MakeUniqueTempSubdir() {
  return MakeUniqueSubdir(GetTempFolder(true), "TEMP", "Unable to create temporary folder",
                          "CCentralInterface::MakeUniqueTempSubdir");
}

std::string SessionFolders::MakeUniqueCopySubdir() {
  return MakeUniqueSubdir(GetCopyFolder(true), "COPY", "Unable to create copy folder",
                          "CCentralInterface::MakeUniqueCopySubdir");
}

// Checks the names before making anything, so a refused name leaves no folder behind. Two calls
// without creating the file in between give the same path, as a name counts as taken once an entry
// exists.
std::string SessionFolders::CreateTempFileName(const std::string& name,
                                               const std::vector<std::string>& subfolders,
                                               const std::string& prefix) {
  std::string relative;
  for (const std::string& subfolder : subfolders) {
    if (!IsAcceptedPathElement(subfolder)) {
      vaulder::WriteLogLine("CCentralInterface::CreateTempFileName: folder name refused");
      return std::string();
    }
    relative += subfolder + "/";
  }
  const std::string base = prefix + name;
  if (!IsAcceptedPathElement(base)) {
    vaulder::WriteLogLine("CCentralInterface::CreateTempFileName: file name refused");
    return std::string();
  }
  const std::string temp = GetTempFolder(true);
  if (!MakeFoldersBelow(temp, relative)) {
    FailFolder(errno, kTempTexts, "CCentralInterface::CreateTempFileName",
               "BuildDirectoryStructure returned false - errno %d");
  }
  const std::string folder = temp + relative;
  ScopedFd folder_fd(OpenFolderNoFollow(folder));
  if (folder_fd.get() < 0) {
    FailFolder(errno, kTempTexts, "CCentralInterface::CreateTempFileName",
               "BuildDirectoryStructure returned false - errno %d");
  }
  // The last dot decides where the number goes: "archive.tar.gz" becomes "archive.tar(1).gz",
  // "notes" becomes "notes(1)" and ".profile" becomes "(1).profile".
  const size_t dot = base.find_last_of('.');
  for (int i = 0;; ++i) {
    std::string candidate = base;
    if (i > 0) {
      const std::string number = "(" + std::to_string(i) + ")";
      candidate.insert(dot == std::string::npos ? candidate.size() : dot, number);
    }
    struct stat info {};
    // A link whose target is missing counts as taken too, since the link itself is looked at.
    if (::fstatat(folder_fd.get(), candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno == ENOENT) return folder + candidate;
    vaulder::WriteLogLine("CCentralInterface::CreateTempFileName: " + vaulder::GetLastErrorText());
    return std::string();
  }
}

// Opens the file the way the caller would, makes sure it is a regular file, then asks whether
// others hold it, by a lease or, where none can be had, through the process search.
bool SessionFolders::OpenFileTest(const std::string& path, bool exclusive, bool for_write,
                                  const char* function) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for its other end, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. O_NOFOLLOW makes a link fail with ELOOP.
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  ScopedFd file(::open(path.c_str(), (for_write ? O_WRONLY : O_RDONLY) | flags));
  if (file.get() < 0) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    // The exclusive test is quiet about what it expects to meet; the other two log a file
    // that is not there, as the callers expect it to be.
    const bool quiet = exclusive ? (missing || error == EACCES || error == EPERM) : !missing;
    if (!quiet)
      vaulder::WriteLogLine(std::string(function) + " - CFile::Open returned unexpected error");
    return false;
  }
  // A write lease needs no other open description, our own included, so the write test
  // takes its read lease on a second, read-only descriptor.
  if (for_write) file.reset(::open(path.c_str(), O_RDONLY | flags));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    vaulder::WriteLogLine(std::string(function) + " - CFile::Open returned unexpected error");
    return false;
  }
  // Reading and writing use the same lease, since both ask for no other writer; they differ in the
  // open above.
  const int lease = probe_.TakeLease(file.get(), exclusive ? F_WRLCK : F_RDLCK);
  if (lease == 0) return true;
  // EAGAIN is a definite answer: somebody holds the file. Other errors just say that no lease can
  // be had here.
  if (lease == EAGAIN) return false;
  // No lease on this file system (or not the file's owner): look for a process holding it.
  file.reset(-1);
  // The test's own descriptor had to be closed before this, as the search covers this process too.
  // For the exclusive test a reader counts as a holder, hence writers_only is false.
  return !IsHeldByAProcess(probe_.ProcFolder(), info.st_dev, info.st_ino, !exclusive);
}

bool SessionFolders::CanOpenFileExclusive(const std::string& path) {
  return OpenFileTest(path, true, false, "CCentralInterface::CanOpenFileExclusive");
}

bool SessionFolders::CanOpenFileRead(const std::string& path) {
  return OpenFileTest(path, false, false, "CCentralInterface::CanOpenFileRead");
}

bool SessionFolders::CanOpenFileWrite(const std::string& path) {
  return OpenFileTest(path, false, true, "CCentralInterface::CanOpenFileWrite");
}

// Goes through the subfolders before judging the folder itself, so folders that hold nothing but
// each other disappear from the bottom up.
bool SessionFolders::RemoveEmptyFolders(const std::string& given) {
  const std::string folder = given.empty() ? GetUserRootFolder(false) : WithSlash(given);
  ScopedFd folder_fd(OpenFolderNoFollow(folder));
  if (folder_fd.get() < 0 && errno == ENOENT) return true;
  bool empty = true;
  std::vector<Entry> entries;
  if (folder_fd.get() >= 0 && ListFolder(folder_fd.get(), entries)) {
    for (const Entry& entry : entries) {
      if (S_ISDIR(entry.mode)) {
        // The call stands before empty: the other way round, the first file found would stop the
        // clearing of the folders listed after it.
        empty = RemoveEmptyFolders(folder + entry.name) && empty;
      } else if (S_ISLNK(entry.mode)) {
        // A link holds no plaintext; following it could remove what it points to.
        if (::unlinkat(folder_fd.get(), entry.name.c_str(), 0) != 0) empty = false;
      } else {
        empty = false;
      }
    }
  }
  if (empty) {
    static_cast<void>(vaulder::SecureRemoveDirectory(host_.GetWipeGenerator(), folder));
  }
  return empty;
}

// Without a data directory there is nothing to check, and GetTempFolder would end the program.
bool SessionFolders::AllTempAndWorkFilesDeletable() {
  if (host_.GetDataDirectory().empty()) return true;
  const bool temp = AllTempFilesDeletable(GetTempFolder(true));
  const bool work = AllTempFilesDeletable(GetWorkingFolder(true));
  return temp && work;
}

// Compares the start of the path as text, slash included: for a data directory "/x/data" the
// folder "/x/data2/" does not match. The callers pass folder with its closing slash.
void SessionFolders::CheckBelowDataDirectory(const std::string& folder, const char* function) {
  const std::string data = host_.GetDataDirectory();
  if (data.empty() || folder.compare(0, WithSlash(data).size(), WithSlash(data)) != 0) {
    VAULDER_FATAL(function);
  }
}

void SessionFolders::CollectFiles(const std::string& folder, std::vector<std::string>& files) {
  ScopedFd folder_fd(OpenFolderNoFollow(folder));
  std::vector<Entry> entries;
  if (folder_fd.get() < 0 || !ListFolder(folder_fd.get(), entries)) return;
  for (const Entry& entry : entries) {
    if (S_ISDIR(entry.mode)) {
      CollectFiles(folder + entry.name + "/", files);
    } else if (!S_ISLNK(entry.mode)) {
      files.push_back(folder + entry.name);
    }
  }
}

// The files of running uploads must be dropped before the test, as they are open and would fail
// it. The first file that is held ends the search.
bool SessionFolders::AllTempFilesDeletable(const std::string& given) {
  const std::string folder = WithSlash(given);
  CheckBelowDataDirectory(folder, "CCentralInterface::AllTempFilesDeletable");
  std::vector<std::string> files;
  CollectFiles(folder, files);
  host_.RemoveInUseTempFiles(files);
  for (const std::string& file : files) {
    if (!CanOpenFileExclusive(file)) return false;
  }
  return true;
}

// The temporary folder goes too, not just its contents; GetTempFolder(true) makes it anew when it
// is next needed.
void SessionFolders::DeleteTempFolderContents() {
  if (!host_.GetDataDirectory().empty()) DeleteAllTempFiles(GetTempFolder(true));
}

// Each level deals with its subfolders and links first, then hands its own files over in one call
// and removes itself last, since a folder must be empty to go. The checks on the path are made
// again at each level.
void SessionFolders::DeleteAllTempFiles(const std::string& given) {
  if (vaulder::IsDriveRootPath(given)) {
    VAULDER_FATAL_TEXT("CCentralInterface::DeleteAllTempFiles", "path is drive root");
  }
  const std::string folder = WithSlash(given);
  CheckBelowDataDirectory(folder, "CCentralInterface::DeleteAllTempFiles");
  ScopedFd folder_fd(OpenFolderNoFollow(folder));
  std::vector<Entry> entries;
  if (folder_fd.get() < 0 || !ListFolder(folder_fd.get(), entries)) return;
  std::vector<std::string> files;
  for (const Entry& entry : entries) {
    if (S_ISDIR(entry.mode)) {
      DeleteAllTempFiles(folder + entry.name);
    } else if (S_ISLNK(entry.mode)) {
      // Removed as a link: wiping through it would destroy whatever it points to.
      if (::unlinkat(folder_fd.get(), entry.name.c_str(), 0) != 0) {
        vaulder::WriteLogLine("CCentralInterface::DeleteAllTempFiles: unlink failed (" +
                              vaulder::GetLastErrorText() + ")");
      }
    } else {
      files.push_back(folder + entry.name);
    }
  }
  if (!files.empty()) static_cast<void>(SecureDeleteFiles(files, false));
  static_cast<void>(vaulder::SecureRemoveDirectory(host_.GetWipeGenerator(), folder));
}

bool SessionFolders::SecureDeleteFile(const std::string& path, bool ask) {
  return SecureDeleteFiles({path}, ask);
}

// True when no file had to stay behind, also for an empty list or files already gone; false when
// the user cancels or a file stays. One failure does not stop the files after it.
bool SessionFolders::SecureDeleteFiles(const std::vector<std::string>& paths, bool ask) {
  if (paths.empty()) return true;
  if (ask) {
    const std::string question = vaulder::StringPrintf(
        "Do you wish to secure delete %s?", paths.size() > 1 ? "these files" : "this file");
    if (host_.ConfirmSecureDelete("Vaulder - Secure Delete Confirmation", question, paths) != 0) {
      return false;
    }
  }
  SecureDeleteQueue* queue = host_.GetSecureDeleteQueue();
  if (queue == nullptr) VAULDER_FATAL("CCentralInterface::SecureDeleteFiles");
  bool result = true;
  for (const std::string& path : paths) {
    struct stat info {};
    // Looks at the file again before each try, so one that disappeared while the user was asked
    // ends the loop without a failure.
    while (::lstat(path.c_str(), &info) == 0) {
      if (queue->EnqueueFile(path)) break;
      // Saved before the question, which may change errno.
      const int error = errno;
      if (host_.AskToCloseFile(path, "It must be closed in order to securely delete it.")) {
        continue;
      }
      // A file that vanished during the move is as good as deleted.
      if (error != ENOENT && error != ENOTDIR) result = false;
      break;
    }
  }
  return result;
}

}  // namespace vaulder_app
