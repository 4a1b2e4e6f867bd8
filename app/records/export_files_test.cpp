// The export files of users and share groups: golden files composed from the layout, read
// back by a reader of the test's own, round trips byte for byte, the shapes a file from
// elsewhere may take (each refused with a log line), the share-group member filter, and a
// store that fails part way leaving the earlier file.
#include "app/records/export_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/testing/document_bytes.h"
#include "engine/records/share_group.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/records/user_info.h"
#include "platform/testing/fake_file_system.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::bytes;
using testing::composer;
using vaulder::test_support::log_capture;

// Paths in the fake file system. The refusal test puts both kinds of file under the first one,
// since the loaders go by content and not by name.
constexpr char kUsersFile[] = "/export/Orrinvale users.dat";
constexpr char kGroupsFile[] = "/export/Orrinvale share groups.dat";

// ---- The test's own reader of both files ----------------------------------------------------

class file_reader {
 public:
  // Checks the envelope (tag 1, adler32 of the rest) and stands after it.
  explicit file_reader(const bytes& file) : b_(file) {
    // The size is tested first, because the lines below index into the five envelope bytes.
    if (b_.size() < 5 || b_[0] != 1) throw std::runtime_error("envelope");
    uLong sum = 0;
    // Puts the four bytes together with the lowest first: 01 02 00 00 gives 1 + 2 * 256 = 513.
    for (int i = 0; i < 4; ++i) sum |= static_cast<uLong>(b_[1 + i]) << (8 * i);
    if (sum != adler32(1, b_.data() + 5, static_cast<uInt>(b_.size() - 5))) {
      throw std::runtime_error("adler32");
    }
    at_ = 5;
  }
  // Seven bits a byte, lowest group first; a set high bit means another byte follows. For 98 80 04
  // the groups are 0x18, 0 and 4, so the value is 0x18 + (4 << 14) = 0x10018.
  uint64_t varint() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t byte = next();
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }
  bool boolean() { return next() == 1; }
  std::string text() {
    // A string is a tag byte 1, its length as a varint and then the raw characters, with no
    // terminator.
    if (next() != 1) throw std::runtime_error("string tag");
    const size_t size = varint();
    // Tested before the iterators are formed, as moving one past the end is undefined behaviour.
    if (at_ + size > b_.size()) throw std::runtime_error("underflow");
    std::string out(b_.begin() + static_cast<std::ptrdiff_t>(at_),
                    b_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return out;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out(varint());
    for (std::string& t : out) t = text();
    return out;
  }
  // An array's count, after checking it has no null positions and, when not empty, the
  // element class `tag` at version `version`.
  uint64_t array(uint64_t tag, uint64_t version) {
    const uint64_t count = varint();
    // An empty array is its count alone. Reading on for null positions or an element class would
    // eat into the next member.
    if (count == 0) return 0;
    if (varint() != 0) throw std::runtime_error("null positions");
    // The tag is read before the version because || goes from left to right.
    if (varint() != tag || varint() != version) throw std::runtime_error("element class");
    return count;
  }
  bool done() const { return at_ == b_.size(); }

 private:
  // Reads behind the envelope go through here or through the check in text(), so a short file
  // throws and is not read past its end.
  uint8_t next() {
    if (at_ >= b_.size()) throw std::runtime_error("underflow");
    return b_[at_++];
  }
  // Only a reference: the bytes must outlive the reader, which holds in both callers, where they
  // are a parameter.
  const bytes& b_;
  size_t at_ = 0;
};

// The field order matters. kAnn, kBob and ValuesOf fill the struct by position, and two of the six
// strings swapped there would still compile.
struct user_values {
  std::string name, office, full_name, description, email, phone;
  bool enabled = true, officer = false;
  std::vector<std::string> path;
  bool operator==(const user_values&) const = default;
};

using share_map = std::map<std::string, uint32_t>;

// The map keeps the members sorted by name, which gives the composed files the ascending order the
// loader demands.
struct group_values {
  std::string name;
  bool is_public = true;
  share_map members;
  bool operator==(const group_values&) const = default;
};

std::vector<user_values> ReadUsersFile(const bytes& file) {
  file_reader r(file);
  if (r.varint() != 0x10018 || r.varint() != 2) throw std::runtime_error("collection class");
  // The vector starts with as many default values as the array has elements, and the loop fills
  // them in place.
  std::vector<user_values> out(r.array(0x10017, 2));
  for (user_values& u : out) {
    u.name = r.text();
    u.office = r.text();
    u.full_name = r.text();
    u.description = r.text();
    u.email = r.text();
    u.phone = r.text();
    u.enabled = r.boolean();
    u.officer = r.boolean();
    u.path = r.texts();
  }
  // Without this, extra bytes behind the last user would go unnoticed, as the parsed values would
  // still be equal.
  if (!r.done()) throw std::runtime_error("trailing bytes");
  return out;
}

std::vector<group_values> ReadGroupsFile(const bytes& file) {
  file_reader r(file);
  if (r.varint() != 0x1001A || r.varint() != 2) throw std::runtime_error("collection class");
  std::vector<group_values> out(r.array(0x10019, 2));
  for (group_values& g : out) {
    g.name = r.text();
    g.is_public = r.boolean();
    if (r.varint() != 6 || r.varint() != 2) throw std::runtime_error("share list class");
    // Read only to step over it; GroupMembers writes 0 there.
    r.varint();  // the list's version
    const uint64_t entries = r.array(5, 2);
    for (uint64_t i = 0; i < entries; ++i) {
      const std::string name = r.text();
      // A name met twice would overwrite its first entry here, so this reader cannot show
      // duplicates. FilesTheLoadersRefuse covers them.
      g.members[name] = static_cast<uint32_t>(r.varint());
    }
  }
  if (!r.done()) throw std::runtime_error("trailing bytes");
  return out;
}

// ---- Golden files composed from the layout --------------------------------------------------

bytes UserMembers(const user_values& u) {
  // The members alone, without class tag and version. UsersFile leaves those to objects(), and the
  // null-position case writes its own header before the same bytes.
  return composer()
      .text(u.name)
      .text(u.office)
      .text(u.full_name)
      .text(u.description)
      .text(u.email)
      .text(u.phone)
      .boolean(u.enabled)
      .boolean(u.officer)
      .texts(u.path)
      .get();
}

// Composed without the classes under test, so a mistake made equally in their reading and writing
// still shows up as a difference.
bytes UsersFile(const std::vector<user_values>& users) {
  std::vector<bytes> members;
  for (const user_values& u : users) members.push_back(UserMembers(u));
  return testing::envelope(composer().header(0x10018, 2).objects(0x10017, 2, members).get());
}

// The share list and its entries have class versions of their own, apart from those of the export
// classes, hence the two version parameters.
bytes GroupMembers(const std::string& name, bool is_public, const share_map& list,
                   uint32_t list_tag_version = 2, uint32_t entry_version = 2) {
  std::vector<bytes> entries;
  for (const auto& [user, permissions] : list) {
    entries.push_back(composer().text(user).varint(permissions).get());
  }
  return composer()
      .text(name)
      .boolean(is_public)
      .header(6, list_tag_version)
      .varint(0)
      .objects(5, entry_version, entries)
      .get();
}

bytes GroupsFile(const std::vector<bytes>& groups, uint32_t version = 2) {
  return testing::envelope(composer().header(0x1001A, version).objects(0x10019, 2, groups).get());
}

const user_values kAnn{"ann",   "Orrinvale", "Ann Archer", "Accounts, 2nd floor", "ann@orr.example",
                       "+44 1", true,        true,         {"Finance", "Payroll"}};
// The leading, trailing and doubled blanks would reveal any trimming, and the empty strings and
// empty path cover the zero-length forms.
const user_values kBob{"Bob ", "Orrinvale", " Bob  Baker", "", "", "", false, false, {}};

// Goes through the engine's setters and not through CopyToUser, so the expected user does not
// depend on the code being tested.
std::unique_ptr<vaulder_user> MakeUser(const user_values& u) {
  auto user = std::make_unique<vaulder_user>();
  user->set_username(u.name);
  user->set_officename(u.office);
  user->set_full_name(u.full_name);
  user->set_description(u.description);
  user->set_email(u.email);
  user->set_phone(u.phone);
  user->set_enabled(u.enabled);
  user->set_security_officer(u.officer);
  user->set_section_path(u.path);
  return user;
}

user_values ValuesOf(const vaulder_user& user) {
  return {user.get_username(),    user.get_officename(),      user.get_full_name(),
          user.get_description(), user.get_email(),           user.get_phone(),
          user.is_enabled(),      user.is_security_officer(), user.get_section_path()};
}

std::unique_ptr<vaulder_share_group> MakeGroup(const std::string& name, bool is_public,
                                               const share_map& list) {
  // The covered flag set here is the one SetFromShareGroup reads as is_public.
  auto group = std::make_unique<vaulder_share_group>();
  group->set_name(name);
  group->set_covered(is_public);
  for (const auto& [user, permissions] : list) {
    group->get_share_list().set_permissions(user, permissions);
  }
  return group;
}

class ExportFilesTest : public ::testing::Test {
 protected:
  // A store writes both its temporary file and the target in this folder, so it has to exist
  // before a test begins.
  void SetUp() override { ASSERT_TRUE(files_.CreateDirectory("/export")); }
  platform::testing::FakeFileSystem files_;
};

TEST_F(ExportFilesTest, UsersFilesMatchTheLayoutAndReadBackByteForByte) {
  // None, one and two users: an empty array has the shorter form, and with a second element it
  // shows that the element class is written only once.
  const std::vector<std::vector<user_values>> rows = {{}, {kAnn}, {kAnn, kBob}};
  for (const std::vector<user_values>& users : rows) {
    SCOPED_TRACE(users.size());
    VaulderExportUsers collection;
    // The temporary user dies at the end of the statement, which is fine because AddUser copies
    // its fields into a record.
    for (const user_values& u : users) collection.AddUser(*MakeUser(u));
    ASSERT_TRUE(collection.StoreToFile(kUsersFile, files_));
    const bytes stored = files_.Contents(kUsersFile);
    EXPECT_EQ(stored, UsersFile(users));
    // Bytes 0 to 4 are the envelope, so the collection's class tag starts at 5.
    EXPECT_EQ(bytes(stored.begin() + 5, stored.begin() + 8), (bytes{0x98, 0x80, 0x04}));
    EXPECT_EQ(ReadUsersFile(stored), users);

    std::unique_ptr<VaulderExportUsers> loaded;
    ASSERT_TRUE(VaulderExportUsers::LoadFromFile(kUsersFile, loaded, files_));
    ASSERT_EQ(loaded->GetCount(), static_cast<int32_t>(users.size()));
    for (int32_t i = 0; i < loaded->GetCount(); ++i) {
      vaulder_user copy;
      loaded->Get(i).CopyToUser(copy);
      EXPECT_EQ(ValuesOf(copy), users[static_cast<size_t>(i)]) << "no trimming, no case change";
    }
    // Storing the loaded collection again shows any field lost or altered on the way in as a
    // changed byte.
    ASSERT_TRUE(loaded->StoreToFile("/export/again.dat", files_));
    EXPECT_EQ(files_.Contents("/export/again.dat"), stored);
  }
  // Zero users: the envelope, the tag, the version and one byte 0.
  EXPECT_EQ(UsersFile({}), testing::envelope({0x98, 0x80, 0x04, 0x02, 0x00}));
}

TEST_F(ExportFilesTest, ShareGroupFilesMatchTheLayoutAndReadBackByteForByte) {
  // The words cover both varint widths met here: 0x1F3 needs nine bits and becomes F3 03, while
  // 0x001 fits in one byte.
  const share_map sales{{"ann", 0xFFF}, {"bob", 0x1F3}, {"cat", 0x001}};
  // The last row puts a group without members behind one with three, so an empty inner array is
  // covered as well.
  const std::vector<group_values> rows[] = {
      {}, {{"Sales", false, sales}}, {{"Sales", false, sales}, {"Empty", true, {}}}};
  for (const std::vector<group_values>& groups : rows) {
    SCOPED_TRACE(groups.size());
    VaulderExportShareGroups collection;
    std::vector<bytes> golden;
    for (const group_values& g : groups) {
      collection.AddShareGroup(*MakeGroup(g.name, g.is_public, g.members));
      golden.push_back(GroupMembers(g.name, g.is_public, g.members));
    }
    ASSERT_TRUE(collection.StoreToFile(kGroupsFile, files_));
    const bytes stored = files_.Contents(kGroupsFile);
    EXPECT_EQ(stored, GroupsFile(golden));
    EXPECT_EQ(bytes(stored.begin() + 5, stored.begin() + 8), (bytes{0x9A, 0x80, 0x04}));
    // Read with the test's own reader and not with LoadFromFile, whose filter would drop these
    // names, as no user list stands behind them.
    EXPECT_EQ(ReadGroupsFile(stored), groups);
  }
}

// The share-group filter: only enabled users of this office with a usable key and the
// rights of a named level stay; the others are logged; the group stays, empty or not.
TEST_F(ExportFilesTest, ImportedGroupsKeepOnlyMembersThisOfficeCanShareWith) {
  // One day before the running clock. A fixed creation time would sooner or later pass the
  // 12-month limit and get ann dropped too.
  const int64_t fresh = static_cast<int64_t>(std::time(nullptr)) - 86400;
  auto keyed = [&](const std::string& name, int64_t created) {
    return vaulder::user_test::user_with_key_sets(name, 1000, {{name, 1, 0, {1}, {2}, created}});
  };
  vaulder_user_info users;
  users.add(keyed("ann", fresh));
  users.add(keyed("bob", fresh));
  users.add(keyed("cat", fresh));
  // The key of cat stays fresh, so being disabled is the only ground for dropping this member.
  users.lookup("cat", true)->set_enabled(false);
  users.add(vaulder::user_test::user_with_key_sets("dan", 1000, {}));  // no key
  users.add(keyed("eve", 1700000000));                                 // expired under 12
  {
    // A null key: the key set's second member, "signing key lost", set.
    vaulder::user_test::key_set_fields f{"fay", 1, 0, {1}, {2}, fresh};
    bytes members = vaulder::user_test::key_set_members(f);
    // The creation time in these bytes is fresh, so expiry cannot be what drops fay.
    members[1] = 1;
    users.add(vaulder::crypto_objects_test::read_object<vaulder_user>(
        vaulder::crypto_objects_test::object_envelope(
            2, vaulder::user_test::user_members(
                   "fay", "Office", 1000, 0,
                   vaulder::crypto_objects_test::concat({{1}, {0}, {0x19, 0x02}, members})))));
  }
  // Every name but ann breaks a rule. Keys are checked before rights, so the wide word 0xFFF does
  // not keep fay, while bob has a good key and fails only because 0x3 is no named level.
  const share_map offered{{"ann", 0x1F3}, {"bob", 0x3},   {"cat", 1}, {"dan", 1},
                          {"eve", 1},     {"fay", 0xFFF}, {"zed", 1}};
  // The second group has only zed, who is not in the user list, so it must come out empty and
  // still be there.
  files_.SetContents(kGroupsFile, GroupsFile({GroupMembers("Team", true, offered),
                                              GroupMembers("Gone", false, {{"zed", 1}})}));
  log_capture log;
  std::unique_ptr<VaulderExportShareGroups> loaded;
  ASSERT_TRUE(VaulderExportShareGroups::LoadFromFile(users, 12, kGroupsFile, loaded, files_));
  ASSERT_EQ(loaded->GetCount(), 2);
  share_map kept;
  for (const auto& entry : loaded->Get(0).share_list.get_entries()) {
    kept[entry->get_user_name()] = entry->get_permissions();
  }
  EXPECT_EQ(kept, (share_map{{"ann", 0x1F3}})) << "the word unchanged";
  EXPECT_EQ(loaded->Get(1).share_list.get_share_count(), 0);
  EXPECT_EQ(loaded->Get(1).name, "Gone");
  // The logged lines go on with the group, as in: left out of "Team". These texts match only the
  // part up to the reason.
  for (const char* line :
       {"bob with rights of no level", "cat disabled", "dan without a usable key",
        "eve without a usable key", "fay without a usable key", "zed not a user of this office"}) {
    EXPECT_TRUE(
        log_capture::contains(std::string("VaulderExportShareGroups::LoadFromFile: ") + line))
        << line << "\n"
        << log_capture::all();
  }
  // Without an expiry limit eve's key is usable.
  ASSERT_TRUE(VaulderExportShareGroups::LoadFromFile(users, -1, kGroupsFile, loaded, files_));
  // The file and the users are the same as in the first load, where eve was dropped, so the limit
  // alone makes the difference.
  EXPECT_TRUE(loaded->Get(0).share_list.is_shared_with("eve"));
}

TEST_F(ExportFilesTest, FilesTheLoadersRefuse) {
  const bytes users = UsersFile({kAnn});
  const bytes groups = GroupsFile({GroupMembers("Team", true, {{"ann", 1}})});
  // Flips the lowest bit of one byte and leaves the stored checksum as it was. Offsets 9 and 12
  // lie behind the five envelope bytes, so adler32 no longer matches.
  auto changed = [](bytes b, size_t at) {
    b[at] ^= 0x01;
    return b;
  };
  // The array is empty and the envelope correct, so the collection's class version is the only
  // thing left to refuse.
  auto version_of = [](uint32_t tag, uint32_t element_tag, uint32_t version) {
    return testing::envelope(composer().header(tag, version).objects(element_tag, 2, {}).get());
  };
  // Takes the entries in the order given. GroupMembers cannot serve here, because its map would
  // sort the names and merge a repeated one. The checksum is computed over the finished bytes, so
  // a refusal must come from the share list itself.
  auto group_list = [](const std::vector<bytes>& entries, uint32_t list_version = 2) {
    return GroupsFile({composer()
                           .text("Team")
                           .boolean(true)
                           .header(6, list_version)
                           .varint(0)
                           .objects(5, 2, entries)
                           .get()});
  };
  auto entry = [](const std::string& name, uint32_t permissions) {
    return composer().text(name).varint(permissions).get();
  };
  // The count is 2, then comes the list naming position 1 as null, then the element class and the
  // members of the one user that is present.
  const bytes with_null = testing::envelope(composer()
                                                .header(0x10018, 2)
                                                .varint(2)
                                                .int32s({1})
                                                .header(0x10017, 2)
                                                .raw(UserMembers(kAnn))
                                                .get());
  // The flag users_loader picks which of the two loaders gets the bytes.
  struct Row {
    const char* name;
    bool users_loader;
    bytes file;
  };
  // The rows called "the other file" hold well-formed files given to the wrong loader, so there
  // the collection's class tag has to cause the refusal.
  const std::vector<Row> rows = {
      {"empty file", true, {}},
      {"empty file", false, {}},
      {"a changed byte", true, changed(users, 9)},
      {"a changed byte", false, changed(groups, 12)},
      {"the other file", true, groups},
      {"the other file", false, users},
      {"version 1", true, version_of(0x10018, 0x10017, 1)},
      {"version 3", true, version_of(0x10018, 0x10017, 3)},
      {"version 1", false, version_of(0x1001A, 0x10019, 1)},
      {"version 3", false, version_of(0x1001A, 0x10019, 3)},
      {"a null position", true, with_null},
      {"names out of order", false, group_list({entry("bob", 1), entry("ann", 1)})},
      {"a name twice", false, group_list({entry("ann", 1), entry("ann", 0x1F3)})},
      {"an editing mark", false, group_list({entry("ann", 1 | 0x40000000)})},
      {"a share list of version 3", false, group_list({entry("ann", 1)}, 3)},
      {"truncated", true, bytes(users.begin(), users.end() - 1)},
  };
  // May stay empty, because a refused file never gets as far as the member filter.
  vaulder_user_info office;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.users_loader ? " (users)" : " (share groups)"));
    files_.SetContents(kUsersFile, row.file);
    log_capture log;
    bool loaded = false;
    if (row.users_loader) {
      std::unique_ptr<VaulderExportUsers> out;
      loaded = VaulderExportUsers::LoadFromFile(kUsersFile, out, files_);
      EXPECT_TRUE(out == nullptr);
    } else {
      std::unique_ptr<VaulderExportShareGroups> out;
      loaded = VaulderExportShareGroups::LoadFromFile(office, -1, kUsersFile, out, files_);
      EXPECT_TRUE(out == nullptr);
    }
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log_capture::contains(
        std::string(row.users_loader ? "VaulderExportUsers" : "VaulderExportShareGroups") +
        "::LoadFromFile: invalid file format"))
        << log_capture::all();
  }
  // Share lists of version 1 and entries of version 1 are read.
  files_.SetContents(kGroupsFile, GroupsFile({GroupMembers("Team", true, {}, 1, 1)}));
  std::unique_ptr<VaulderExportShareGroups> out;
  EXPECT_TRUE(VaulderExportShareGroups::LoadFromFile(office, -1, kGroupsFile, out, files_));

  log_capture log;
  std::unique_ptr<VaulderExportUsers> missing;
  // A file that cannot be opened gives the reader's own message and not the format one, as
  // LoadCollection returns before it deserializes.
  EXPECT_FALSE(VaulderExportUsers::LoadFromFile("/export/none.dat", missing, files_));
  EXPECT_TRUE(log_capture::contains("VaulderExportUsers::LoadFromFile: open file failed"))
      << log_capture::all();
}

TEST(ExportFilesOnDiskTest, AFileOver64MiBIsRefusedUnreadAndStoredFilesAreTheOwnersOnly) {
  // This test works on the real disk: the calls below leave the file system argument at its
  // default.
  platform::testing::TempDir folder;
  const std::filesystem::path large = folder.path() / "large users.dat";
  { std::ofstream create(large); }
  // One byte over the limit, the smallest size that must be refused: 64 << 20 is 67108864, so the
  // file has 67108865 bytes.
  std::filesystem::resize_file(large, VaulderExportUsers::kMaximumFileSize + 1);  // sparse
  log_capture log;
  std::unique_ptr<VaulderExportUsers> out;
  EXPECT_FALSE(VaulderExportUsers::LoadFromFile(large, out));
  EXPECT_TRUE(log_capture::contains("VaulderExportUsers::LoadFromFile: file too large - " +
                                    std::to_string(VaulderExportUsers::kMaximumFileSize + 1) +
                                    " bytes"))
      << log_capture::all();

  const std::filesystem::path path = folder.path() / "Orrinvale users.dat";
  VaulderExportUsers users;
  users.AddUser(*MakeUser(kAnn));
  ASSERT_TRUE(users.StoreToFile(path));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask removes the file type bits from st_mode and leaves the permission bits.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_TRUE(VaulderExportUsers::LoadFromFile(path, out));
  EXPECT_EQ(out->GetCount(), 1);
}

TEST(ExportFilesStoreTest, AStoreFailingPartWayLeavesTheEarlierFile) {
  const bytes earlier = UsersFile({kBob});
  // The write breaks off before the first byte, just behind the five envelope bytes, and further
  // into the data. The file for kAnn is longer than 30 bytes, so each failure falls inside it.
  for (size_t kept : {0u, 7u, 30u}) {
    SCOPED_TRACE(kept);
    // A new file system for each row, so neither an armed failure nor a leftover file carries over
    // to the next.
    platform::testing::FakeFileSystem files;
    ASSERT_TRUE(files.CreateDirectory("/export"));
    files.SetContents(kUsersFile, earlier);
    files.FailWrite(1, kept, ENOSPC);
    VaulderExportUsers users;
    users.AddUser(*MakeUser(kAnn));
    log_capture log;
    EXPECT_FALSE(users.StoreToFile(kUsersFile, files));
    EXPECT_TRUE(log_capture::contains(
        "VaulderExportUsers::StoreToFile: write file failed - No space left on device"))
        << log_capture::all();
    // The new bytes go to the temporary file first, so the target must still hold the file with
    // kBob.
    EXPECT_EQ(files.Contents(kUsersFile), earlier);
    // The temporary file has to be gone too, or part of a user list would stay behind in the
    // folder.
    EXPECT_EQ(files.Stat(std::string(kUsersFile) + ".tmp"), platform::PathState::kMissing);
  }
  // The groups' store the same way, with no earlier file.
  platform::testing::FakeFileSystem files;
  ASSERT_TRUE(files.CreateDirectory("/export"));
  files.FailWrite(1, 3, EIO);
  VaulderExportShareGroups groups;
  groups.AddShareGroup(*MakeGroup("Team", true, {{"ann", 1}}));
  log_capture log;
  EXPECT_FALSE(groups.StoreToFile(kGroupsFile, files));
  EXPECT_TRUE(log_capture::contains("VaulderExportShareGroups::StoreToFile: write file failed"))
      << log_capture::all();
  // With no earlier file to keep, nothing may appear under the target name, where a partial file
  // could be taken for a finished export.
  EXPECT_EQ(files.Stat(kGroupsFile), platform::PathState::kMissing);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
