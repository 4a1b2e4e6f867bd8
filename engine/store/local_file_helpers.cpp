/*
 * Creates folder paths, empties folders and moves trees, all through the platform::FileSystem
 * passed in. Both recursive walks check their paths, list one folder, then handle its entries in
 * order, descending before they go on to the next entry. Several choices hang on the errno left by
 * the call just before, so nothing that could change errno may come between such a call and its
 * test.
 */
#include "engine/store/local_file_helpers.h"

#include <cctype>
#include <cerrno>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"

namespace vaulder {
namespace {

constexpr char kSeparator = '/';

// `path` joined with `name`, with a separator only where the path lacks one.
std::string join(const std::string& path, const std::string& name) {
  if (!path.empty() && path.back() == kSeparator) return path + name;
  return path + kSeparator + name;
}

// Refuses the root and empty paths before a walk touches anything.
void check_walk_root(const std::string& path, const char* function) {
  // Two separate checks are needed, as IsDriveRoot answers false for an empty path.
  if (IsDriveRoot(path)) VAULDER_FATAL_TEXT(function, "path is drive root");
  if (path.empty()) {
    vaulder::WriteLogLine(std::string(function) + ": empty path");
    VAULDER_FATAL_TEXT(function, "empty path");
  }
}

// The folder's entries; a missing folder has none. Other failures are logged.
bool list(platform::FileSystem& fs, const std::string& path, const char* function,
          std::vector<platform::DirectoryEntry>* entries) {
  if (fs.ListDirectory(path, entries)) return true;
  // A missing folder counts as an empty one, so a walk over it succeeds with nothing to do.
  if (errno == ENOENT) {
    entries->clear();
    return true;
  }
  vaulder::WriteLogLine(std::string(function) + ": cannot list " + path + " - " +
                        vaulder::GetLastErrorText());
  return false;
}

}  // namespace

// A file or anything else that is no folder at the path or on the way fails it (errno EEXIST).
bool CreateDirectoryPath(const std::string& path, platform::FileSystem& file_system) {
  if (file_system.CreateDirectory(path)) return true;
  // Something of that name: a folder will do, a file or anything else will not.
  if (errno == EEXIST) return file_system.IsDirectory(path);
  if (errno != ENOENT) return false;
  // The copy serves only to find the parent; the folder itself is created under the unchanged
  // path, trailing spaces included.
  std::string copy = path;
  while (!copy.empty() && std::isspace(static_cast<unsigned char>(copy.back()))) copy.pop_back();
  size_t slash = copy.find_last_of(kSeparator);
  if (slash == std::string::npos) return false;
  // A trailing separator would make the folder its own parent: "a/b/" is cut to "a/b", and the
  // next search then gives "a".
  if (slash == copy.size() - 1) {
    copy.erase(slash);
    slash = copy.find_last_of(kSeparator);
    if (slash == std::string::npos) return false;
  }
  // The parent is always shorter than the path, so the recursion ends.
  if (!CreateDirectoryPath(copy.substr(0, slash), file_system)) return false;
  if (file_system.CreateDirectory(path)) return true;
  // The folder may have appeared between the two attempts, which is as good as creating it here.
  return errno == EEXIST && file_system.IsDirectory(path);
}

std::string RemoveTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == kSeparator) return path.substr(0, path.size() - 1);
  return path;
}

// The search finds nothing in an empty string either, so the emptiness test is what keeps "" from
// counting as a root.
bool IsDriveRoot(const std::string& path) {
  return !path.empty() && path.find_first_not_of(kSeparator) == std::string::npos;
}

bool DeleteAllFiles(const std::string& path, platform::FileSystem& file_system) {
  constexpr const char* kFunction = "DeleteAllFiles";
  check_walk_root(path, kFunction);
  std::vector<platform::DirectoryEntry> entries;
  if (!list(file_system, path, kFunction, &entries)) return false;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string name = join(path, entry.name);
    bool deleted;
    if (entry.kind == platform::EntryKind::kDirectory) {
      // Contents go first, since the folder must be empty to be removed. The inner call has
      // already logged its failure, so none is logged here.
      if (!DeleteAllFiles(name, file_system)) return false;
      deleted = file_system.RemoveDirectory(name);
    } else {
      deleted = file_system.DeleteFile(name);
    }
    if (!deleted) {
      vaulder::WriteLogLine("DeleteAllFiles: cannot delete " + name);
      return false;
    }
  }
  return true;
}

bool MoveAllFiles(const std::string& source, const std::string& target,
                  platform::FileSystem& file_system) {
  constexpr const char* kFunction = "MoveAllFiles";
  check_walk_root(source, kFunction);
  check_walk_root(target, kFunction);
  std::vector<platform::DirectoryEntry> entries;
  if (!list(file_system, source, kFunction, &entries)) return false;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string from = join(source, entry.name);
    const std::string to = join(target, entry.name);
    if (entry.kind == platform::EntryKind::kDirectory) {
      // A folder already present in the target is merged into, not refused.
      if (!file_system.CreateDirectory(to) && errno != EEXIST) {
        vaulder::WriteLogLine("MoveAllFiles: create directory failed");
        return false;
      }
      if (!MoveAllFiles(from, to, file_system)) return false;
    } else if (!MoveFileWithCopyAllowed(from, to, file_system)) {
      vaulder::WriteLogLine("MoveAllFiles: move file failed");
      return false;
    }
  }
  return true;
}

bool MoveFileWithCopyAllowed(const std::string& existing_name, const std::string& new_name,
                             platform::FileSystem& file_system) {
  if (existing_name.empty() || new_name.empty()) VAULDER_FATAL("MoveFileWithCopyAllowed");
  if (file_system.RenameNoReplace(existing_name, new_name)) return true;
  // Only a rename across devices falls through to copying; an existing new name, for one, ends
  // here with both files untouched.
  if (errno != EXDEV) return false;
  // The original is deleted only after a complete copy. If that deletion fails, the file exists
  // under both names and the answer is false.
  return file_system.CopyFileNoReplace(existing_name, new_name) &&
         file_system.DeleteFile(existing_name);
}

}  // namespace vaulder
