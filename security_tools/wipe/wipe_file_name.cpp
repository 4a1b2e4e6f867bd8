/*
 * Replaces the names of files and folders with random hexadecimal ones and removes folder trees
 * that hold no files. SecureRemoveDirectory goes depth first by calling itself, then has
 * WipeFileName rename the emptied folder and removes it under the last name it got. WipeFileName
 * in turn draws each name from GetSecureRandomFileName. CanSecureDeleteIfCompressed stands apart
 * and only asks for the file system type.
 */
#include "security_tools/wipe/wipe_file_name.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace vaulder {

namespace {

constexpr size_t kMaxComponent = 260;
constexpr size_t kMinRandomName = 16;
constexpr int kRenames = 3;

// The folder part with its '/', and the last component.
void SplitName(const std::string& name, std::string* folder, std::string* last) {
  // "/a/b" gives "/a/" and "b"; a name that ends in '/' gives an empty last component, which
  // GetSecureRandomFileName treats as fatal.
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    folder->clear();
    *last = name;
  } else {
    *folder = name.substr(0, slash + 1);
    *last = name.substr(slash + 1);
  }
}

}  // namespace

std::string GetSecureRandomFileName(SecureWipePRNG& generator, const std::string& current) {
  std::string folder, last;
  SplitName(current, &folder, &last);
  // The upper bound also keeps the digit loop below inside bytes.
  if (last.empty() || last.size() > kMaxComponent) VAULDER_FATAL("GetSecureRandomFileName");
  uint8_t bytes[kMaxComponent];
  generator.FillBuffer(bytes, sizeof(bytes));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name(std::max(last.size(), kMinRandomName), '0');
  // The high half of each byte picks the digit, so 0xB7 gives 11, 'B'. Sixteen byte values fall on
  // each digit, which favours none.
  for (size_t i = 0; i < name.size(); ++i) name[i] = kDigits[bytes[i] / 16];
  explicit_bzero(bytes, sizeof(bytes));
  return name;
}

bool WipeFileName(const std::string& current, SecureWipePRNG& generator, std::string* final_name,
                  platform::FileSystem& file_system) {
  std::string folder, last;
  SplitName(current, &folder, &last);
  std::string name = current;
  *final_name = name;
  for (int renamed = 0; renamed < kRenames;) {
    // The length follows the current name: "a.txt" becomes 16 digits at the first rename and stays
    // at 16 after that.
    const std::string next = folder + GetSecureRandomFileName(generator, name);
    if (file_system.RenameNoReplace(name, next)) {
      name = next;
      *final_name = name;
      // Counted only on success, so EEXIST goes round again with a new name.
      ++renamed;
    } else if (errno != EEXIST) {
      WriteLogLine("WipeFileName: MoveFile failed (" + GetLastErrorText() + ")");
      return false;
    }
  }
  return true;
}

bool SecureRemoveDirectory(SecureWipePRNG& generator, const std::string& folder,
                           platform::FileSystem& file_system) {
  std::string path = folder;
  // Without this, "/tmp/x/" would have an empty last component and stop the program in
  // GetSecureRandomFileName.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  std::vector<platform::DirectoryEntry> entries;
  if (!file_system.ListDirectory(path, &entries)) {
    WriteLogLine("SecureRemoveDirectory: RemoveDirectory failed (" + GetLastErrorText() + ")");
    return false;
  }
  // This level is checked before any subfolder is touched, so a file here leaves the whole tree
  // below it alone.
  for (const auto& entry : entries) {
    if (entry.kind != platform::EntryKind::kDirectory) {
      WriteLogLine("SecureRemoveDirectory: directory is not empty");
      return false;
    }
  }
  for (const auto& entry : entries) {
    // A subfolder that cannot be removed does not keep its siblings from being tried; the result
    // rests on the removal of this folder below.
    static_cast<void>(SecureRemoveDirectory(generator, path + "/" + entry.name, file_system));
  }
  std::string renamed;
  if (!WipeFileName(path, generator, &renamed, file_system)) return false;
  if (!file_system.RemoveDirectory(renamed)) {
    WriteLogLine("SecureRemoveDirectory: RemoveDirectory failed (" + GetLastErrorText() + ")");
    return false;
  }
  return true;
}

bool CanSecureDeleteIfCompressed(const std::string& file, platform::WipeFileHooks& hooks) {
  const int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
  uint64_t magic = 0;
  const bool known = fd >= 0 && hooks.FileSystemType(fd, &magic);
  if (!known) {
    WriteLogLine("CanSecureDeleteIfCompressed: GetFileAttributes failed : " + GetLastErrorText());
  }
  // Closed only after the log line, as close may change errno.
  if (fd >= 0) ::close(fd);
  return !known || !platform::IsCopyOnWriteFileSystemType(magic);
}

}  // namespace vaulder
