// Whether a folder is a safe home for the local database, and whether the working folder's
// file system encrypts it.
#ifndef SECURITY_TOOLS_PATHS_DATABASE_PATH_H
#define SECURITY_TOOLS_PATHS_DATABASE_PATH_H

#include <string>

#include "platform/encrypting_file_system.h"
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

// Safe: the folder exists and can be listed, holds none of , * ? " < > | in its path, lies on
// a mounted local, non-removable file system with Unix permissions that is not held in memory,
// and is inside no folder this machine shares (a Samba share whose name ends in '$' does not
// count). Links in the path are resolved first. A failure to read the mount table counts
// against safety; a failure to read the share tables counts as not shared.
bool IsSafeDatabasePath(const std::string& folder,
                        platform::StorageInfo& storage = platform::GetLinuxStorageInfo());

// Whether the file system under the folder encrypts it (fscrypt, a dm-crypt device, eCryptfs),
// with a log line saying what was found. Linux gives a program no way to switch encryption on
// for a folder, so this only finds out; encrypting the disk or the home folder is the system's
// business.
platform::FolderEncryption UseEncryptedFileSystem(
    const std::string& path,
    const platform::EncryptingFileSystem& check = platform::EncryptingFileSystem());

}  // namespace vaulder

#endif  // SECURITY_TOOLS_PATHS_DATABASE_PATH_H
