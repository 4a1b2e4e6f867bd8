// Folder helpers of the local database: recursive creation, recursive deletion of a folder's
// contents, recursive moving of a folder's files, a move that falls back to copying across
// devices, and two path tests. Paths are file-system paths with '/' as the separator; the root
// folder "/" plays the part of a drive root, which neither the deletion nor the move may ever
// act on. Recursion never follows a symbolic link: a link is deleted or moved as a link.
//
// Failures other than the refused roots and empty paths stop the walk at the first failing
// entry, write one log line and answer false; entries handled before it stay deleted or moved.
#ifndef ENGINE_STORE_LOCAL_FILE_HELPERS_H
#define ENGINE_STORE_LOCAL_FILE_HELPERS_H

#include <string>

#include "platform/file_system_interface.h"

namespace vaulder {

// Creates the folder and any missing parents. True when it exists afterwards as a folder
// created here or already present.
[[nodiscard]] bool CreateDirectoryPath(
    const std::string& path, platform::FileSystem& file_system = platform::GetLinuxFileSystem());

// The path without one trailing separator (unchanged when it has none).
std::string RemoveTrailingBackslash(const std::string& path);

// True for the root folder: a non-empty path made only of separators.
bool IsDriveRoot(const std::string& path);

// Deletes everything inside the folder, the folder itself excepted. The root folder or an
// empty path is a broken invariant (fatal stop) before anything is touched. A missing folder
// has nothing to delete (true).
[[nodiscard]] bool DeleteAllFiles(
    const std::string& path, platform::FileSystem& file_system = platform::GetLinuxFileSystem());

// Moves every file of the source tree to the same relative place under the target, creating
// folders there as needed; the source's folders stay behind, emptied. Either path being the
// root or empty is a broken invariant.
[[nodiscard]] bool MoveAllFiles(const std::string& source, const std::string& target,
                                platform::FileSystem& file_system = platform::GetLinuxFileSystem());

// Moves a file (never replacing an existing new name); across devices it is copied (again
// never replacing) and the original deleted, true only when both succeeded. Empty names are a
// broken invariant.
[[nodiscard]] bool MoveFileWithCopyAllowed(
    const std::string& existing_name, const std::string& new_name,
    platform::FileSystem& file_system = platform::GetLinuxFileSystem());

}  // namespace vaulder

#endif  // ENGINE_STORE_LOCAL_FILE_HELPERS_H
