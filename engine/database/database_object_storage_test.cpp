// Objects as store records beside users: a thousand of each written in one transaction and
// read back while it is open, after its commit and after reopening from the stored index and
// by a rebuild; the unique-id search among objects whose unique ids share one approximation.
#include "engine/database/database_objects_test_support.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

using records_testing::object_access;

// A unique id of exactly `id_bytes`, composed in its stored form.
vaulder_object_unique_id unique_id_with(const bytes& id_bytes) {
  using namespace crypto_objects_test;
  const std::unique_ptr<vaulder_object_unique_id> read =
      read_object<vaulder_object_unique_id>(object_envelope(
          vaulder_object_unique_id::kClassTag, concat({boolean(false), clear_buffer(id_bytes)})));
  vaulder_object_unique_id out;
  read->copy_to(out);
  return out;
}

class DatabaseObjectStorageTest : public object_database_fixture {
 protected:
  DatabaseObjectStorageTest() { world_.create("alice", office_list()); }

  // Alice's copy of the shared object as object `id` with unique id `unique_id`.
  std::unique_ptr<vaulder_object> object_as(uint64_t id,
                                            const vaulder_object_unique_id& unique_id) {
    std::unique_ptr<vaulder_object> copy = world_.stored("alice").clone();
    copy->set_object_id(id);
    unique_id.copy_to(object_access::unique_id(*copy));
    return copy;
  }

  shared_objects world_;
};

TEST_F(DatabaseObjectStorageTest, AThousandUsersAndObjectsReadBackInAndAfterTheirTransaction) {
  constexpr int kCount = 1000;
  constexpr uint64_t kFirstId = 5000;
  const auto name_of = [](int i) { return "member" + std::to_string(1000 + i); };
  const auto text_of = [](int i) { return "document " + std::to_string(i); };
  std::vector<bytes> written(kCount);

  database_.begin_transaction();
  for (int i = 0; i < kCount; ++i) {
    database_.write_user(*plain_user(name_of(i), 10 + i, "d" + std::to_string(i)));
    std::unique_ptr<vaulder_object> object =
        object_as(kFirstId + i, records_testing::unique_id_of(manager_, text_of(i).c_str()));
    written[i] = records_testing::bytes_of(*object);
    database_.write_object(*object);
  }

  // Each phase reads every record: while the transaction is open most were pushed out of
  // the caches, so those reads reach the store's uncommitted records.
  const auto read_back = [&](const char* phase) {
    for (int i = 0; i < kCount; ++i) {
      const std::unique_ptr<vaulder_user> user = database_.fetch_user_cached(name_of(i));
      ASSERT_NE(user, nullptr) << phase << " user " << i;
      EXPECT_EQ(user->get_timestamp(), 10 + i) << phase;
      EXPECT_EQ(user->get_description(), "d" + std::to_string(i)) << phase;
      const uint64_t id = kFirstId + i;
      EXPECT_EQ(stored_bytes(id), written[i]) << phase << " object " << i;
      uint64_t found = 0;
      EXPECT_TRUE(database_.find_object_by_unique_id(
          records_testing::unique_id_of(manager_, text_of(i).c_str()), &found))
          << phase << " object " << i;
      EXPECT_EQ(found, id) << phase;
    }
    std::vector<int64_t> ids;
    database_.fetch_object_ids(1, ids);
    ASSERT_EQ(ids.size(), static_cast<size_t>(kCount)) << phase;
    EXPECT_EQ(ids.front(), static_cast<int64_t>(kFirstId)) << phase;
    EXPECT_EQ(ids.back(), static_cast<int64_t>(kFirstId + kCount - 1)) << phase;
  };

  read_back("in the transaction");
  database_.commit_transaction();
  read_back("committed");
  reopen();
  read_back("reopened from the index");
  database_.close_database();
  ASSERT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, true), open_result::kOpened);
  read_back("reopened by a rebuild");
}

TEST_F(DatabaseObjectStorageTest, UniqueIdsSharingAnApproximationAreToldApartByTheirBytes) {
  // Every id below has the approximation 3 (the XOR of its little-endian words) but the last.
  struct row {
    const char* what;
    bytes id;
    uint64_t stored_as;  // 0: not stored
  };
  const std::vector<row> rows = {
      {"one word", {3, 0, 0, 0}, 11},
      {"two words", {1, 0, 0, 0, 2, 0, 0, 0}, 12},
      {"the same words swapped", {2, 0, 0, 0, 1, 0, 0, 0}, 13},
      {"three words", {7, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}, 14},
      {"missing, same approximation", {0, 0, 0, 0, 3, 0, 0, 0}, 0},
      {"missing, a prefix of a stored id", {1, 0, 0, 0}, 0},
      {"missing, another approximation", {4, 0, 0, 0}, 0},
  };
  database_.begin_transaction();
  for (const row& r : rows) {
    if (r.stored_as != 0) database_.write_object(*object_as(r.stored_as, unique_id_with(r.id)));
  }
  database_.commit_transaction();

  const auto expect_rows = [&](const char* phase, uint64_t removed) {
    for (const row& r : rows) {
      const uint64_t expected = r.stored_as == removed ? 0 : r.stored_as;
      uint64_t found = 99;
      EXPECT_EQ(database_.find_object_by_unique_id(unique_id_with(r.id), &found), expected != 0)
          << phase << ": " << r.what;
      EXPECT_EQ(found, expected) << phase << ": " << r.what;
    }
  };
  expect_rows("written", 0);
  database_.close_database();
  ASSERT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, true), open_result::kOpened);
  expect_rows("rebuilt", 0);
  // Removing one leaves the others of its approximation to be found.
  database_.begin_transaction();
  database_.remove_object(12);
  database_.commit_transaction();
  expect_rows("after a removal", 12);
  reopen();
  expect_rows("reopened after a removal", 12);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
