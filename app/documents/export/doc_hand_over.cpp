/*
 * Takes a folder path sent by another process and moves the document copy found there into a
 * folder of the receiver's own. ReceiveInterOfficeExport decodes the path, asks the receiver for a
 * target folder and passes both to MoveInterOfficeCopy, which copies documents.dat across, loads
 * it there, opens and checks each version file it names, and only then starts moving. Work below
 * the two folders goes through descriptors held by Fd, one path part at a time. If a move fails,
 * Undo walks the list of files moved so far, and the receiver is told to discard the target.
 */
#include "app/documents/export/doc_hand_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/records/inter_office_documents.h"
#include "engine/base/log.h"

namespace vaulder_app {

namespace {

constexpr char kCollectionFile[] = "documents.dat";

// Only logs; the caller still has to return false itself.
void Refuse(const std::string& why) { vaulder::WriteLogLine("ReceiveInterOfficeExport: " + why); }

// A file descriptor closed with its owner.
class Fd {
 public:
  // -1 stands for "holds nothing", which is also what a failed open returns, so the result of open
  // or openat can be wrapped directly and tested with ok().
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  // The source is set to -1 so that only one of the two objects closes the descriptor.
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    // Without this check a self-assignment would close the descriptor and then keep nothing.
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  // A copy would give one descriptor two owners, and the second close could hit an unrelated file
  // that had been given the same number since.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A version file name of the copy ("AA\BB\CCCCCCCC") as its folders and its file.
struct RelativeFile {
  std::vector<std::string> folders;
  std::string file;
};

// "00\01\00000100" gives the folders "00" and "01" and the file "00000100": the backslashes at 2
// and 5 end the two folders, and the rest from 6 on is the file. A name without a backslash has no
// folders.
RelativeFile Split(const std::string& name) {
  RelativeFile out;
  size_t start = 0;
  for (size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', start)) {
    out.folders.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  out.file = name.substr(start);
  return out;
}

// The folder `name` in `parent`, never through a link; owned by this user.
Fd OpenFolderAt(int parent, const std::string& name) {
  Fd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  // On failure an empty Fd is returned, and the local one closes whatever had been opened.
  if (!fd.ok() || fstat(fd.get(), &info) != 0 || info.st_uid != getuid()) return Fd();
  return fd;
}

// Opens the file `name` below `folder` for reading; refused (with `why`) unless it is a
// regular file of this user with one link, reached without following a link.
Fd OpenSourceFile(int folder, const RelativeFile& name, std::string& why) {
  Fd current;
  int parent = folder;
  for (const std::string& part : name.folders) {
    // The new folder is opened through `parent` before the assignment closes the old descriptor,
    // so `parent` is still valid during the call. It is refreshed just below, because the old
    // number is closed by then.
    current = OpenFolderAt(parent, part);
    if (!current.ok()) {
      why = "version folder is missing, a link or not the user's";
      return Fd();
    }
    parent = current.get();
  }
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the regular file
  // check below then refuses it.
  Fd file(openat(parent, name.file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!file.ok()) {
    why = errno == ELOOP ? "a link stands for a file of the copy" : "a file of the copy is missing";
    return Fd();
  }
  // fstat asks about the file already opened, so these checks hold for the descriptor that is
  // returned, whatever the name refers to later.
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "a file of the copy is not a regular file";
    return Fd();
  }
  // With a second hard link the same contents would stay reachable, and writable, under another
  // name after the move.
  if (info.st_nlink != 1) {
    why = "a file of the copy has more than one link";
    return Fd();
  }
  if (info.st_uid != getuid()) {
    why = "a file of the copy is not the user's";
    return Fd();
  }
  return file;
}

// The folder for `name` in the target, made owner-only where missing.
Fd MakeTargetFolders(int target, const RelativeFile& name) {
  Fd current;
  int parent = target;
  for (const std::string& part : name.folders) {
    // EEXIST is expected, since version files share folders: "00\00\00000001" makes 00/00 and
    // "00\00\00000002" finds it there. OpenFolderAt then still refuses a link or another user's
    // folder under that name.
    if (mkdirat(parent, part.c_str(), 0700) != 0 && errno != EEXIST) return Fd();
    current = OpenFolderAt(parent, part);
    if (!current.ok()) return Fd();
    parent = current.get();
  }
  // A name without folders belongs in `target` itself; it is duplicated so that the returned Fd
  // can close its own descriptor and not the caller's.
  return current.ok() ? std::move(current) : Fd(dup(target));
}

// Copies the open file into a new owner-only file `name` of `folder`.
bool CopyInto(int source, int folder, const std::string& name) {
  // O_EXCL makes the call fail on an existing name, so nothing is overwritten.
  Fd out(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return false;
  if (lseek(source, 0, SEEK_SET) != 0) return false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(source, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    ssize_t done = 0;
    // write may take less than it was given: of 65536 bytes it may accept 40000, and the next
    // round then writes the other 25536 from offset 40000.
    while (done < got) {
      const ssize_t put = write(out.get(), buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
  // Write errors may only show up here, and the caller deletes the source once this returns true.
  return fsync(out.get()) == 0;
}

struct PlannedFile {
  RelativeFile name;
  Fd file;
};

struct MovedFile {
  // Points into the `planned` list of MoveInterOfficeCopy, which must not grow or go away while
  // these entries are in use.
  const RelativeFile* name;
  Fd source_folder;
  Fd target_folder;
  // Tells Undo whether the file itself was renamed or a copy was made in the target.
  bool renamed;
};

// Puts what was moved back where it was (or removes the copies made across file systems).
void Undo(std::vector<MovedFile>& moved) {
  for (MovedFile& entry : moved) {
    const char* file = entry.name->file.c_str();
    if (entry.renamed) {
      // A file that cannot be put back is logged and the loop goes on with the remaining entries.
      if (renameat(entry.target_folder.get(), file, entry.source_folder.get(), file) != 0) {
        Refuse("could not put back " + entry.name->file + ": " + std::strerror(errno));
      }
    } else {
      unlinkat(entry.target_folder.get(), file, 0);
    }
  }
  moved.clear();
}

}  // namespace

std::string HandOverFolderPath(const std::vector<uint8_t>& data) {
  size_t length = data.size();
  // Only one closing zero is dropped. "/a" followed by two zeros keeps one of them and is refused
  // below.
  if (length > 0 && data[length - 1] == 0) --length;
  if (length == 0) return std::string();
  std::string path(reinterpret_cast<const char*>(data.data()), length);
  if (path.find('\0') != std::string::npos || path[0] != '/') return std::string();
  return path;
}

bool MoveInterOfficeCopy(const std::string& source, const std::string& target) {
  if (source.empty() || source[0] != '/') {
    Refuse("the folder is not an absolute path");
    return false;
  }
  Fd source_folder(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!source_folder.ok() || fstat(source_folder.get(), &info) != 0) {
    Refuse("the folder cannot be opened as a folder (a link or missing): " + source);
    return false;
  }
  if (info.st_uid != getuid()) {
    Refuse("the folder is not the user's: " + source);
    return false;
  }
  Fd target_folder(open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!target_folder.ok()) {
    Refuse("the copy folder cannot be opened: " + target);
    return false;
  }

  // The collection is copied over first and read there, where nobody else can change it.
  std::string why;
  Fd collection = OpenSourceFile(source_folder.get(), RelativeFile{{}, kCollectionFile}, why);
  if (!collection.ok()) {
    Refuse(why + ": " + kCollectionFile);
    return false;
  }
  if (!CopyInto(collection.get(), target_folder.get(), kCollectionFile)) {
    unlinkat(target_folder.get(), kCollectionFile, 0);
    Refuse("documents.dat could not be copied");
    return false;
  }
  std::unique_ptr<VaulderInterOfficeDocuments> documents;
  if (!VaulderInterOfficeDocuments::LoadFromFile(target, documents) || documents == nullptr) {
    unlinkat(target_folder.get(), kCollectionFile, 0);
    Refuse("documents.dat does not load");
    return false;
  }

  // Every version file is checked before any is moved.
  std::vector<PlannedFile> planned;
  for (int32_t i = 0; i < documents->GetCount(); ++i) {
    const VaulderInterOfficeDocument& record = documents->Get(i);
    for (int32_t v = 0; v < record.GetDocumentVersionCount(); ++v) {
      const std::string& name = record.GetDocumentVersionFilename(v);
      if (!VaulderInterOfficeDocument::IsVersionFilename(name)) {
        unlinkat(target_folder.get(), kCollectionFile, 0);
        Refuse("documents.dat names a file outside the copy");
        return false;
      }
      PlannedFile file{Split(name), Fd()};
      file.file = OpenSourceFile(source_folder.get(), file.name, why);
      if (!file.file.ok()) {
        unlinkat(target_folder.get(), kCollectionFile, 0);
        Refuse(why + ": " + name);
        return false;
      }
      planned.push_back(std::move(file));
    }
  }

  std::vector<MovedFile> moved;
  // `planned` is complete from here on, so the pointers to its names stay valid.
  for (const PlannedFile& file : planned) {
    Fd from;
    int from_fd = source_folder.get();
    for (const std::string& part : file.name.folders) {
      // If a folder fails to open, from_fd becomes -1, the opens after it fail as well, and the
      // test below catches it.
      from = OpenFolderAt(from_fd, part);
      from_fd = from.get();
    }
    Fd to = MakeTargetFolders(target_folder.get(), file.name);
    bool ok = from_fd >= 0 && to.ok();
    bool renamed = false;
    if (ok) {
      const char* name = file.name.file.c_str();
      // A rename works only within one file system. EXDEV reports that the folders are on
      // different ones, and then the bytes are read from the descriptor opened during the checks.
      if (renameat(from_fd, name, to.get(), name) == 0) {
        renamed = true;
      } else if (errno == EXDEV && CopyInto(file.file.get(), to.get(), name)) {
        unlinkat(from_fd, name, 0);
      } else {
        ok = false;
      }
    }
    if (!ok) {
      Refuse("moving a version file failed: " + file.name.file);
      Undo(moved);
      unlinkat(target_folder.get(), kCollectionFile, 0);
      return false;
    }
    // `from` is empty when the name has no folders; the source folder is then duplicated, so each
    // entry owns both of its descriptors.
    moved.push_back(MovedFile{&file.name,
                              from.ok() ? std::move(from) : Fd(dup(source_folder.get())),
                              std::move(to), renamed});
  }
  // The collection was copied; the sender's own is removed now that the move is complete.
  unlinkat(source_folder.get(), kCollectionFile, 0);
  return true;
}

bool ReceiveInterOfficeExport(const std::string& sender, const std::vector<uint8_t>& data,
                              const HandOverReceiver& receiver) {
  const std::string source = HandOverFolderPath(data);
  if (source.empty()) {
    Refuse("the hand-over from " + sender + " names no absolute folder");
    return false;
  }
  // The callbacks are tested before use because calling an empty std::function throws. Without
  // this one there is no target, and the hand-over is refused.
  const std::string target = receiver.make_copy_subdir ? receiver.make_copy_subdir() : "";
  if (target.empty()) {
    Refuse("no copy folder could be made");
    return false;
  }
  if (!MoveInterOfficeCopy(source, target)) {
    if (receiver.discard_folder) receiver.discard_folder(target);
    return false;
  }
  if (receiver.receive_copy) receiver.receive_copy(target);
  return true;
}

}  // namespace vaulder_app
