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

#include "engine/database/testing/database_test_support.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/store/datastream_files.h"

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
  object_database_fixture() : clock_(kObjectsNow), database_(fs_, clock_) { prepare(database_); }

  // Creates `database` with the office's users, alice current.
  void prepare(vaulder_database& database) {
    EXPECT_EQ(database.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (const auto& user : office_.users()) users.push_back(user->clone());
    database.merge_managed_users(users);
    database.set_current_local_user(kUser, manager_, office_.passphrase(kUser));
  }

  // Closes and opens the database again, alice current.
  void reopen() {
    database_.close_database();
    ASSERT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
    database_.set_current_local_user(kUser, manager_, office_.passphrase(kUser));
  }

  // The path of object `id`'s data file.
  std::string data_file_of(uint64_t id) {
    std::filesystem::path path;
    EXPECT_TRUE(
        datastream_files(folder_of(kUser), fs_).make_version_datastream_file_path(id, &path));
    return path.string();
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

  // The user interface's part of a merge: headers are ClearBuffers; the header "header of the
  // object" has the unique id of "object", any other header none that matches.
  vaulder_database::merge_callbacks callbacks() {
    vaulder_database::merge_callbacks c;
    c.builder = records_testing::kBuilder;
    c.header_class_tag = &records_testing::buffer_class;
    c.unique_id = [this](const vaulder_serialized_object& header, uint32_t,
                         vaulder_object_unique_id& out) {
      const bool known = static_cast<const ClearBuffer&>(header) == ClearBuffer(kHeader);
      out.make(manager_, 0, {known ? "object" : "another object"});
    };
    return c;
  }

  // A copy of the server's `change` as the answer about object `id`.
  static std::unique_ptr<vaulder_object> item(const vaulder_object& change, uint64_t id) {
    std::unique_ptr<vaulder_object> copy = change.clone();
    copy->set_object_id(id);
    return copy;
  }

  // Merges `items` as one answer without deletions or private data; false when the answer
  // was refused.
  bool merge(const std::vector<std::unique_ptr<vaulder_object>>& items,
             const vaulder_database::merge_callbacks* with = nullptr) {
    return database_.merge_local_objects(nullptr, manager_, -1, false, 0, items, nullptr, 0,
                                         with == nullptr ? callbacks() : *with);
  }

  static constexpr char kHeader[] = "header of the object";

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
  // Lines the refused answers log, for `logged`.
  log_capture log_capture_;
  platform::testing::FakeFileSystem fs_;
  platform::FakeClock clock_;
  vaulder_database database_;
  int64_t audit_time_ = 7000;
};

}  // namespace database_test

}  // namespace vaulder

#endif  // ENGINE_DATABASE_DATABASE_OBJECTS_TEST_SUPPORT_H
