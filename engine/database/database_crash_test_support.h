// The workload the database's crash tests interrupt (a power cut on the fault-injecting file
// system, or kill -9 of a child on real files) and the check that follows every reopen: every
// byte a record counts as held reads back as it was stored, and every stored object passes
// its checks.
//
// The server's history is made once: an object (kCrashObject) whose three versions bob
// uploaded (440 bytes), and a creation that the workload merges again under new ids.
#ifndef ENGINE_DATABASE_DATABASE_CRASH_TEST_SUPPORT_H
#define ENGINE_DATABASE_DATABASE_CRASH_TEST_SUPPORT_H

#include <functional>
#include <memory>
#include <vector>

#include "engine/database/database_objects_test_support.h"

namespace vaulder {

namespace database_test {

inline constexpr uint64_t kCrashObject = 5;
inline constexpr uint64_t kFirstMergedObject = 1000;

// The byte stored at position `at` of kCrashObject's data file.
inline uint8_t crash_pattern(uint64_t at) { return static_cast<uint8_t>(at * 13 + 1); }

struct crash_history {
  std::vector<std::unique_ptr<vaulder_object>> versions;  // creation, then bob's uploads
  std::unique_ptr<vaulder_object> creation;               // merged again under new ids

  // Made at first use; the fixture office's manager must be the one the databases use.
  static const crash_history& get() {
    static const crash_history* history = [] {
      auto* made = new crash_history;
      records_testing::fast_hashing fast;
      shared_objects world;
      vaulder_crypto_manager& m = world.manager();
      made->versions.push_back(world.create("alice", office_list()));
      made->versions.push_back(world.act("bob", [&m](vaulder_object& o, vaulder_user& u) {
        o.action_lock(m, u);
        uint32_t first = 0;
        records_testing::add_version(m, o, u, 0, 3, 100, &first);
        uint32_t second = 0;
        records_testing::add_version(m, o, u, first, 2, 50, &second);
        uint32_t third = 0;
        records_testing::add_version(m, o, u, second, 1, 40, &third);
        o.action_unlock(m, u, false);
      }));
      for (auto& change : made->versions) change->set_object_id(kCrashObject);
      shared_objects other;
      made->creation = other.create("alice", office_list());
      made->creation->set_timestamp(6000);  // after the versions, in the server's order
      return made;
    }();
    return *history;
  }
};

inline vaulder_database::merge_callbacks crash_callbacks(vaulder_crypto_manager& manager) {
  vaulder_database::merge_callbacks c;
  c.builder = records_testing::kBuilder;
  c.header_class_tag = &records_testing::buffer_class;
  c.unique_id = [&manager](const vaulder_serialized_object&, uint32_t,
                           vaulder_object_unique_id& out) { out.make(manager, 0, {"object"}); };
  return c;
}

// Creates the database of alice in `root` with the office's users.
inline void prepare_crash_database(vaulder_database& database, vaulder_crypto_manager& manager,
                                   const std::string& root = kRoot) {
  records_testing::fixture_office& office = records_testing::fixture_office::at_level(0);
  EXPECT_EQ(database.create_database(root, 1, kOffice, kUser),
            vaulder_database::open_result::kOpened);
  std::vector<std::unique_ptr<vaulder_user>> users;
  for (const auto& user : office.users()) users.push_back(user->clone());
  database.merge_managed_users(users);
  database.set_current_local_user(kUser, manager, office.passphrase(kUser));
}

// Merges kCrashObject (when not stored), then for each round: drops its local bytes and
// downloads them again in batches of `budget` bytes, then merges `merged_per_round` objects
// under ids from kFirstMergedObject on. `ack` hears each committed step's number.
inline void run_crash_workload(vaulder_database& database, vaulder_crypto_manager& manager,
                               int rounds, int32_t budget, int merged_per_round,
                               const std::function<void(int)>& ack) {
  const crash_history& history = crash_history::get();
  const vaulder_database::merge_callbacks callbacks = crash_callbacks(manager);
  if (!database.fetch_object_cached(kCrashObject)) {
    std::vector<std::unique_ptr<vaulder_object>> items;
    for (const auto& change : history.versions) items.push_back(change->clone());
    if (!database.merge_local_objects(nullptr, manager, -1, false, 0, items, nullptr, 0,
                                      callbacks)) {
      ADD_FAILURE() << "the history was refused";
    }
  }
  int step = 0;
  std::vector<int64_t> stored;
  database.fetch_object_ids(1, stored);
  uint64_t next_id = kFirstMergedObject + stored.size() - 1;
  for (int round = 0; round < rounds; ++round) {
    if (!database.desynchronize_object_versions(kCrashObject)) return;
    ack(++step);
    std::map<uint32_t, uint64_t> at;
    for (const auto& v : database.fetch_object_cached(kCrashObject)->get_versions()) {
      at[v->get_version_id()] = static_cast<uint64_t>(v->get_offset());
    }
    for (int batch = 0; batch < 1000; ++batch) {
      std::vector<uint32_t> ids;
      std::vector<uint64_t> offsets;
      std::vector<uint32_t> amounts;
      bool all = false;
      if (!database.get_unsynchronized_versions(kCrashObject, budget, ids, offsets, amounts,
                                                &all) ||
          all) {
        break;
      }
      ClearBuffer chunks;
      for (size_t i = 0; i < ids.size(); ++i) {
        for (uint64_t k = 0; k < amounts[i]; ++k) {
          const uint8_t byte = crash_pattern(at.at(ids[i]) + offsets[i] + k);
          chunks.Append(&byte, 1);
        }
      }
      double progress = 0;
      if (!database.store_local_object_version_download_chunks(kCrashObject, ids, offsets, amounts,
                                                               chunks, &progress)) {
        return;
      }
      ack(++step);
    }
    std::vector<std::unique_ptr<vaulder_object>> items;
    for (int i = 0; i < merged_per_round; ++i) {
      items.push_back(history.creation->clone());
      items.back()->set_object_id(next_id++);
    }
    if (!database.merge_local_objects(nullptr, manager, -1, false, 0, items, nullptr, 0,
                                      callbacks)) {
      ADD_FAILURE() << "the round was refused";
    }
    ack(++step);
  }
}

// Every byte the records count as held reads back as stored, and every stored object passes
// its signature checks. Answers the number of held bytes of kCrashObject.
inline uint64_t check_held_bytes(vaulder_database& database, vaulder_crypto_manager& manager) {
  uint64_t held = 0;
  const vaulder_record_pointer<vaulder_object> object = database.fetch_object_cached(kCrashObject);
  if (object) {
    for (const auto& v : object->get_versions()) {
      const auto size = static_cast<uint32_t>(v->get_synchronized_size());
      if (size == 0) continue;
      std::vector<uint8_t> read(size);
      EXPECT_TRUE(database.get_local_object_version_chunk(kCrashObject, v->get_version_id(), 0,
                                                          size, read.data()))
          << "version " << v->get_version_id();
      for (uint32_t k = 0; k < size; ++k) {
        if (read[k] != crash_pattern(static_cast<uint64_t>(v->get_offset()) + k)) {
          ADD_FAILURE() << "version " << v->get_version_id() << " byte " << k;
          break;
        }
      }
      held += size;
    }
  }
  std::vector<int64_t> ids;
  database.fetch_object_ids(1, ids);
  for (const int64_t id : ids) {
    EXPECT_TRUE(database.check_local_object_signatures(manager, -1, static_cast<uint64_t>(id)))
        << id;
  }
  return held;
}

}  // namespace database_test

}  // namespace vaulder

#endif  // ENGINE_DATABASE_DATABASE_CRASH_TEST_SUPPORT_H
