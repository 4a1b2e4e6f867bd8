/*
 * Judges a folder in steps: it must pass ConfirmDirectory, its resolved path must lie on a mount
 * classed as local whose device is not removable, and no share that counts may contain it. The
 * mount and share tables come from the StorageInfo passed in, so a caller can supply its own. The
 * folder and the share paths both go through Resolve, so the containment check compares paths of
 * the same form. A separate function asks for a folder's encryption state, logs it and returns it.
 */
#include "security_tools/paths/database_path.h"

#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <vector>

#include "engine/base/confirm_directory.h"
#include "engine/base/log.h"

namespace vaulder {

namespace {

// The absolute path with links resolved; for a path that does not resolve, its lexically
// normal form without a trailing '/'.
std::string Resolve(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  // lexically_normal keeps a trailing '/', so "/srv/a/../docs/" becomes "/srv/docs/"; the loop
  // below strips it but leaves "/" alone.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

MountKind ClassifyFileSystemType(const std::string& type) {
  static const std::set<std::string> kNetwork = {
      "nfs",  "nfs4", "cifs",      "smb3",       "smbfs",       "ncpfs",       "afs",
      "ceph", "9p",   "glusterfs", "fuse.sshfs", "fuse.davfs2", "fuse.rclone", "davfs"};
  static const std::set<std::string> kMemory = {"tmpfs", "ramfs"};
  static const std::set<std::string> kNoPermissions = {
      "vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "iso9660", "udf", "hfsplus", "hfs"};
  if (kNetwork.count(type) != 0) return MountKind::kNetwork;
  if (kMemory.count(type) != 0) return MountKind::kMemory;
  if (kNoPermissions.count(type) != 0) return MountKind::kNoPermissions;
  // A type in none of the sets counts as local, so a further network or memory file system is
  // refused only once it is added to its set.
  return MountKind::kLocal;
}

bool IsSafeDatabasePath(const std::string& folder, platform::StorageInfo& storage) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!ConfirmDirectory(path)) return false;
  // Resolved before the mount lookup, so a link is judged by the place it points to.
  const std::string resolved = Resolve(path);

  std::vector<platform::MountEntry> mounts;
  if (!storage.ReadMounts(&mounts)) return false;
  const platform::MountEntry* mount = platform::FindMountOf(resolved, mounts);
  if (mount == nullptr || ClassifyFileSystemType(mount->type) != MountKind::kLocal ||
      storage.IsRemovableDevice(mount->source)) {
    return false;
  }

  std::vector<platform::ShareEntry> shares;
  if (!storage.ReadShares(&shares)) return true;
  for (const auto& share : shares) {
    if (!share.name.empty() && share.name.back() == '$') continue;
    // The folder that is itself the share counts as within it.
    if (platform::IsPathWithin(resolved, Resolve(share.path))) return false;
  }
  return true;
}

platform::FolderEncryption UseEncryptedFileSystem(const std::string& path,
                                                  const platform::EncryptingFileSystem& check) {
  const platform::EncryptionFinding found = check.CheckFolder(path);
  switch (found.state) {
    case platform::FolderEncryption::kEncrypted:
      WriteLogLine("UseEncryptedFileSystem: " + path + " is encrypted: " + found.detail);
      break;
    case platform::FolderEncryption::kNotEncrypted:
      WriteLogLine("UseEncryptedFileSystem: " + path + " is not encrypted: " + found.detail);
      break;
    case platform::FolderEncryption::kUnknown:
      WriteLogLine("UseEncryptedFileSystem: whether " + path +
                   " is encrypted could not be found out: " + found.detail);
      break;
  }
  return found.state;
}

}  // namespace vaulder
