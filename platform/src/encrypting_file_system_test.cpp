#include "platform/encrypting_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

// A sysfs tree as the kernel lays it out for a few disks: "dev/block/MAJ:MIN" folders, a
// device-mapper device's "dm/uuid" and "dm/name", and "slaves/NAME" links to the devices under
// a device.
class FakeSysfs {
 public:
  const fs::path& root() const { return dir_.path(); }
  fs::path Device(const std::string& number) const { return root() / "dev/block" / number; }

  // A partition or whole disk: no device-mapper entry, nothing under it.
  void Plain(const std::string& number) { fs::create_directories(Device(number)); }
  // A device-mapper device ("CRYPT-LUKS2-..." for dm-crypt, "LVM-..." for a logical volume)
  // over the devices `under`.
  void Mapped(const std::string& number, const std::string& uuid, const std::string& name,
              const std::vector<std::string>& under) {
    WriteFile(Device(number) / "dm/uuid", uuid);
    WriteFile(Device(number) / "dm/name", name);
    fs::create_directories(Device(number) / "slaves");
    for (const std::string& below : under) {
      fs::create_directory_symlink(Device(below), Device(number) / "slaves" / below);
    }
  }
  // "class/block/NAME", the folder sysfs gives a device by its name.
  void Named(const std::string& name, const std::string& number) {
    fs::create_directories(root() / "class/block");
    fs::create_directory_symlink(Device(number), root() / "class/block" / name);
  }

 private:
  testing::TempDir dir_;
};

// The fake machine: sda1 holds "/" unencrypted; "/home" is LVM on LUKS (dm-1 over dm-0 over
// sda2); "/home/alice/plain" a plain partition; "/crypt" dm-crypt straight on sda3;
// "/mixed" a volume spanning the LUKS device and a plain disk; "/lvm" LVM on a plain
// partition; "/btrfs" a btrfs on the LUKS device (no device number of its own); "/private" an
// eCryptfs; "/run" a tmpfs; "/stack" mounted twice, the plain partition on top.
class FolderEncryptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysfs_.Plain("8:1");
    sysfs_.Plain("8:2");
    sysfs_.Plain("8:3");
    sysfs_.Plain("8:4");
    sysfs_.Plain("8:17");
    sysfs_.Mapped("253:0", "CRYPT-LUKS2-0a1b2c-luks-home", "luks-home", {"8:2"});
    sysfs_.Mapped("253:1", "LVM-Kx81ZpLm", "vg-home", {"253:0"});
    sysfs_.Mapped("253:2", "CRYPT-PLAIN-cryptdata", "cryptdata", {"8:3"});
    sysfs_.Mapped("253:3", "LVM-Qw7Ty2", "vg-mixed", {"253:0", "8:17"});
    sysfs_.Mapped("253:4", "LVM-Pl4in0", "vg-plain", {"8:4"});
    sysfs_.Named("dm-0", "253:0");
    mounts_ = {{"/dev/sda1", "/", "ext4", "8:1"},
               {"/dev/mapper/vg-home", "/home", "ext4", "253:1"},
               {"/dev/sda4", "/home/alice/plain", "ext4", "8:4"},
               {"/dev/mapper/cryptdata", "/crypt", "xfs", "253:2"},
               {"/dev/mapper/vg-mixed", "/mixed", "ext4", "253:3"},
               {"/dev/mapper/vg-plain", "/lvm", "ext4", "253:4"},
               {"/dev/dm-0", "/btrfs", "btrfs", "0:45"},
               {"/home/alice/.Private", "/private", "ecryptfs", "0:46"},
               {"tmpfs", "/run", "tmpfs", "0:25"},
               {"/dev/mapper/cryptdata", "/stack", "xfs", "253:2"},
               {"/dev/sda1", "/stack", "ext4", "8:1"}};
  }

  EncryptionFinding Find(const std::string& path, std::optional<bool> fscrypt = false) {
    return FindFolderEncryption({path, fscrypt, mounts_}, sysfs_.root().string());
  }

  FakeSysfs sysfs_;
  std::vector<MountEntry> mounts_;
};

TEST_F(FolderEncryptionTest, WhatTheFolderLiesOn) {
  using enum FolderEncryption;
  const struct {
    const char* path;
    std::optional<bool> fscrypt;
    FolderEncryption state;
    const char* detail;  // a part of the log's detail
  } rows[] = {
      {"/srv/work", false, kNotEncrypted, "no dm-crypt device"},
      {"/", false, kNotEncrypted, "(ext4 on /)"},
      {"/srv/work", true, kEncrypted, "fscrypt"},
      {"/home/alice/Vaulder", false, kEncrypted, "dm-crypt device luks-home"},
      {"/home/alice/plain/Vaulder", false, kNotEncrypted, "on /home/alice/plain"},
      {"/homework", false, kNotEncrypted, "on /)"},  // a name that only starts like "/home"
      {"/crypt/x", false, kEncrypted, "dm-crypt device cryptdata"},
      {"/mixed/x", false, kNotEncrypted, "device 8:17 under it"},
      {"/lvm/x", false, kNotEncrypted, "device 8:4 under it"},
      {"/btrfs/@home/alice", false, kEncrypted, "dm-crypt device luks-home"},
      {"/private/Vaulder", false, kEncrypted, "eCryptfs"},
      {"/run/user/1000", false, kNotEncrypted, "no block device"},
      {"/stack/x", false, kNotEncrypted, "(ext4 on /stack)"},
      // Without statx's word on fscrypt only the devices' yes is certain.
      {"/crypt/x", std::nullopt, kEncrypted, "cryptdata"},
      {"/srv/work", std::nullopt, kUnknown, "statx could not tell"},
      {"/run/user/1000", std::nullopt, kUnknown, "no block device"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const EncryptionFinding found = Find(row.path, row.fscrypt);
    EXPECT_EQ(found.state, row.state) << found.detail;
    EXPECT_NE(found.detail.find(row.detail), std::string::npos) << found.detail;
  }
}

TEST_F(FolderEncryptionTest, WhatCannotBeReadLeavesTheAnswerOpen) {
  using enum FolderEncryption;
  // A device-mapper device whose uuid cannot be read (a folder where the file should be).
  fs::create_directories(sysfs_.Device("253:5") / "dm/uuid");
  // A logical volume whose list of devices cannot be listed (a file where the folder should
  // be), and one over a device sysfs does not show.
  WriteFile(sysfs_.Device("253:6") / "slaves", "");
  sysfs_.Mapped("253:7", "LVM-Gh0st", "vg-ghost", {});
  fs::create_directory_symlink(sysfs_.Device("253:99"), sysfs_.Device("253:7") / "slaves/dm-99");
  // A device that lists itself under it: the walk stops.
  sysfs_.Mapped("253:8", "LVM-L00p", "vg-loop", {});
  fs::create_directory_symlink(sysfs_.Device("253:8"), sysfs_.Device("253:8") / "slaves/self");
  // A volume over the LUKS device and one that cannot be read: not certain either way.
  sysfs_.Mapped("253:9", "LVM-Half", "vg-half", {"253:0", "253:5"});
  mounts_ = {{"/dev/sda1", "/", "ext4", "8:1"},
             {"/dev/mapper/a", "/uuid", "ext4", "253:5"},
             {"/dev/mapper/b", "/slaves", "ext4", "253:6"},
             {"/dev/mapper/c", "/ghost", "ext4", "253:7"},
             {"/dev/mapper/d", "/loop", "ext4", "253:8"},
             {"/dev/mapper/e", "/half", "ext4", "253:9"},
             {"/dev/sdz1", "/gone", "ext4", "8:250"},
             {"/dev/vaulder-no-such-device", "/btrfs", "btrfs", "0:45"}};
  const struct {
    const char* path;
    const char* detail;
  } rows[] = {
      {"/uuid/x", "dm/uuid could not be read"},
      {"/slaves/x", "slaves could not be listed"},
      {"/ghost/x", "slaves/dm-99 could not be read"},
      {"/loop/x", "nested too deeply"},
      {"/half/x", "dm/uuid could not be read"},
      {"/gone/x", "8:250 could not be read"},
      {"/btrfs/x", "vaulder-no-such-device could not be read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const EncryptionFinding found = Find(row.path);
    EXPECT_EQ(found.state, kUnknown) << found.detail;
    EXPECT_NE(found.detail.find(row.detail), std::string::npos) << found.detail;
  }
  // A sysfs that is not there at all, and a mount table that holds nothing for the folder.
  EXPECT_EQ(FindFolderEncryption({"/x", false, mounts_}, (sysfs_.root() / "none").string()).state,
            kUnknown);
  EXPECT_EQ(FindFolderEncryption({"/x", false, {}}, sysfs_.root().string()).state, kUnknown);
}

// The running check reads the mount table and the folder itself.
TEST(EncryptingFileSystemTest, ReadsTheMountTableAndTheFolder) {
  using enum FolderEncryption;
  FakeSysfs sysfs;
  sysfs.Mapped("253:0", "CRYPT-LUKS2-77-root", "luks-root", {});
  sysfs.Plain("8:1");
  testing::TempDir dir;
  const fs::path table = dir / "mountinfo";
  const std::string folder = (dir / "work").string();
  fs::create_directories(folder);
  const EncryptingFileSystem check(sysfs.root().string(), table.string());

  WriteFile(table, "22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/luks-root rw");
  EXPECT_EQ(check.CheckFolder(folder).state, kEncrypted);
  WriteFile(table,
            "22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/luks-root rw\n"
            "23 22 8:1 / " +
                dir.path().string() + " rw - ext4 /dev/sda1 rw");
  EXPECT_EQ(check.CheckFolder(folder).state, kNotEncrypted);
  EXPECT_EQ(check.CheckFolder((dir / "missing").string()).state, kUnknown);
  fs::remove(table);
  EXPECT_EQ(check.CheckFolder(folder).state, kUnknown);
}

TEST(EncryptingFileSystemTest, MountInfoGivesTheDeviceNumber) {
  const auto mounts = ParseMountInfo(
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "41 22 0:36 / /home rw - btrfs /dev/mapper/luks-1 rw\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].device, "8:1");
  EXPECT_EQ(mounts[1].device, "0:36");
  EXPECT_EQ(FindMountOf("/home/alice", mounts), &mounts[1]);
  EXPECT_EQ(FindMountOf("/homework", mounts), &mounts[0]);
  EXPECT_EQ(FindMountOf("relative", mounts), nullptr);
}

}  // namespace
}  // namespace platform
