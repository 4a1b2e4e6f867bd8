// Where folders live: the mount table, removable block devices and the folders this machine
// shares on the network (Samba shares and NFS exports). The database path check asks these;
// tests inject their own tables.
#ifndef PLATFORM_STORAGE_INFO_H
#define PLATFORM_STORAGE_INFO_H

#include <string>
#include <vector>

namespace platform {

struct MountEntry {
  std::string source;       // the device or remote ("/dev/sda1", "server:/export", "tmpfs")
  std::string mount_point;  // absolute, escapes decoded
  std::string type;         // "ext4", "tmpfs", "nfs4", "vfat" ...
  // The file system's device number "major:minor"; major 0 for one without a block device of
  // its own (tmpfs, overlay, btrfs).
  std::string device;
};

struct ShareEntry {
  std::string name;  // the Samba share name; empty for an NFS export
  std::string path;  // the shared folder as configured
};

class StorageInfo {
 public:
  virtual ~StorageInfo() = default;
  // The mounts of this process's namespace (/proc/self/mountinfo), in mount order.
  [[nodiscard]] virtual bool ReadMounts(std::vector<MountEntry>* mounts) = 0;
  // Whether the block device (a "/dev/..." source) is removable media, as the kernel reports
  // for it or the disk it is a partition of. False for anything that is no block device.
  virtual bool IsRemovableDevice(const std::string& source) = 0;
  // The folders shared by the Samba configuration (smb.conf and user shares) and the NFS
  // export tables. Missing configuration files mean no shares of that kind.
  [[nodiscard]] virtual bool ReadShares(std::vector<ShareEntry>* shares) = 0;
};

// The running system's tables. Lives for the whole process.
StorageInfo& GetLinuxStorageInfo();

// True when `child` is `folder` or lies inside it, comparing whole path elements of two
// normalised absolute paths ("/srv/share" holds "/srv/share/x" but not "/srv/shared").
bool IsPathWithin(const std::string& child, const std::string& folder);

// The mount that holds the absolute, resolved `path`: the longest mount point holding it, the
// last of equally long ones (mounted on top). None when no mount holds it.
const MountEntry* FindMountOf(const std::string& path, const std::vector<MountEntry>& mounts);

// Parsers of the system's formats, public so that tests feed them text.
// /proc/self/mountinfo: "id parent major:minor root mount-point options [optional...] - type
// source super-options"; octal escapes (\040) decoded.
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// smb.conf: "[name]" sections with "path = ..." lines ("[global]", "[homes]" and "[printers]"
// share no fixed folder and are skipped); ';' and '#' start comments.
std::vector<ShareEntry> ParseSambaConfig(const std::string& text);
// /etc/exports and /var/lib/nfs/etab: the first field of each line is the exported folder
// (possibly in double quotes); '#' starts a comment.
std::vector<ShareEntry> ParseNfsExports(const std::string& text);

}  // namespace platform

#endif  // PLATFORM_STORAGE_INFO_H
