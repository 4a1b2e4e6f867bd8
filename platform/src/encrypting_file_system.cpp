/*
 * Decides whether a folder's data is kept encrypted, answering encrypted, not encrypted or unknown
 * with a detail text. CheckFolder gathers the facts (the resolved path, statx's word on fscrypt,
 * the parsed mount table) and hands them to FindFolderEncryption, which tries fscrypt, then
 * eCryptfs, then turns the mount into a sysfs device folder. CheckDevice walks from there down the
 * slaves entries until it meets a dm-crypt layer or a device with nothing under it.
 */
#include "platform/encrypting_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace platform {

namespace {

// Device stacks are a few layers deep (LVM on LUKS on md on partitions); a deeper one, or a
// loop in a damaged or fake tree, is not followed further.
constexpr int kMaxDepth = 16;
// A device with exactly 256 entries is still walked; 257 gives unknown.
constexpr int kMaxSlaves = 256;

enum class ReadResult { kRead, kMissing, kFailed };

// A small sysfs file, whole. A missing file is an answer (the attribute does not apply);
// another failure is not.
ReadResult ReadSmallFile(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only ENOENT counts as missing; a permission error, for example, is a failure and makes the
  // caller answer unknown.
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  char buffer[512];
  text->clear();
  ReadResult result = ReadResult::kRead;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) result = ReadResult::kFailed;
    // The size is tested before the append, so the text can reach 4096 + 512 = 4608 bytes before
    // reading stops. What was read by then is still returned as kRead.
    if (got <= 0 || text->size() > 4096) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  return result;
}

EncryptionFinding Found(FolderEncryption state, std::string detail) {
  return {state, std::move(detail)};
}

// Whether the device whose sysfs folder is `folder` keeps its data encrypted.
EncryptionFinding CheckDevice(const std::string& folder, int depth) {
  // The mounted device is depth 0, so 17 levels (0 to 16) are examined. A device listed under
  // itself ends here too, instead of recursing forever.
  if (depth > kMaxDepth) return Found(FolderEncryption::kUnknown, "devices nested too deeply");
  struct stat info {};
  // stat follows links, which matters because the entries under slaves are links to other device
  // folders.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Found(FolderEncryption::kUnknown, folder + " could not be read");
  }
  std::string uuid;
  switch (ReadSmallFile(folder + "/dm/uuid", &uuid)) {
    case ReadResult::kRead:
      // The "CRYPT-" prefix settles the answer without looking further down: whatever lies below
      // this layer receives encrypted data. Another uuid, such as "LVM-...", falls through to the
      // slaves.
      if (uuid.rfind("CRYPT-", 0) == 0) {
        std::string name;
        // The name serves only the detail text, so failing to read it does not change the finding.
        if (ReadSmallFile(folder + "/dm/name", &name) != ReadResult::kRead || name.empty()) {
          name = folder;
        }
        return Found(FolderEncryption::kEncrypted, "dm-crypt device " + name);
      }
      break;
    case ReadResult::kMissing:
      break;
    case ReadResult::kFailed:
      return Found(FolderEncryption::kUnknown, folder + "/dm/uuid could not be read");
  }

  const std::string slaves = folder + "/slaves";
  DIR* listing = ::opendir(slaves.c_str());
  if (listing == nullptr) {
    // No slaves folder, like an empty one, marks the bottom of the stack, reached without meeting
    // dm-crypt.
    if (errno == ENOENT) return Found(FolderEncryption::kNotEncrypted, "no dm-crypt device");
    return Found(FolderEncryption::kUnknown, slaves + " could not be listed");
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  if (names.empty()) return Found(FolderEncryption::kNotEncrypted, "no dm-crypt device");
  if (names.size() > kMaxSlaves) {
    return Found(FolderEncryption::kUnknown, slaves + " lists too many devices");
  }

  // Every device under this one must encrypt; a plain one decides at once, an unreadable
  // one leaves the answer open.
  EncryptionFinding all = Found(FolderEncryption::kEncrypted, std::string());
  // The loop goes on after an unknown device, since a plain one later in the list still decides.
  // An encrypted and an unreadable device together give unknown; adding a plain one gives not
  // encrypted.
  for (const std::string& name : names) {
    EncryptionFinding below = CheckDevice(slaves + "/" + name, depth + 1);
    if (below.state == FolderEncryption::kNotEncrypted) {
      return Found(FolderEncryption::kNotEncrypted,
                   "device " + name + " under it: " + below.detail);
    }
    if (below.state == FolderEncryption::kUnknown) {
      all = std::move(below);
    } else if (all.state == FolderEncryption::kEncrypted) {
      all.detail += (all.detail.empty() ? "" : ", ") + below.detail;
    }
  }
  return all;
}

}  // namespace

EncryptionFinding FindFolderEncryption(const FolderFacts& facts, const std::string& sysfs_root) {
  // Only a definite yes ends the search here; false and "not known" both go on, and their
  // difference counts again further down.
  if (facts.fscrypt.value_or(false)) return Found(FolderEncryption::kEncrypted, "fscrypt");
  const MountEntry* mount = FindMountOf(facts.path, facts.mounts);
  if (mount == nullptr) return Found(FolderEncryption::kUnknown, "no mount holds the folder");
  const std::string on = " (" + mount->type + " on " + mount->mount_point + ")";
  if (mount->type == "ecryptfs") return Found(FolderEncryption::kEncrypted, "eCryptfs" + on);

  std::string device;
  const size_t colon = mount->device.find(':');
  // Major number 0 means no block device of its own, as with btrfs. "8:1" leads to /dev/block/8:1,
  // while "0:45" falls to the source branch, where /dev/dm-0 leads to /class/block/dm-0.
  if (colon != std::string::npos && colon > 0 && mount->device.compare(0, colon, "0") != 0) {
    device = sysfs_root + "/dev/block/" + mount->device;
  } else if (mount->source.rfind("/dev/", 0) == 0) {
    // /dev/mapper/NAME is a link to /dev/dm-N, the name sysfs knows the device by.
    char resolved[PATH_MAX];
    const std::string node =
        ::realpath(mount->source.c_str(), resolved) != nullptr ? resolved : mount->source;
    device = sysfs_root + "/class/block/" + node.substr(node.rfind('/') + 1);
  } else {
    // A yes on fscrypt has already returned, so a value present here is false and allows a firm
    // no.
    const FolderEncryption state =
        facts.fscrypt.has_value() ? FolderEncryption::kNotEncrypted : FolderEncryption::kUnknown;
    return Found(state, "no block device" + on);
  }
  EncryptionFinding found = CheckDevice(device, 0);
  // Without statx's answer, only a positive answer of the devices is certain.
  if (found.state == FolderEncryption::kNotEncrypted && !facts.fscrypt.has_value()) {
    found.state = FolderEncryption::kUnknown;
    found.detail += ", and statx could not tell about fscrypt";
  }
  found.detail += on;
  return found;
}

EncryptingFileSystem::EncryptingFileSystem(std::string sysfs_root, std::string mount_table)
    : sysfs_root_(std::move(sysfs_root)), mount_table_(std::move(mount_table)) {}

EncryptionFinding EncryptingFileSystem::CheckFolder(const std::string& folder) const {
  FolderFacts facts;
  char resolved[PATH_MAX];
  // Mounts are matched by path, so links are resolved first; otherwise a linked folder would be
  // judged by the mount holding the link.
  if (::realpath(folder.c_str(), resolved) == nullptr) {
    return Found(FolderEncryption::kUnknown,
                 "the folder could not be resolved: " + std::string(std::strerror(errno)));
  }
  facts.path = resolved;
  struct statx attributes {};
  // If statx fails, fscrypt stays empty, and a later "not encrypted" is weakened to unknown.
  if (::statx(AT_FDCWD, facts.path.c_str(), 0, STATX_BASIC_STATS, &attributes) == 0) {
    facts.fscrypt =
        (attributes.stx_attributes_mask & attributes.stx_attributes & STATX_ATTR_ENCRYPTED) != 0;
  }
  std::ifstream table(mount_table_, std::ios::binary);
  if (!table) return Found(FolderEncryption::kUnknown, mount_table_ + " could not be read");
  std::ostringstream text;
  text << table.rdbuf();
  facts.mounts = ParseMountInfo(text.str());
  return FindFolderEncryption(facts, sysfs_root_);
}

}  // namespace platform
