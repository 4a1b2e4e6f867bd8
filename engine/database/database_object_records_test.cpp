// The records the local database keeps about objects and the user interface's state, on the
// fixture office with alice logged in: object private data and cached reconstructed versions
// through their caches and the index, persistent states inline and with a side stream, and the
// office data and share groups held in memory, each read back after a reopen that rebuilds
// the index from the records.
#include <gtest/gtest.h>

#include "engine/database/database_index.h"
#include "engine/database/testing/database_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace database_test;
using records_testing::fixture_office;

// Writes records through the database, closes it, opens it again and compares what comes back, so
// that neither caches nor the old index can stand in for the stored data. The fixture creates a
// database on a fake file system, merges the office's users into it and logs alice in. Content
// sealed with her keys can be read only after a login, so tests that open such content log in
// again after a reopen, while the others do without.
constexpr vaulder_object_builder kBuilder = &vaulder_engine_serializer::object_builder;

class DatabaseObjectRecordsTest : public ::testing::Test {
 protected:
  DatabaseObjectRecordsTest() : database_(fs_) {
    // An EXPECT, because gtest's ASSERT macros cannot be used in a constructor.
    EXPECT_EQ(database_.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
    std::vector<std::unique_ptr<vaulder_user>> users;
    // Cloned because the merge takes a list of owned users, while the office keeps its own for
    // other tests.
    for (const auto& user : office_.users()) users.push_back(user->clone());
    database_.merge_managed_users(users);
    // Comes after the merge, which brings in the record of the user who logs in.
    login();
  }

  void login() { database_.set_current_local_user(kUser, manager_, office_.passphrase(kUser)); }

  // Closes and opens again with the index built from the records.
  void reopen() {
    database_.close_database();
    // A failed ASSERT here leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, true), open_result::kOpened);
  }

  std::unique_ptr<vaulder_cached_reconstructed_version> version(uint64_t object_id,
                                                                uint32_t version_number) {
    auto record = std::make_unique<vaulder_cached_reconstructed_version>();
    record->set_object_id(object_id);
    record->set_version_id(version_number);
    // The size encodes both ids, so a mix-up of records shows in the value: object 7, version 3
    // gives 7 * 100 + 3 = 703.
    record->set_size(static_cast<int64_t>(object_id * 100 + version_number));
    return record;
  }

  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  // Declared before `database_`, which is built on it, so it is constructed first and destroyed
  // last.
  platform::testing::FakeFileSystem fs_;
  vaulder_database database_;
};

TEST_F(DatabaseObjectRecordsTest, PrivateDataIsServedFromItsCacheUntilCommittedAndOpensAfter) {
  ClearBuffer options("column widths of object 77");
  vaulder_object_private_data record;
  record.set_username(kUser);
  record.set_object_id(77);
  record.set_timestamp(5);
  // Seals the content for the logged-in user, so it needs the login made by the fixture.
  record.set_private_data(&options, manager_, database_.fetch_current_local_user());

  database_.begin_transaction();
  database_.write_object_private_data(record);
  // The store refuses to read uncommitted records: both fetches are the cached copy.
  const auto first = database_.fetch_object_private_data_cached(kUser, 77);
  const auto second = database_.fetch_object_private_data_cached(kUser, 77);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->get_reference_count(), 3);  // the cache, `first` and `second`
  database_.commit_transaction();
  // User name and object id together form the key: the right object under another user misses, and
  // so does the right user with another object.
  EXPECT_FALSE(database_.fetch_object_private_data_cached("bob", 77));
  EXPECT_FALSE(database_.fetch_object_private_data_cached(kUser, 78));

  reopen();
  // The private data is sealed for alice, so the reopened database needs her login before it can
  // open it.
  login();
  std::unique_ptr<vaulder_serialized_object> read;
  ASSERT_TRUE(database_.get_current_user_object_private_data(manager_, 77, kBuilder,
                                                             ClearBuffer::kClassTag, read));
  EXPECT_TRUE(*static_cast<ClearBuffer*>(read.get()) == options);
  EXPECT_FALSE(database_.get_current_user_object_private_data(manager_, 78, kBuilder,
                                                              ClearBuffer::kClassTag, read));
}

TEST_F(DatabaseObjectRecordsTest, CachedVersionsAreRemovedAroundTheKeptOne) {
  database_.begin_transaction();
  // Written out of order, 3, 1, 2, so that the ascending list of removed versions expected below
  // cannot come from the order of writing.
  for (const auto& [object_id, number] :
       std::vector<std::pair<uint64_t, uint32_t>>{{7, 3}, {7, 1}, {7, 2}, {8, 1}}) {
    database_.write_cached_reconstructed_version(*version(object_id, number));
  }
  database_.commit_transaction();
  reopen();
  EXPECT_EQ(database_.fetch_cached_reconstructed_version_cached(7, 3)->get_size(), 703);

  database_.begin_transaction();
  std::vector<uint32_t> removed;
  // Keeps version 2 of object 7 and reports the others it removed, 1 and 3. Object 8 is not
  // touched by this call, so its version is removed separately.
  database_.remove_cached_reconstructed_versions(7, 2, removed);
  EXPECT_EQ(removed, (std::vector<uint32_t>{1, 3}));
  database_.remove_cached_reconstructed_version(8, 1);
  database_.remove_cached_reconstructed_version(8, 9);  // absent: ignored
  database_.commit_transaction();
  // The removed record left the cache with its store record.
  for (size_t i = 0; i < database_.get_cached_version_cache().size(); ++i) {
    EXPECT_EQ(database_.get_cached_version_cache().at(i)->get_object_id(), 7U);
    EXPECT_EQ(database_.get_cached_version_cache().at(i)->get_version_id(), 2U);
  }

  // Building the index from the records again shows that the records themselves are gone, not just
  // their index entries.
  reopen();
  EXPECT_FALSE(database_.fetch_cached_reconstructed_version_cached(7, 1));
  EXPECT_FALSE(database_.fetch_cached_reconstructed_version_cached(7, 3));
  EXPECT_FALSE(database_.fetch_cached_reconstructed_version_cached(8, 1));
  EXPECT_EQ(database_.fetch_cached_reconstructed_version_cached(7, 2)->get_size(), 702);
}

TEST_F(DatabaseObjectRecordsTest, PersistentStatesInlineAndWithASideStream) {
  ClearBuffer documents("documents area: open folders");
  ClearBuffer messages("messages area: sort order");
  vaulder_user& alice = database_.fetch_current_local_user();
  vaulder_user::symmetric_reference stream_key;
  // Made under alice's local database key, which is why the state can be read back only after she
  // logs in again.
  manager_.make_symmetric_key(alice.get_local_database_symmetric_key(manager_), stream_key);
  database_.set_local_persistent_state_inline(manager_, 1, &documents);
  const uint8_t pending[4] = {1, 2, 3, 4};
  // The chunk for state 2 is stored first; the call that sets the state then takes it over as the
  // side stream.
  ASSERT_TRUE(database_.append_local_persistent_state_chunk(2, 0, 4, pending));
  bool moved = false;
  ASSERT_TRUE(database_.set_local_persistent_state(ClearBuffer("last chunk"), manager_, 2,
                                                   &messages, stream_key,
                                                   ClearBuffer("0123456789abcdef"), 4096, &moved));
  EXPECT_TRUE(moved);
  reopen();
  login();

  std::unique_ptr<vaulder_serialized_object> state;
  // The outputs start with stale contents, so the checks for state 1 prove that reading an inline
  // state clears them.
  ClearBuffer metadata("stale");
  ClearBuffer iv("stale");
  vaulder_user::symmetric_reference key = stream_key;
  int64_t size = 0;
  // State 3 was never written, and reading it gives a plain false.
  EXPECT_FALSE(database_.get_local_persistent_state(manager_, 3, kBuilder, ClearBuffer::kClassTag,
                                                    state, metadata, key, iv, &size));
  ASSERT_TRUE(database_.get_local_persistent_state(manager_, 1, kBuilder, ClearBuffer::kClassTag,
                                                   state, metadata, key, iv, &size));
  EXPECT_TRUE(*static_cast<ClearBuffer*>(state.get()) == documents);
  // An inline state has no side stream, which is reported as size -1 with empty metadata, iv and
  // key.
  EXPECT_EQ(size, -1);
  EXPECT_EQ(metadata.GetSize(), 0U);
  EXPECT_EQ(iv.GetSize(), 0U);
  EXPECT_TRUE(key.empty());

  ASSERT_TRUE(database_.get_local_persistent_state(manager_, 2, kBuilder, ClearBuffer::kClassTag,
                                                   state, metadata, key, iv, &size));
  EXPECT_TRUE(*static_cast<ClearBuffer*>(state.get()) == messages);
  EXPECT_EQ(size, 4096);
  EXPECT_TRUE(metadata == ClearBuffer("last chunk"));
  EXPECT_TRUE(iv == ClearBuffer("0123456789abcdef"));
  // The same key: what one seals the other opens.
  ClearBuffer sealed;
  ClearBuffer opened;
  // Keys are compared by use: the buffer is sealed with the original and opened with the one read
  // back.
  manager_.encrypt_buffer_with_symmetric_key(stream_key, documents, sealed);
  manager_.decrypt_buffer_with_symmetric_key(key, sealed, opened);
  EXPECT_TRUE(opened == documents);

  EXPECT_VAULDER_FATAL(
      static_cast<void>(database_.set_local_persistent_state(
          ClearBuffer(), manager_, 4, &documents, stream_key, ClearBuffer(), -1, &moved)),
      "vaulder_database::set_local_persistent_state");
}

TEST_F(DatabaseObjectRecordsTest, OfficeDataAndShareGroupsAreHeldCopiesThatSurviveAReopen) {
  // Before anything is written the fetch still returns a record, not null; is_set tells whether it
  // has content.
  EXPECT_FALSE(database_.fetch_office_data()->is_set());
  EXPECT_FALSE(database_.fetch_share_groups()->is_set());
  vaulder_office_data office_data;
  office_data.set_set(true);
  office_data.set_security_level(1);
  office_data.set_data(ClearBuffer("office options"));
  // Signed after the fields are filled, so that the signature belongs to the contents that are
  // written. The signer is the logged-in user, as checked below.
  database_.sign_office_data(office_data, manager_);
  vaulder_share_groups groups;
  groups.set_set(true);
  database_.begin_transaction();
  database_.write_office_data(office_data);
  database_.write_share_groups(groups);
  database_.commit_transaction();
  // A copy out is the caller's: changing it leaves the held record.
  database_.fetch_office_data()->set_security_level(2);

  // Opens first with the stored index, then with a rebuilt one; both must give the same records,
  // and neither needs a login.
  for (const bool rebuild : {false, true}) {
    database_.close_database();
    ASSERT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, rebuild), open_result::kOpened);
    const auto read = database_.fetch_office_data();
    EXPECT_TRUE(read->is_set());
    // Still 1: the 2 was set on a fetched copy and never written.
    EXPECT_EQ(read->get_security_level(), 1);
    EXPECT_TRUE(read->get_data() == ClearBuffer("office options"));
    EXPECT_EQ(read->get_signature().get_signer_name(), kUser);
    EXPECT_TRUE(database_.fetch_share_groups()->is_set());
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
