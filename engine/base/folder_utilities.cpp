/*
 * Creates folders recursively, parents first, and switches the write bits of files. Both public
 * creation calls share one helper and differ in the mode they pass and in how they treat the root,
 * which they handle before calling it.
 */
#include "engine/base/folder_utilities.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/base/confirm_directory.h"

namespace vaulder {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Stops at one character, so "///" becomes "/" while "a/b//" becomes "a/b".
std::string WithoutTrailingSlashes(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return path.substr(0, end);
}

// Creates `path` after its parents, each new folder with `mode`.
bool CreateWithParents(const std::string& path, mode_t mode) {
  const std::string folder = WithoutTrailingSlashes(path);
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Creation goes on only when something is missing; another cause, such as a file used as a
  // folder (ENOTDIR), is left in errno.
  if (errno != ENOENT) return false;
  // The recursion ends at a relative name without a slash or directly below the root: "/a/b" first
  // makes "/a", whose slash is at 0.
  const size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash != 0 &&
      !CreateWithParents(folder.substr(0, slash), mode)) {
    return false;
  }
  if (mkdir(folder.c_str(), mode) == 0) return true;
  // Another thread or process may have made it meanwhile.
  return errno == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool IsDriveRootPath(const std::string& path) {
  return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

bool CreateNewDirectory(const std::string& path) {
  if (IsDriveRootPath(path)) {
    errno = EEXIST;
    return false;
  }
  return CreateWithParents(path, S_IRWXU);
}

bool EnsureDirectory(const std::string& path) {
  if (IsDriveRootPath(path)) return ConfirmDirectory(path);
  return CreateWithParents(path, S_IRWXU | S_IRWXG | S_IRWXO);
}

bool SetFileReadOnly(const std::string& path, bool read_only) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  const bool is_read_only = (info.st_mode & kWriteBits) == 0;
  if (is_read_only == read_only) return true;
  // Drops the file type bits, which do not belong in a chmod mode.
  const mode_t permissions = info.st_mode & 07777;
  // The round trip is not exact: 0664 becomes 0444, then 0644, because just the owner's write bit
  // returns.
  return chmod(path.c_str(), read_only ? permissions & ~kWriteBits : permissions | S_IWUSR) == 0;
}

}  // namespace vaulder
