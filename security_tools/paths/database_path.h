// Whether a folder is a safe home for the local database, and the encrypting-file-system
// answer for the working folders.
#ifndef SECURITY_TOOLS_PATHS_DATABASE_PATH_H
#define SECURITY_TOOLS_PATHS_DATABASE_PATH_H

#include <string>

#include "platform/storage_info.h"

namespace vaulder {

// How the file system under a folder stands, from the mount table.
enum class MountKind {
  kLocal,          // a local disk file system with Unix permissions
  kNetwork,        // NFS, SMB/CIFS, sshfs and the like
  kMemory,         // tmpfs, ramfs: gone at the next start
  kNoPermissions,  // FAT, exFAT, NTFS, ISO 9660, UDF: no owner or mode per file
};
MountKind ClassifyFileSystemType(const std::string& type);

// True when `child` is `folder` or lies inside it, comparing whole path elements of two
// normalised absolute paths ("/srv/share" holds "/srv/share/x" but not "/srv/shared").
bool IsPathWithin(const std::string& child, const std::string& folder);

// Safe: the folder exists and can be listed, holds none of , * ? " < > | in its path, lies on
// a mounted local, non-removable file system with Unix permissions that is not held in memory,
// and is inside no folder this machine shares (a Samba share whose name ends in '$' does not
// count). Links in the path are resolved first. A failure to read the mount table counts
// against safety; a failure to read the share tables counts as not shared.
bool IsSafeDatabasePath(const std::string& folder,
                        platform::StorageInfo& storage = platform::GetLinuxStorageInfo());

// Linux offers no per-file encryption the client could switch on, so there is nothing to do:
// always true. Encrypting the home folder is the system's business (for example with an
// encrypted volume).
bool UseEncryptedFileSystem(const std::string& path);

}  // namespace vaulder

#endif  // SECURITY_TOOLS_PATHS_DATABASE_PATH_H
