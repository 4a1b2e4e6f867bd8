/*
 * Reads from Linux system files which file systems are mounted, whether a device is removable and
 * which folders are shared over Samba or NFS. One object does the file access and passes the text
 * to parsers that work on strings alone, so these can be used without the real files. The parsers
 * skip lines they cannot use instead of failing. A separate pair of path functions maps a path to
 * the mount that holds it.
 */
#include "platform/storage_info.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Leaves text untouched when the file cannot be opened; an empty file gives an empty string and
// true.
bool ReadTextFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
std::string DecodeOctal(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The bound on i + 3 keeps all three digits inside the field; a backslash without them is
    // copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
      // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// The "path=" value of a Samba user-share file.
std::string UserSharePath(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("path=", 0) == 0) return Trim(line.substr(5));
  }
  return {};
}

class LinuxStorageInfo final : public StorageInfo {
 public:
  bool ReadMounts(std::vector<MountEntry>* mounts) override {
    std::string text;
    if (!ReadTextFile("/proc/self/mountinfo", &text)) return false;
    *mounts = ParseMountInfo(text);
    return true;
  }

  bool IsRemovableDevice(const std::string& source) override {
    if (source.rfind("/dev/", 0) != 0) return false;
    char resolved[PATH_MAX];
    if (::realpath(source.c_str(), resolved) == nullptr) return false;
    // Links are resolved first because sysfs knows kernel names: a link in /dev/disk that leads to
    // /dev/sdb1 gives sdb1.
    const std::string device = std::string(resolved).substr(std::string(resolved).rfind('/') + 1);
    const std::string base = "/sys/class/block/" + device;
    std::string flag;
    // A partition's folder lies inside its disk's folder, which holds the flag.
    if (!ReadTextFile(base + "/removable", &flag) && !ReadTextFile(base + "/../removable", &flag)) {
      return false;
    }
    // The flag is followed by a newline in sysfs, hence the trim.
    return Trim(flag) == "1";
  }

  // Collects from all sources in turn and returns true even when none can be read, which leaves
  // the list empty. Duplicates are kept: an export listed in two tables appears twice.
  bool ReadShares(std::vector<ShareEntry>* shares) override {
    shares->clear();
    std::string text;
    if (ReadTextFile("/etc/samba/smb.conf", &text)) {
      for (auto& share : ParseSambaConfig(text)) shares->push_back(share);
    }
    const std::string user_shares = "/var/lib/samba/usershares";
    if (DIR* folder = ::opendir(user_shares.c_str())) {
      while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !ReadTextFile(user_shares + "/" + name, &text)) {
          continue;
        }
        const std::string path = UserSharePath(text);
        // The file's name serves as the share's name.
        if (!path.empty()) shares->push_back({name, path});
      }
      ::closedir(folder);
    }
    for (const char* table : {"/etc/exports", "/var/lib/nfs/etab"}) {
      if (ReadTextFile(table, &text)) {
        for (auto& share : ParseNfsExports(text)) shares->push_back(share);
      }
    }
    if (DIR* folder = ::opendir("/etc/exports.d")) {
      while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // The size check keeps compare's start position from wrapping below zero and also rejects
        // a file named just ".exports".
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".exports") == 0 &&
            ReadTextFile("/etc/exports.d/" + name, &text)) {
          for (auto& share : ParseNfsExports(text)) shares->push_back(share);
        }
      }
      ::closedir(folder);
    }
    return true;
  }
};

}  // namespace

// Compares text only, so both paths should be normalized and the folder given without a trailing
// slash. The character after the prefix must be a slash: /srv/ab is not within /srv/a.
bool IsPathWithin(const std::string& child, const std::string& folder) {
  // The root already ends in the slash that the general test looks for after the prefix, so /srv
  // would fail there.
  if (folder == "/") return !child.empty() && child[0] == '/';
  return child == folder ||
         (child.size() > folder.size() && child.compare(0, folder.size(), folder) == 0 &&
          child[folder.size()] == '/');
}

// Returns null when no mount matches. The pointer leads into the caller's vector and is valid only
// as long as its elements stay in place.
const MountEntry* FindMountOf(const std::string& path, const std::vector<MountEntry>& mounts) {
  const MountEntry* mount = nullptr;
  for (const auto& entry : mounts) {
    // Matching mount points are all prefixes of the path, so the longest is the deepest. On equal
    // length the later entry wins, as a later mount on the same point hides the earlier one.
    if (IsPathWithin(path, entry.mount_point) &&
        (mount == nullptr || entry.mount_point.size() >= mount->mount_point.size())) {
      mount = &entry;
    }
  }
  return mount;
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> mounts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    std::string field;
    while (fields >> field) parts.push_back(field);
    size_t separator = 0;
    while (separator < parts.size() && parts[separator] != "-") ++separator;
    // Optional fields make the position of "-" vary, so the type and source are counted from it.
    // In "36 35 98:0 / /mnt rw - ext4 /dev/sda1 rw" it is at 6, the type at 7 and the source at 8.
    // A line without "-" leaves separator at the end and is skipped by the last test.
    if (parts.size() < 5 || separator < 6 || separator + 2 >= parts.size()) continue;
    mounts.push_back(
        {DecodeOctal(parts[separator + 2]), DecodeOctal(parts[4]), parts[separator + 1], parts[2]});
  }
  return mounts;
}

std::vector<ShareEntry> ParseSambaConfig(const std::string& text) {
  std::vector<ShareEntry> shares;
  std::istringstream lines(text);
  std::string line, section;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t equals = line.find('=');
    // A setting before the first section header belongs to no share.
    if (equals == std::string::npos || section.empty()) continue;
    const std::string lower = Lower(section);
    // These sections hold defaults or templates, not a share with a folder of its own. Case is
    // ignored here, but the share keeps its name as written.
    if (lower == "global" || lower == "homes" || lower == "printers") continue;
    if (Lower(Trim(line.substr(0, equals))) != "path") continue;
    const std::string path = Trim(line.substr(equals + 1));
    if (!path.empty()) shares.push_back({section, path});
  }
  return shares;
}

// Takes just the path from each line and ignores the clients and options after it. NFS exports
// have no name, so that field stays empty.
std::vector<ShareEntry> ParseNfsExports(const std::string& text) {
  std::vector<ShareEntry> shares;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::string path;
    // Quotes allow blanks in a path; a line whose quote is not closed is skipped.
    if (line[0] == '"') {
      const size_t close = line.find('"', 1);
      if (close == std::string::npos) continue;
      path = line.substr(1, close - 1);
    } else {
      path = line.substr(0, line.find_first_of(" \t"));
    }
    // Decoding comes after the split, so an escaped blank cannot end the path early: /srv/a\040b
    // becomes "/srv/a b".
    if (!path.empty() && path[0] == '/') shares.push_back({"", DecodeOctal(path)});
  }
  return shares;
}

StorageInfo& GetLinuxStorageInfo() {
  static LinuxStorageInfo info;
  return info;
}

}  // namespace platform
