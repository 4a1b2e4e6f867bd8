/*
 * Checks the folder rules, the table parsers and the encryption report against made-up tables, so
 * the results do not depend on the machine's own mounts or shares. The fixture builds a real
 * folder tree under /tmp, because the code under test looks at real folders and links, and then
 * describes that tree in a fake mount table and share list. The parser tests need no fixture and
 * work on literal text. The encryption test adds a small sysfs tree and a mountinfo file of its
 * own and compares whole log lines.
 */
#include "security_tools/paths/database_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Mount and share tables as a test states them.
class FakeStorageInfo final : public platform::StorageInfo {
 public:
  bool ReadMounts(std::vector<platform::MountEntry>* mounts) override {
    *mounts = mounts_;
    // The table is handed over even when the result is false, so a caller that ignored the result
    // would still find usable entries and fail the UnreadableTables test.
    return mounts_readable;
  }
  bool IsRemovableDevice(const std::string& source) override { return source == removable; }
  bool ReadShares(std::vector<platform::ShareEntry>* shares) override {
    *shares = shares_;
    return shares_readable;
  }
  std::vector<platform::MountEntry> mounts_;
  std::vector<platform::ShareEntry> shares_;
  std::string removable;
  bool mounts_readable = true;
  bool shares_readable = true;
};

class DatabasePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vaulder_paths_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    char resolved[PATH_MAX];
    // The mount and share tables below are built from root_, and the code under test compares them
    // with resolved paths. If /tmp were a link, an unresolved root_ would match none of the mounts
    // but "/".
    ASSERT_NE(::realpath(pattern, resolved), nullptr);
    root_ = resolved;
    for (const char* folder : {"disk/db", "disk/shared/db", "disk/shared_not/db", "disk/hidden/db",
                               "usb/db", "mem/db", "fat/db", "net/db", "odd,name", "why?"}) {
      fs::create_directories(root_ / folder);
    }
    fs::create_directory_symlink(root_ / "disk/shared/db", root_ / "disk/link_to_shared");
    // Each test folder also lies under "/", an ext4 mount, so the refusals expected for mem, fat
    // and net hold only when the deeper mount is chosen over the root.
    storage_.mounts_ = {{"/dev/sda1", "/", "ext4", "8:1"},
                        {"/dev/sda2", (root_ / "disk").string(), "ext4", "8:2"},
                        {"/dev/sdb1", (root_ / "usb").string(), "ext4", "8:17"},
                        {"tmpfs", (root_ / "mem").string(), "tmpfs", "0:25"},
                        {"/dev/sdc1", (root_ / "fat").string(), "vfat", "8:33"},
                        {"server:/export", (root_ / "net").string(), "nfs4", "0:40"}};
    // The usb mount is ext4 and is not shared, so its device being removable is the one thing that
    // gets usb/db refused.
    storage_.removable = "/dev/sdb1";
    storage_.shares_ = {{"docs", (root_ / "disk/shared").string()},
                        {"admin$", (root_ / "disk/hidden").string()}};
  }
  void TearDown() override { fs::remove_all(root_); }

  bool Safe(const std::string& relative) {
    return vaulder::IsSafeDatabasePath((root_ / relative).string(), storage_);
  }

  fs::path root_;
  FakeStorageInfo storage_;
};

// The rows marked safe sit close to refused ones, so that a rule that is too wide fails as surely
// as one that is too narrow. disk/missing is never created by SetUp, and the last two folders
// exist but have a ',' or a '?' in their names.
TEST_F(DatabasePathTest, FoldersByWhereTheyLive) {
  struct Case {
    const char* folder;
    bool safe;
  };
  const Case cases[] = {
      {"disk/db", true},
      {"disk/db/", true},
      {"disk/shared/db", false},       // inside a share
      {"disk/shared", false},          // the share itself
      {"disk/link_to_shared", false},  // a link into a share
      {"disk/shared_not/db", true},    // a name that only starts like the share
      {"disk/hidden/db", true},        // shared under a name ending in '$'
      {"usb/db", false},               // removable
      {"mem/db", false},               // tmpfs
      {"fat/db", false},               // no Unix permissions
      {"net/db", false},               // network
      {"disk/missing", false},
      {"odd,name", false},
      {"why?", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Safe(c.folder), c.safe) << c.folder;
}

TEST_F(DatabasePathTest, UnreadableTables) {
  storage_.shares_readable = false;
  EXPECT_TRUE(Safe("disk/db"));
  // The share table is still unreadable here; the answer turns to false because of the mount table
  // alone.
  storage_.mounts_readable = false;
  EXPECT_FALSE(Safe("disk/db"));
}

TEST(DatabasePathParseTest, MountInfoSambaAndExports) {
  // The number of optional fields before the lone "-" varies: one, none and two in these lines.
  // The type and source therefore have to be found from the "-" and not by a fixed position. \040
  // is the octal escape for a space in a mount point.
  const auto mounts = platform::ParseMountInfo(
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:35 / /media/my\\040disk rw - vfat /dev/sdb1 rw,uid=1000\n"
      "41 22 0:36 / /srv/net rw shared:5 master:2 - nfs4 server:/export rw\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[1].mount_point, "/media/my disk");
  EXPECT_EQ(mounts[1].type, "vfat");
  EXPECT_EQ(mounts[2].source, "server:/export");
  EXPECT_EQ(mounts[2].type, "nfs4");

  // Two shares are expected: global has no path, homes is left out although it has one, and ";
  // [off]" is a comment. "Path" shows that the key's case does not matter, and the space after
  // /srv/docs must be trimmed.
  const auto samba = platform::ParseSambaConfig(
      "[global]\n  workgroup = X\n[homes]\n path = /home\n; [off]\n[Docs]\n  Path = /srv/docs \n"
      "# comment\n[print$]\npath=/var/lib/samba/printers\n");
  ASSERT_EQ(samba.size(), 2u);
  EXPECT_EQ(samba[0].name, "Docs");
  EXPECT_EQ(samba[0].path, "/srv/docs");
  EXPECT_EQ(samba[1].name, "print$");

  // The comment and the blank line give no entry, and quotes keep a path with a space in one
  // piece.
  const auto exports =
      platform::ParseNfsExports("# c\n/srv/nfs  host(rw)\n\"/srv/with space\" *(ro)\n\n");
  ASSERT_EQ(exports.size(), 2u);
  EXPECT_EQ(exports[0].path, "/srv/nfs");
  EXPECT_EQ(exports[1].path, "/srv/with space");
}

TEST(DatabasePathParseTest, ElementPrefixes) {
  EXPECT_TRUE(platform::IsPathWithin("/srv/share/x", "/srv/share"));
  EXPECT_TRUE(platform::IsPathWithin("/srv/share", "/srv/share"));
  // "/srv/share" is a prefix of the text "/srv/shared" but not a parent folder of it.
  EXPECT_FALSE(platform::IsPathWithin("/srv/shared", "/srv/share"));
  EXPECT_TRUE(platform::IsPathWithin("/anything", "/"));
}

// The answer for the working folder, and the log line that says what was found: a folder on
// a dm-crypt device, one on a plain disk, and one whose mount table cannot be read.
TEST_F(DatabasePathTest, TheEncryptionOfAFolderIsFoundOutAndLogged) {
  using platform::FolderEncryption;
  const fs::path sysfs = root_ / "sysfs";
  // Block devices are looked up by their major:minor number. 253:0 has a dm folder whose uuid
  // begins with CRYPT-, while 8:1 has no dm folder and so stands for a plain disk.
  fs::create_directories(sysfs / "dev/block/253:0/dm");
  fs::create_directories(sysfs / "dev/block/8:1");
  std::ofstream(sysfs / "dev/block/253:0/dm/uuid") << "CRYPT-LUKS2-5e1f-luks-disk\n";
  std::ofstream(sysfs / "dev/block/253:0/dm/name") << "luks-disk\n";
  // This table has no entry for usb, unlike the fixture's, so usb/db falls to "/" on 8:1.
  std::ofstream(root_ / "mountinfo")
      << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      << "23 22 253:0 / " << (root_ / "disk").string() << " rw - ext4 /dev/mapper/luks-disk rw\n";
  const platform::EncryptingFileSystem check(sysfs.string(), (root_ / "mountinfo").string());
  // The file "none" is never created, which gives the unreadable mount table.
  const platform::EncryptingFileSystem no_table(sysfs.string(), (root_ / "none").string());
  const std::string disk = (root_ / "disk/db").string();
  const std::string usb = (root_ / "usb/db").string();
  const struct {
    const std::string& folder;
    const platform::EncryptingFileSystem& check;
    FolderEncryption state;
    std::string line;
  } rows[] = {
      {disk, check, FolderEncryption::kEncrypted,
       "UseEncryptedFileSystem: " + disk + " is encrypted: dm-crypt device luks-disk (ext4 on " +
           (root_ / "disk").string() + ")"},
      {usb, check, FolderEncryption::kNotEncrypted,
       "UseEncryptedFileSystem: " + usb + " is not encrypted: no dm-crypt device (ext4 on /)"},
      {disk, no_table, FolderEncryption::kUnknown,
       "UseEncryptedFileSystem: whether " + disk + " is encrypted could not be found out: " +
           (root_ / "none").string() + " could not be read"},
  };
  vaulder::test_support::log_capture log;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    // Cleared for each row, so the comparison below also proves that one call writes exactly one
    // line.
    log.clear();
    EXPECT_EQ(vaulder::UseEncryptedFileSystem(row.folder, row.check), row.state);
    EXPECT_EQ(log.lines(), std::vector<std::string>{row.line});
  }
}

}  // namespace
