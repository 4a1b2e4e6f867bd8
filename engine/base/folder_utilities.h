// Folder creation and the read-only state of files.
//
// Paths are file-system paths ('/'-separated UTF-8 bytes). The root "/" plays the part of a
// drive root: it is never created. The read-only state of a file is the absence of every
// write permission bit. Failures answer false and leave errno for the caller to log.
#ifndef ENGINE_BASE_FOLDER_UTILITIES_H
#define ENGINE_BASE_FOLDER_UTILITIES_H

#include <string>

namespace vaulder {

// True exactly when the path is not empty and holds nothing but '/' characters.
bool IsDriveRootPath(const std::string& path);

// Creates the folder with its missing parents, new folders readable by the owner alone
// (0700); an existing folder counts as created. False for the root and when a creation fails
// (also when something other than a folder is in the way).
[[nodiscard]] bool CreateNewDirectory(const std::string& path);

// The same with ordinary permissions (0777 less the process umask); the root is only checked
// with ConfirmDirectory.
[[nodiscard]] bool EnsureDirectory(const std::string& path);

// Gives the file the requested read-only state: read-only clears every write bit, writable
// sets the owner's. True when it already has that state; false when its attributes cannot be
// read or changed. Other permission bits are kept.
[[nodiscard]] bool SetFileReadOnly(const std::string& path, bool read_only);

}  // namespace vaulder

#endif  // ENGINE_BASE_FOLDER_UTILITIES_H
