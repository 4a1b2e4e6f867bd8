// Shared by the local database's object tests: a database of the fixture office on the
// in-memory file system with alice as the current local user, beside a stand-in server
// (records_testing::shared_objects) whose changes the tests stamp and feed to the database.
#ifndef ENGINE_DATABASE_DATABASE_OBJECTS_TEST_SUPPORT_H
#define ENGINE_DATABASE_DATABASE_OBJECTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/database_test_support.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/records/testing/fixture_office.h"

namespace vaulder {

namespace database_test {

using records_testing::shared_objects;

// A day after the fixture's keys were made.
inline constexpr int64_t kObjectsNow = records_testing::kFixtureTime + 86400;
// alice 0xFFF, bob 0x3FF, carol 0x1.
inline vaulder_object_share_list office_list() {
  return records_testing::share_list_of({{"alice", 0xFFF}, {"bob", 0x3FF}, {"carol", 0x1}});
}

class object_database_fixture : public ::testing::Test {
 protected:
  object_database_fixture() : clock_(kObjectsNow), database_(fs_, clock_) {
    EXPECT_EQ(database_.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (const auto& user : office_.users()) users.push_back(user->clone());
    database_.merge_managed_users(users);
    database_.set_current_local_user(kUser, manager_, office_.passphrase(kUser));
  }

  // The server stamps `change` as the answer of object `id` at server time `time`: its
  // object id, timestamp and audit times.
  static void stamp(vaulder_object& change, uint64_t id, int64_t time) {
    change.set_object_id(id);
    change.set_timestamp(static_cast<uint64_t>(time));
    change.set_audit_timestamps(time);
  }

  // `actor`'s action through `world`'s server, stamped (`confirm`: with audit times, as the
  // server confirms them) and merged by every member of the stand-in; the change is returned.
  std::unique_ptr<vaulder_object> act(shared_objects& world, const std::string& actor,
                                      const std::function<void(vaulder_object&, vaulder_user&)>& f,
                                      bool confirm = true) {
    std::unique_ptr<vaulder_object> change = world.prepare(actor, f);
    if (confirm) change->set_audit_timestamps(++audit_time_);
    world.accept(actor, *change);
    return change;
  }

  // Stores alice's copy of `world`'s object as object `id`.
  void store_alice_copy(shared_objects& world, uint64_t id) {
    std::unique_ptr<vaulder_object> copy = world.stored("alice").clone();
    copy->set_object_id(id);
    database_.begin_transaction();
    database_.write_object(*copy);
    database_.commit_transaction();
  }

  // The stored object's bytes, empty when absent.
  std::vector<uint8_t> stored_bytes(uint64_t id) {
    const vaulder_record_pointer<vaulder_object> stored = database_.fetch_object_cached(id);
    if (!stored) return {};
    std::unique_ptr<vaulder_object> copy = stored->clone();
    return records_testing::bytes_of(*copy);
  }

  records_testing::fast_hashing fast_;
  records_testing::fixture_office& office_ = records_testing::fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  platform::testing::FakeFileSystem fs_;
  platform::FakeClock clock_;
  vaulder_database database_;
  int64_t audit_time_ = 7000;
};

}  // namespace database_test

}  // namespace vaulder

#endif  // ENGINE_DATABASE_DATABASE_OBJECTS_TEST_SUPPORT_H
