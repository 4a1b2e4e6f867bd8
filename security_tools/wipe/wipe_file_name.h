// Wiping names: random names of hexadecimal digits, and the removal of emptied folders.
#ifndef SECURITY_TOOLS_WIPE_WIPE_FILE_NAME_H
#define SECURITY_TOOLS_WIPE_WIPE_FILE_NAME_H

#include <string>

#include "platform/file_system_interface.h"
#include "platform/wipe_file_hooks.h"

class SecureWipePRNG;

namespace vaulder {

// A name of max(n, 16) characters from "0123456789ABCDEF", n the length of the last component
// of `current` (after the last '/'). A component of length 0 or above 260 is a broken invariant.
std::string GetSecureRandomFileName(SecureWipePRNG& generator, const std::string& current);

// Renames `current` three times in its folder to random names, never replacing an entry (a
// taken name is drawn again and does not count). False after a failed rename, logged;
// *final_name is the last name the file got (`current` when none).
[[nodiscard]] bool WipeFileName(const std::string& current, SecureWipePRNG& generator,
                                std::string* final_name,
                                platform::FileSystem& file_system = platform::GetLinuxFileSystem());

// Removes a folder whose files have been wiped: subfolders first, then the folder itself under
// a wiped name. A folder still holding anything but folders (a link counts) is left as it is.
[[nodiscard]] bool SecureRemoveDirectory(
    SecureWipePRNG& generator, const std::string& folder,
    platform::FileSystem& file_system = platform::GetLinuxFileSystem());

// Whether overwriting `file` in place reaches the blocks that hold its content: false on a
// copy-on-write file system (btrfs, ZFS). When the file system cannot be asked, logged and
// true.
bool CanSecureDeleteIfCompressed(const std::string& file,
                                 platform::WipeFileHooks& hooks = platform::GetWipeFileHooks());

}  // namespace vaulder

#endif  // SECURITY_TOOLS_WIPE_WIPE_FILE_NAME_H
