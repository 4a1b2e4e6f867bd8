// Creating, opening, closing and deleting local databases: the folder and its names, the
// lock against a second instance, the checks that refuse damaged or foreign files with a
// logged reason, and the global values a new database starts with.
#include <gtest/gtest.h>

#include "engine/database/testing/database_test_support.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/store/datastore_index.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace database_test;

// Opens a database of kUser on `fs` and answers the result.
open_result open_on(platform::testing::FakeFileSystem& fs, const std::string& root = kRoot,
                    const std::string& user = kUser, bool rebuild = false) {
  // The object lives only for this call. Its destructor closes the database before the caller sees
  // the result, so a later open of the same files does not meet this one's lock.
  vaulder_database database(fs);
  return database.open_database(root, 1, kOffice, user, rebuild);
}

class DatabaseOpenTest : public database_fixture {};

TEST_F(DatabaseOpenTest, ANewDatabaseStartsEmpty) {
  EXPECT_EQ(database_.fetch_username(), kUser);
  EXPECT_EQ(database_.fetch_officename(), kOffice);
  EXPECT_EQ(database_.fetch_magic_number(), 0U);
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), 0);
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(), 0);
  EXPECT_EQ(database_.fetch_last_known_object_private_data_timestamp(), 0);
  std::vector<std::string> names;
  database_.fetch_usernames(names);
  EXPECT_TRUE(names.empty());
  // Only the record file's presence is tested, without opening the store, so the answer is true
  // even while database_ holds the lock.
  EXPECT_TRUE(vaulder_database::database_exists(kRoot, kOffice, kUser, fs_));
  EXPECT_FALSE(vaulder_database::database_exists(kRoot, kOffice, "bob", fs_));
}

TEST_F(DatabaseOpenTest, ValuesSurviveCloseAndOpenWithAndWithoutTheStoredIndex) {
  write_users({});
  // The value has different bytes all through its 64 bits, so a truncated or byte-swapped round
  // trip would show.
  database_.write_magic_number(0x0123456789ABCDEFULL);
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(plain_user("bob", 7));
  users.push_back(plain_user("carol", 9));
  database_.merge_managed_users(users);
  database_.close_database();
  // The first round finds the index file that closing wrote and adopts it; the second has none and
  // builds the index from the records. Both must give the same values, such as 9 for the user
  // timestamp, the higher of 7 and 9.
  for (const bool rebuild : {false, true}) {
    // Checks the precondition of each round: the index file is there when rebuild is false and
    // gone when it is true. Without this, a round could pass by taking the other path.
    ASSERT_EQ(fs_.Contents(index_file_of(kUser)).empty(), rebuild) << "rebuild " << rebuild;
    ASSERT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, rebuild), open_result::kOpened);
    EXPECT_EQ(database_.fetch_magic_number(), 0x0123456789ABCDEFULL);
    EXPECT_EQ(database_.fetch_last_known_user_timestamp(), 9);
    std::vector<std::string> names;
    database_.fetch_usernames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"bob", "carol"}));
    // A closing without an index file follows, so that the second round rebuilds.
    if (!rebuild) {
      // Closing comes first because it writes the index file; deleting the file before it would
      // only have it written again.
      database_.close_database();
      ASSERT_TRUE(fs_.DeleteFile(index_file_of(kUser)));
    }
  }
}

TEST_F(DatabaseOpenTest, ARootWithATrailingSlashNamesTheSameFiles) {
  // The fixture's instance has to let go of the lock, or the open below would answer kLocked
  // whatever the root looks like.
  database_.close_database();
  EXPECT_EQ(open_on(fs_, std::string(kRoot) + "/"), open_result::kOpened);
  EXPECT_TRUE(vaulder_database::database_exists(std::string(kRoot) + "/", kOffice, kUser, fs_));
}

TEST_F(DatabaseOpenTest, NamesThatCannotNameAFolderAreRefused) {
  log_capture log;
  // Each name is tried as the user name in create and as the office name in open. prepare_folder
  // checks both before it sets the root or creates a folder, so a refusal leaves nothing on disk.
  for (const char* name : {"", ".", "..", "a/b", "tab\tname", "del\x7F"}) {
    vaulder_database other(fs_);
    EXPECT_EQ(other.create_database(kRoot, 1, kOffice, name), open_result::kInvalidName) << name;
    EXPECT_EQ(other.open_database(kRoot, 1, name, kUser, false), open_result::kInvalidName);
    EXPECT_FALSE(vaulder_database::database_exists(kRoot, kOffice, name, fs_));
  }
  EXPECT_TRUE(logged("invalid user or office name"));
  // Nothing was made above the root's own databases.
  EXPECT_EQ(fs_.Stat("/a"), platform::PathState::kMissing);
  EXPECT_EQ(fs_.Stat("/data/a"), platform::PathState::kMissing);
}

TEST_F(DatabaseOpenTest, ASecondInstanceIsRefusedAndTouchesNothing) {
  log_capture log;
  write_users({});
  // This file is bait: a create that cleared the folder before taking the lock would delete it,
  // although the first instance still uses it.
  put_file(fs_, folder_of(kUser) + "/datastreams/00000005.state", {1, 2, 3});
  const bytes before = fs_.Contents(record_file_of(kUser));
  vaulder_database second(fs_);
  EXPECT_EQ(second.open_database(kRoot, 1, kOffice, kUser, false), open_result::kLocked);
  // create_database asks the store for the lock before it clears the folder, and returns at
  // kLocked. Swapping those two steps would break the checks on the files below.
  EXPECT_EQ(second.create_database(kRoot, 1, kOffice, kUser), open_result::kLocked);
  EXPECT_EQ(second.get_failure_reason(), "the database is locked by another instance");
  EXPECT_EQ(fs_.Contents(record_file_of(kUser)), before);
  EXPECT_EQ(fs_.Contents(folder_of(kUser) + "/datastreams/00000005.state"), (bytes{1, 2, 3}));
  EXPECT_TRUE(database_.local_persistent_state_exists(5));
}

TEST_F(DatabaseOpenTest, CreateOverAnOldFolderStartsAfresh) {
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(plain_user("bob", 7));
  database_.merge_managed_users(users);
  database_.write_magic_number(42);
  vaulder_office_data office_data;
  // A value other than the default, so that the false expected after the new create proves that
  // the old record is gone.
  office_data.set_set(true);
  database_.begin_transaction();
  database_.write_office_data(office_data);
  database_.commit_transaction();
  database_.close_database();
  put_file(fs_, folder_of(kUser) + "/datastreams/00/00/00000001.dat", {9});
  put_file(fs_, folder_of(kUser) + "/leftover.txt", {8});

  // The same object is used again, so its caches matter as much as the files. Closing inside
  // prepare_folder drops them; otherwise bob could still be answered from user_cache_ below.
  ASSERT_EQ(database_.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
  // A directory takes two steps in the clearing, emptying it and then removing it, while
  // leftover.txt is deleted as a plain file. The two checks cover both branches.
  EXPECT_EQ(fs_.Stat(folder_of(kUser) + "/datastreams"), platform::PathState::kMissing);
  EXPECT_EQ(fs_.Stat(folder_of(kUser) + "/leftover.txt"), platform::PathState::kMissing);
  EXPECT_EQ(database_.fetch_magic_number(), 0U);
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), 0);
  EXPECT_EQ(database_.fetch_user_cached("bob"), nullptr);
  EXPECT_FALSE(database_.fetch_office_data()->is_set());
  EXPECT_FALSE(database_.fetch_share_groups()->is_set());
}

TEST_F(DatabaseOpenTest, PersistentStateSideStreamsCommitAndDelete) {
  const uint8_t chunk[] = {1, 2, 3, 4};
  EXPECT_FALSE(database_.local_persistent_state_exists(2));
  ASSERT_TRUE(database_.append_local_persistent_state_chunk(2, 0, 4, chunk));
  ASSERT_TRUE(database_.commit_local_persistent_state(2));
  EXPECT_TRUE(database_.local_persistent_state_exists(2));
  uint8_t read[4] = {};
  ASSERT_TRUE(database_.fetch_local_persistent_state_chunk(2, 0, 4, read));
  EXPECT_EQ(bytes(read, read + 4), bytes(chunk, chunk + 4));
  // A second write starts at offset 0 while the committed state still stands. It is aborted, and
  // the delete after it has to succeed and leave no state behind.
  ASSERT_TRUE(database_.append_local_persistent_state_chunk(2, 0, 4, chunk));
  ASSERT_TRUE(database_.abort_local_persistent_state(2));
  ASSERT_TRUE(database_.delete_local_persistent_state(2));
  EXPECT_FALSE(database_.local_persistent_state_exists(2));
}

// ---- Damaged and foreign files --------------------------------------------------------------

struct damage_case {
  // Becomes the suffix of the test's name through the generator at the instantiation, so it must
  // be unique and hold only characters that GoogleTest accepts there.
  const char* name;
  // Damages the closed database's files.
  void (*damage)(platform::testing::FakeFileSystem& fs);
  open_result expected;
  // A part of the expected failure reason, searched for as a substring, so paths or other details
  // around it may vary.
  const char* reason;
};

// Adds `payload` as a record of the closed store and closes it again without an index file.
void add_record(platform::testing::FakeFileSystem& fs, const bytes& payload) {
  vaulder_datastore store(fs);
  // ASSERT macros return from the function they stand in, which must return void. A failure here
  // ends this helper, not the test that called it.
  ASSERT_EQ(store.open(record_file_of(kUser), false, nullptr),
            vaulder_datastore::open_result::kOpened);
  store.begin_transaction();
  // kNoRecord asks for a new record instead of replacing one; the store puts the number it chose
  // into the variable.
  uint32_t number = vaulder_datastore::kNoRecord;
  store.write_record(&number, static_cast<uint32_t>(payload.size()), payload.data());
  bool compacted = false;
  store.commit_transaction(&compacted);
  // Without close_index no index goes with the records, so the open under test has to rebuild and
  // meets the added record there.
  store.close_handles();
}

// Reopens the store, lets `change` rework the attached database index (or replace it by
// another object) and closes the store with the result attached.
void rework_attached_index(platform::testing::FakeFileSystem& fs,
                           void (*change)(std::unique_ptr<vaulder_serialized_object>& attached,
                                          vaulder_datastore& store)) {
  vaulder_datastore store(fs);
  std::unique_ptr<vaulder_serialized_object> attached;
  ASSERT_EQ(store.open(record_file_of(kUser), true, &attached),
            vaulder_datastore::open_result::kOpened);
  // Every change starts from a real index, which is what makes the unchecked cast in as_index
  // valid.
  ASSERT_NE(dynamic_cast<vaulder_database::index*>(attached.get()), nullptr);
  // The pointer is passed by reference, so that a change can either edit the index in place or put
  // another object in its stead.
  change(attached, store);
  // close_index comes before close_handles, as in close_database, since it needs the store still
  // open. The object stays owned here and is freed on return.
  store.close_index(attached.get());
  store.close_handles();
}

vaulder_database::index& as_index(std::unique_ptr<vaulder_serialized_object>& attached) {
  return static_cast<vaulder_database::index&>(*attached);
}

// One bit of bob's record inverted in the record file.
void flip_bobs_record(platform::testing::FakeFileSystem& fs) {
  bytes file = fs.Contents(record_file_of(kUser));
  // This is the text given to plain_user for bob. Its first byte turns from 'b' (0x62) into 'c'
  // (0x63), so the record keeps its length and only its content no longer fits the envelope's
  // adler32.
  const std::string marker = "bob's record";
  auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  ASSERT_NE(at, file.end());
  *at ^= 0x01;
  put_file(fs, record_file_of(kUser), file);
}

class DatabaseDamageTest : public ::testing::TestWithParam<damage_case> {};

// The inner scope ends before the damage is done: the destructor closes the database, which writes
// the index file and releases the lock. Cases that delete that file afterwards exercise the
// rebuild, and those that keep or rework it exercise adopt_attached_index.
TEST_P(DatabaseDamageTest, OpenFailsWithALoggedReason) {
  platform::testing::FakeFileSystem fs;
  {
    vaulder_database database(fs);
    ASSERT_EQ(database.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
    std::vector<std::unique_ptr<vaulder_user>> users;
    users.push_back(plain_user("bob", 7, "bob's record"));
    users.push_back(plain_user("carol", 8));
    database.merge_managed_users(users);
  }
  GetParam().damage(fs);
  log_capture log;
  vaulder_database database(fs);
  EXPECT_EQ(database.open_database(kRoot, 1, kOffice, kUser, false), GetParam().expected);
  EXPECT_NE(database.get_failure_reason().find(GetParam().reason), std::string::npos)
      << database.get_failure_reason();
  EXPECT_TRUE(logged("vaulder_database::open_database: " + database.get_failure_reason()));
  // The index is what makes a database open. Most of these failures come after the store opened,
  // so abandon_open must have dropped whatever was loaded.
  EXPECT_FALSE(database.is_open());
}

const damage_case kDamageCases[] = {
    {"FlippedRecord",
     [](platform::testing::FakeFileSystem& fs) {
       flip_bobs_record(fs);
       ASSERT_TRUE(fs.DeleteFile(index_file_of(kUser)));  // as a crash leaves it
     },
     open_result::kDamaged, "deserialization failed"},
    // The stored index vouches for no record's bytes: the flip is found at open, not at the
    // first read.
    {"FlippedRecordWithTheIndexFile", flip_bobs_record, open_result::kDamaged,
     "deserialization failed"},
    {"AFileWhereTheDatabaseFolderGoes",
     [](platform::testing::FakeFileSystem& fs) {
       const std::string record = record_file_of(kUser);
       const std::string folder = record.substr(0, record.find_last_of('/'));
       std::vector<platform::DirectoryEntry> entries;
       // The folder has to be empty before it can be removed. Its entries are all plain files,
       // since no data stream was written and no datastreams folder exists yet.
       ASSERT_TRUE(fs.ListDirectory(folder, &entries));
       for (const platform::DirectoryEntry& entry : entries) {
         ASSERT_TRUE(fs.DeleteFile(folder + "/" + entry.name));
       }
       ASSERT_TRUE(fs.RemoveDirectory(folder));
       // prepare_folder now fails to create the folder, and its errno (EEXIST or ENOTDIR) selects
       // the "not a folder" text. The record store is not reached.
       put_file(fs, folder, bytes(16, 0x41));
     },
     open_result::kDamaged, "not a folder"},
    {"AFileWhereTheDatastreamsFolderGoes",
     [](platform::testing::FakeFileSystem& fs) {
       const std::string record = record_file_of(kUser);
       // Here the record store opens normally; the damage is found by check_folder, which runs
       // before the index is adopted or rebuilt.
       put_file(fs, record.substr(0, record.find_last_of('/')) + "/datastreams", bytes(4, 0x41));
     },
     open_result::kDamaged, "not a folder: /"},
    {"ClassThatDoesNotBelong",
     [](platform::testing::FakeFileSystem& fs) {
       // This record decodes without error, but its class is none that a database keeps. The next
       // case differs in that its class tag already fails in decoding.
       vaulder_user_key_signature signature;
       add_record(fs, crypto_objects_test::write_object(signature));
     },
     open_result::kDamaged, "invalid object type"},
    {"UnknownClassTag",
     [](platform::testing::FakeFileSystem& fs) {
       add_record(fs, crypto_objects_test::object_envelope(200, {}));
     },
     open_result::kDamaged, "deserialization failed"},
    {"TwoGlobalValuesRecords",
     [](platform::testing::FakeFileSystem& fs) {
       // Type and names match the database on purpose, so the identity check at the end of the
       // open could not object; the record is refused for being the second of its kind.
       vaulder_global_values values;
       values.database_type = 1;
       values.user_name = kUser;
       values.office_name = kOffice;
       add_record(fs, crypto_objects_test::write_object(values));
     },
     open_result::kDamaged, "unexpected global values record"},
    {"TwoShareGroupsRecords",
     [](platform::testing::FakeFileSystem& fs) {
       vaulder_share_groups groups;
       add_record(fs, crypto_objects_test::write_object(groups));
     },
     open_result::kDamaged, "unexpected share groups record"},
    {"NoOfficeDataRecord",
     [](platform::testing::FakeFileSystem& fs) {
       // The attached index serves only to find the record's number. Closing then writes an index
       // file, which has to go afterwards so that the rebuild is what notices the gap.
       rework_attached_index(fs, [](auto& attached, vaulder_datastore& store) {
         store.begin_transaction();
         store.delete_record(as_index(attached).office_data_record);
         bool compacted = false;
         store.commit_transaction(&compacted);
       });
       ASSERT_TRUE(fs.DeleteFile(index_file_of(kUser)));
     },
     open_result::kDamaged, "missing office data record"},
    {"TwoRecordsOfOneUser",
     [](platform::testing::FakeFileSystem& fs) {
       // Timestamp 3 is older than the 7 of the first record, yet the rebuild does not pick the
       // newer one: two records of one user are a conflict.
       add_record(fs, crypto_objects_test::write_object(*plain_user("bob", 3)));
     },
     open_result::kDamaged, "index conflict"},
    {"AttachedObjectIsNoIndex",
     [](platform::testing::FakeFileSystem& fs) {
       rework_attached_index(fs, [](auto& attached, vaulder_datastore&) {
         attached = std::make_unique<vaulder_global_values>();
       });
     },
     open_result::kDamaged, "the stored index is not an index"},
    {"AttachedIndexNamesAMissingRecord",
     [](platform::testing::FakeFileSystem& fs) {
       rework_attached_index(fs, [](auto& attached, vaulder_datastore&) {
         // The store holds only a handful of records (three from the create and two users), so 999
         // is a number it does not have.
         as_index(attached).update_user_activity_index("dave", 999);
       });
     },
     open_result::kDamaged, "index names a record the store lacks"},
    {"AttachedIndexNamesARecordTwice",
     [](platform::testing::FakeFileSystem& fs) {
       rework_attached_index(fs, [](auto& attached, vaulder_datastore& store) {
         vaulder_database::index& index = as_index(attached);
         // The record exists and is intact, but is now named both as bob's user record and as his
         // activity record. A record may have one place in the index only.
         index.update_user_activity_index("bob", index.find_user_record("bob"));
         static_cast<void>(store);
       });
     },
     open_result::kDamaged, "index names a record twice"},
    {"AttachedIndexFilesAUserAsAnObject",
     [](platform::testing::FakeFileSystem& fs) {
       rework_attached_index(fs, [](auto& attached, vaulder_datastore&) {
         vaulder_database::index& index = as_index(attached);
         // The same rule across kinds: carol's record keeps its user entry and gains an object
         // entry.
         index.update_object_index(1, 0, 1, true, 0, index.find_user_record("carol"));
       });
     },
     open_result::kDamaged, "index names a record twice"},
    {"AttachedIndexLeavesARecordOut",
     [](platform::testing::FakeFileSystem& fs) {
       rework_attached_index(fs, [](auto&, vaulder_datastore& store) {
         const bytes payload = crypto_objects_test::write_object(*plain_user("dave", 9));
         store.begin_transaction();
         uint32_t number = vaulder_datastore::kNoRecord;
         // Written through the store alone, so the attached index never hears of dave's record and
         // is saved without it.
         store.write_record(&number, static_cast<uint32_t>(payload.size()), payload.data());
         bool compacted = false;
         store.commit_transaction(&compacted);
       });
     },
     open_result::kDamaged, "index leaves records out"},
    {"AttachedIndexSwapsTheGlobalValuesWithAUser",
     [](platform::testing::FakeFileSystem& fs) {
       rework_attached_index(fs, [](auto& attached, vaulder_datastore&) {
         const vaulder_database::index& stored = as_index(attached);
         // Every record still named once, but the global values slot names bob's record.
         auto swapped = std::make_unique<vaulder_database::index>();
         swapped->set_database_type(1);
         // The global values slot and bob's entry trade record numbers, while carol and the other
         // two slots stay. The comparison with the store and the decoding of the records both
         // pass; only the cast to vaulder_global_values in preload_single fails.
         swapped->global_values_record = stored.find_user_record("bob");
         swapped->office_data_record = stored.office_data_record;
         swapped->share_groups_record = stored.share_groups_record;
         swapped->update_user_index("bob", stored.global_values_record);
         swapped->update_user_index("carol", stored.find_user_record("carol"));
         // Must come last: the assignment destroys the old index, to which stored still refers.
         attached = std::move(swapped);
       });
     },
     open_result::kDamaged, "preload_cache_values"},
    {"AnotherUsersFiles",
     [](platform::testing::FakeFileSystem& fs) {
       {
         vaulder_database bob(fs);
         ASSERT_EQ(bob.create_database(kRoot, 1, kOffice, "bob"), open_result::kOpened);
       }
       // Records and index are copied as a matching pair, so every structural check passes and
       // only the user name in the global values, bob, gives the files away.
       put_file(fs, record_file_of(kUser), fs.Contents(record_file_of("bob")));
       put_file(fs, index_file_of(kUser), fs.Contents(index_file_of("bob")));
     },
     open_result::kInvalidDatabase, "invalid database"},
};

INSTANTIATE_TEST_SUITE_P(Files, DatabaseDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseNamesTest, ANameThatDiffersInLetterCaseOnlyIsAnotherUser) {
  platform::testing::FakeFileSystem fs;
  {
    vaulder_database database(fs);
    ASSERT_EQ(database.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
  }
  // Only the record file is copied, so the index is rebuilt. The name inside still has kUser's
  // spelling, and the exact comparison in open_database refuses it.
  put_file(fs, record_file_of("Alice"), fs.Contents(record_file_of(kUser)));
  log_capture log;
  vaulder_database database(fs);
  EXPECT_EQ(database.open_database(kRoot, 1, kOffice, "Alice", false),
            open_result::kInvalidDatabase);
}

TEST(DatabaseDeleteTest, DeletesTheFolderOfTheNamesItWasOpenedWith) {
  platform::testing::FakeFileSystem fs;
  {
    vaulder_database bob(fs);
    ASSERT_EQ(bob.create_database(kRoot, 1, kOffice, "bob"), open_result::kOpened);
  }
  // bob's files in alice's folder: the open refuses them as foreign, and discarding the
  // database deletes alice's folder, never the folder of the names inside the files.
  put_file(fs, record_file_of(kUser), fs.Contents(record_file_of("bob")));
  put_file(fs, folder_of(kUser) + "/datastreams/00000001.state", {1});
  log_capture log;
  vaulder_database database(fs);
  // A refused open drops the index and caches but keeps the names it was given.
  // delete_database_files relies on them, and does nothing but log when there are none.
  ASSERT_EQ(database.open_database(kRoot, 1, kOffice, kUser, false), open_result::kInvalidDatabase);
  database.delete_database_files();
  EXPECT_EQ(fs.Stat(record_file_of(kUser)), platform::PathState::kMissing);
  EXPECT_EQ(fs.Stat(folder_of(kUser) + "/datastreams"), platform::PathState::kMissing);
  // The folder is emptied, not removed, and the same object can create a new database in it below.
  EXPECT_EQ(fs.Stat(folder_of(kUser)), platform::PathState::kExists);
  EXPECT_EQ(fs.Stat(record_file_of("bob")), platform::PathState::kExists);
  ASSERT_EQ(database.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
}

// No database was opened, so there is no index, and each call must end the process with its own
// function's name. A caller's mistake is treated differently from damaged files, which give an
// open_result.
TEST(DatabaseLifecycleDeathTest, OperationsOfAClosedDatabaseAreBrokenInvariants) {
  platform::testing::FakeFileSystem fs;
  vaulder_database database(fs);
  EXPECT_VAULDER_FATAL(database.fetch_last_known_user_timestamp(),
                       "vaulder_database::fetch_last_known_user_timestamp");
  EXPECT_VAULDER_FATAL(database.fetch_user_cached("bob"), "vaulder_database::fetch_user_cached");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
