// Whether the file system under a folder encrypts what is stored there. Linux gives a program no
// way to switch encryption on for one of its folders; what a program can do is find out whether
// the folder already lies on something that encrypts it:
//  - fscrypt (ext4, f2fs, ubifs): the folder carries an encryption policy, which statx reports
//    as STATX_ATTR_ENCRYPTED;
//  - a dm-crypt device (LUKS or plain) under the folder's mount, directly or below other
//    device-mapper or md layers (LVM on LUKS): every device the data ends up on must be one,
//    so a volume group spanning an encrypted and a plain disk does not count;
//  - an eCryptfs mount.
// Anything else (an unencrypted disk, tmpfs, a network or overlay file system whose lower
// layers this check does not follow) is reported as not encrypted.
#ifndef PLATFORM_ENCRYPTING_FILE_SYSTEM_H
#define PLATFORM_ENCRYPTING_FILE_SYSTEM_H

#include <optional>
#include <string>
#include <vector>

#include "platform/storage_info.h"

namespace platform {

enum class FolderEncryption {
  kEncrypted,
  kNotEncrypted,  // nothing that encrypts it was found
  kUnknown,       // the folder, the mount table or the device's entries could not be read
};

struct EncryptionFinding {
  FolderEncryption state = FolderEncryption::kUnknown;
  // For the log: what encrypts the folder, what it lies on, or what could not be read.
  std::string detail;
};

// What is known of the folder itself before its devices are looked at.
struct FolderFacts {
  std::string path;  // absolute, links resolved
  // statx's STATX_ATTR_ENCRYPTED; none when statx failed. A file system that does not report
  // the attribute has no fscrypt and counts as false.
  std::optional<bool> fscrypt;
  std::vector<MountEntry> mounts;  // the mount table, in mount order
};

// The decision for the folder: fscrypt, then its mount (the longest mount point holding it):
// eCryptfs, else the block device behind it, read below `sysfs_root` ("/sys"):
// "dev/block/MAJ:MIN" for the mount's device number, or "class/block/NAME" for a "/dev/NAME"
// source of a file system without a device number of its own (btrfs). A device-mapper device
// whose "dm/uuid" begins "CRYPT-" encrypts; any other device encrypts when it has devices
// under it ("slaves/") and each of them does.
EncryptionFinding FindFolderEncryption(const FolderFacts& facts, const std::string& sysfs_root);

// Looks at the running system, or at a test's fake sysfs tree and mount table. Reads a few
// kernel files and calls statx on the folder: cheap enough for any thread.
class EncryptingFileSystem {
 public:
  explicit EncryptingFileSystem(std::string sysfs_root = "/sys",
                                std::string mount_table = "/proc/self/mountinfo");
  EncryptionFinding CheckFolder(const std::string& folder) const;

 private:
  std::string sysfs_root_;
  std::string mount_table_;
};

}  // namespace platform

#endif  // PLATFORM_ENCRYPTING_FILE_SYSTEM_H
