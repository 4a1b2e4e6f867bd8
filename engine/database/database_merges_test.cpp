// Merging server data: the answer's edge cases, refusals of objects that fail their checks,
// checks made beside the merge and a walk undone after a failed one, a cancel, a large answer,
// and a history merged in random batches.
#include <random>

#include "engine/database/database_objects_test_support.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

using records_testing::object_access;
using items_t = std::vector<std::unique_ptr<vaulder_object>>;
constexpr uint64_t kId = 10;

class DatabaseMergesTest : public object_database_fixture {
 protected:
  // Merges `world_`'s creation as object kId.
  void merge_creation() {
    items_t items;
    items.push_back(item(*created_, kId));
    merge(items);
  }

  std::unique_ptr<vaulder_object> world_act(
      const std::string& actor, const std::function<void(vaulder_object&, vaulder_user&)>& f) {
    return world_.act(actor, f);
  }

  // alice's private data of `id`, stamped by the server at `timestamp`.
  std::unique_ptr<vaulder_object_private_data> private_data(uint64_t id, uint64_t timestamp) {
    ClearBuffer notes("notes");
    std::unique_ptr<vaulder_object_private_data> record;
    database_.make_object_private_data(record, id, manager_, &notes);
    record->set_timestamp(timestamp);
    return record;
  }

  shared_objects world_;
  std::unique_ptr<vaulder_object> created_ = world_.create("alice", office_list());
};

TEST_F(DatabaseMergesTest, AnswerEdgeCases) {
  const auto lock = [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); };
  const auto unlock = [this](vaulder_object& o, vaulder_user& u) {
    o.action_unlock(manager_, u, false);
  };

  // A new object is merged into an empty one although none is stored.
  merge_creation();
  ASSERT_FALSE(stored_bytes(kId).empty());
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(), 5001);

  // An item as old as the last known timestamp is accepted.
  std::unique_ptr<vaulder_object> locked = world_act("alice", lock);
  std::unique_ptr<vaulder_object> same_time = item(*locked, kId);
  same_time->set_timestamp(5001);
  items_t items;
  items.push_back(std::move(same_time));
  merge(items);
  std::vector<int32_t> numbers;
  database_.get_object_audit_timestamps({kId, kId + 1}, numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{2, 0}));

  // A change that takes alice off the share list deletes the object, its private data and
  // its data file, and raises the last known timestamp to the item's.
  ASSERT_TRUE(database_.merge_local_object_private_data([&] {
    std::vector<std::unique_ptr<vaulder_object_private_data>> records;
    records.push_back(private_data(kId, 6000));
    return records;
  }()));
  EXPECT_EQ(database_.fetch_last_known_object_private_data_timestamp(), 6000);
  put_file(fs_, data_file_of(kId), {1, 2, 3});
  world_act("alice", unlock);
  std::unique_ptr<vaulder_object> left = world_act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_unshare(manager_, u); });
  items.clear();
  items.push_back(item(*left, kId));
  merge(items);
  EXPECT_TRUE(stored_bytes(kId).empty());
  EXPECT_FALSE(database_.fetch_object_private_data_cached("alice", kId));
  EXPECT_EQ(fs_.Stat(data_file_of(kId)), platform::PathState::kMissing);
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(),
            static_cast<int64_t>(left->get_timestamp()));

  // A later change of the deleted object is skipped, and its private data is not written.
  shared_objects second;
  std::unique_ptr<vaulder_object> second_created = second.create("alice", office_list());
  std::unique_ptr<vaulder_object> second_locked = second.act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  items.clear();
  items.push_back(item(*second_created, kId + 1));
  items.back()->set_timestamp(left->get_timestamp());
  merge(items);
  database_.delete_local_objects({kId + 1}, false, 0);
  items.clear();
  items.push_back(item(*second_locked, kId + 1));
  second_locked->set_timestamp(left->get_timestamp());
  items.back()->set_timestamp(left->get_timestamp());
  std::vector<std::unique_ptr<vaulder_object_private_data>> records;
  records.push_back(private_data(kId + 1, 7000));
  ASSERT_TRUE(database_.merge_local_objects(nullptr, manager_, -1, false, 0, items, &records, 0,
                                            callbacks()));
  EXPECT_TRUE(stored_bytes(kId + 1).empty());
  EXPECT_FALSE(database_.fetch_object_private_data_cached("alice", kId + 1));
  EXPECT_EQ(database_.fetch_last_known_object_private_data_timestamp(), 6000);
}

// What the server sends is not this client's invariant: an answer that breaks the protocol is
// refused whole, logged, and leaves the database as it was, the good items before the bad one
// included.
TEST_F(DatabaseMergesTest, AnswersThatBreakTheProtocolAreRefusedWhole) {
  merge_creation();
  std::unique_ptr<vaulder_object> locked = world_act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  const std::vector<uint8_t> before = stored_bytes(kId);
  const int64_t last = database_.fetch_last_known_object_timestamp();
  items_t older;
  older.push_back(item(*locked, kId));
  older.back()->set_timestamp(5000);
  EXPECT_FALSE(merge(older));
  EXPECT_TRUE(logged("merge_local_objects: answer refused: invalid timestamp of object 10"));
  items_t unknown;
  unknown.push_back(item(*locked, kId));
  unknown.push_back(item(*locked, kId + 5));
  EXPECT_FALSE(merge(unknown));
  EXPECT_TRUE(logged("answer refused: missing object of object 15"));
  EXPECT_EQ(stored_bytes(kId), before);
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(), last);

  const auto one = [](std::unique_ptr<vaulder_object_private_data> record) {
    std::vector<std::unique_ptr<vaulder_object_private_data>> records;
    records.push_back(std::move(record));
    return records;
  };
  const int64_t last_private = database_.fetch_last_known_object_private_data_timestamp();
  EXPECT_FALSE(database_.merge_local_object_private_data(one(private_data(kId, 0))));
  EXPECT_TRUE(logged("merge_local_object_private_data: answer refused: invalid timestamp"));
  EXPECT_FALSE(database_.merge_local_object_private_data(one(private_data(kId + 5, 1))));
  EXPECT_TRUE(logged("answer refused: invalid id 15"));
  std::unique_ptr<vaulder_object_private_data> bobs = private_data(kId, 1);
  bobs->set_username("bob");
  EXPECT_FALSE(database_.merge_local_object_private_data(one(std::move(bobs))));
  EXPECT_TRUE(logged("answer refused: invalid username"));
  EXPECT_FALSE(database_.fetch_object_private_data_cached("alice", kId));
  EXPECT_EQ(database_.fetch_last_known_object_private_data_timestamp(), last_private);
  EXPECT_FALSE(database_.in_transaction());
}

TEST_F(DatabaseMergesTest, BrokenInvariantsOfTheCaller) {
  std::vector<int32_t> numbers{1};
  EXPECT_VAULDER_FATAL(database_.get_object_audit_timestamps({kId}, numbers),
                       "get_object_audit_timestamps");
}

TEST_F(DatabaseMergesTest, RefusedObjectsAreSkippedAcrossSessions) {
  // A creation whose metadata was altered after signing.
  std::unique_ptr<vaulder_object> damaged = item(*created_, kId);
  object_access::encrypted_metadata(*damaged).Append(reinterpret_cast<const uint8_t*>("x"), 1);
  // A metadata change whose new header does not give the object's unique id.
  shared_objects mismatched_world;
  std::unique_ptr<vaulder_object> mismatched_creation =
      mismatched_world.create("alice", office_list());
  ClearBuffer header("another header");
  ClearBuffer metadata("other metadata");
  std::unique_ptr<vaulder_object> mismatched =
      mismatched_world.act("alice", [&](vaulder_object& o, vaulder_user& u) {
        o.action_modify_metadata(manager_, u, records_testing::unique_id_of(manager_, "object"),
                                 &header, &metadata);
      });
  std::unique_ptr<vaulder_object> later_lock = mismatched_world.act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });

  log_capture capture;
  items_t items;
  items.push_back(std::move(damaged));
  items.push_back(item(*mismatched_creation, kId + 1));
  items.push_back(item(*mismatched, kId + 1));
  merge(items);
  EXPECT_TRUE(logged("object 10 refused"));
  EXPECT_TRUE(logged("object 11 refused: invalid unique id"));
  EXPECT_TRUE(stored_bytes(kId).empty());
  // The user's private data of the refused object is skipped, its timestamp counted.
  std::vector<std::unique_ptr<vaulder_object_private_data>> notes;
  notes.push_back(private_data(kId, 8000));
  ASSERT_TRUE(database_.merge_local_object_private_data(notes));
  EXPECT_FALSE(database_.fetch_object_private_data_cached("alice", kId));
  EXPECT_EQ(database_.fetch_last_known_object_private_data_timestamp(), 8000);
  const std::vector<uint8_t> kept = stored_bytes(kId + 1);
  ASSERT_FALSE(kept.empty()) << "the creation before the refused change stays";

  // Later changes of both are skipped, after a reopen as well.
  reopen();
  std::unique_ptr<vaulder_object> later_of_damaged = world_act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  items.clear();
  items.push_back(item(*later_of_damaged, kId));
  items.push_back(item(*later_lock, kId + 1));
  merge(items);
  EXPECT_TRUE(stored_bytes(kId).empty());
  EXPECT_EQ(stored_bytes(kId + 1), kept);
}

TEST_F(DatabaseMergesTest, CancelLeavesEveryFileAsItWas) {
  merge_creation();
  put_file(fs_, data_file_of(kId), {1, 2, 3});
  std::unique_ptr<vaulder_object> locked = world_act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  std::unique_ptr<vaulder_object> left =
      world_act("alice", [this](vaulder_object& o, vaulder_user& u) {
        o.action_unlock(manager_, u, false);
        o.action_unshare(manager_, u);
      });
  shared_objects second;
  std::unique_ptr<vaulder_object> other = second.create("alice", office_list());
  const platform::testing::FileSystemImage before = fs_.CurrentImage();

  items_t items;
  items.push_back(item(*locked, kId));
  items.push_back(item(*left, kId));
  items.push_back(item(*other, kId + 1));
  std::atomic<bool> cancel{false};
  std::vector<int32_t> reports;
  vaulder_database::merge_callbacks with = callbacks();
  with.cancel = &cancel;
  with.progress = [&](int32_t thousandths, int32_t) {
    reports.push_back(thousandths);
    cancel = true;  // after the first item
  };
  merge(items, &with);
  EXPECT_EQ(reports, std::vector<int32_t>{0});
  const platform::testing::FileSystemImage after = fs_.CurrentImage();
  EXPECT_EQ(after.files, before.files);
  EXPECT_FALSE(stored_bytes(kId).empty());
  EXPECT_TRUE(stored_bytes(kId + 1).empty());
}

TEST_F(DatabaseMergesTest, TwoHundredObjectsWithTwoChangesOfOneFarApart) {
  std::unique_ptr<vaulder_object> locked = world_act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  std::unique_ptr<vaulder_object> unlocked = world_act(
      "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_unlock(manager_, u, false); });
  items_t items;
  for (uint64_t id = 1; id <= 200; ++id) {
    if (id == 60) items.push_back(item(*locked, 7));
    if (id == 190) items.push_back(item(*unlocked, 7));
    items.push_back(item(*created_, id));
  }
  std::vector<int32_t> reports;
  vaulder_database::merge_callbacks with = callbacks();
  with.progress = [&](int32_t thousandths, int32_t) { reports.push_back(thousandths); };
  merge(items, &with);
  std::vector<int64_t> ids;
  database_.fetch_object_ids(1, ids);
  EXPECT_EQ(ids.size(), 200u);
  std::vector<int32_t> numbers;
  database_.get_object_audit_timestamps({7, 8}, numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(),
            static_cast<int64_t>(unlocked->get_timestamp()));
  ASSERT_EQ(reports.size(), items.size() + 1);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(reports[i], static_cast<int32_t>(i * 1000 / items.size()));
  }
  EXPECT_EQ(reports.back(), 0);
}

// An answer's public-key checks are made together, on several threads, before its ordered
// merge: the verdicts, what is stored and what is logged are those of merging the same items
// one at a time, with a signature that fails in the middle of the page. The failing one is a
// valid signature of its signer over another object's header, so that only the signature
// check itself can refuse it.
TEST_F(DatabaseMergesTest, ChecksMadeTogetherGiveTheVerdictsOfOneAtATime) {
  std::vector<std::unique_ptr<vaulder_object>> creations;
  for (int i = 0; i < 9; ++i) {
    shared_objects world;
    creations.push_back(world.create(i % 2 == 0 ? "alice" : "bob", office_list()));
  }
  items_t page;
  for (size_t i = 0; i < creations.size(); ++i) page.push_back(item(*creations[i], 20 + i));
  object_access::header_signature(*page[4]) = object_access::header_signature(*creations[0]);

  log_capture::clear();
  ASSERT_TRUE(merge(page));
  const std::vector<std::string> together = log_capture::lines();
  EXPECT_TRUE(logged("object 24 refused"));

  platform::testing::FakeFileSystem fs;
  vaulder_database single(fs, clock_);
  prepare(single);
  log_capture::clear();
  for (const auto& one : page) {
    items_t alone;
    alone.push_back(one->clone());
    ASSERT_TRUE(single.merge_local_objects(nullptr, manager_, -1, false, 0, alone, nullptr, 0,
                                           callbacks()));
  }
  EXPECT_EQ(log_capture::lines(), together);
  for (uint64_t id = 20; id < 29; ++id) {
    const vaulder_record_pointer<vaulder_object> stored = single.fetch_object_cached(id);
    const std::vector<uint8_t> alone_bytes =
        stored ? records_testing::bytes_of(*stored->clone()) : std::vector<uint8_t>{};
    EXPECT_EQ(stored_bytes(id), alone_bytes) << id;
    EXPECT_EQ(alone_bytes.empty(), id == 24) << id;
  }
}

// The walk answered "valid" while its checks are made is undone when one is not: the refused
// object's later change in the same page is skipped as in a merge of one item at a time (not
// merged onto the object the undone walk stored), the other objects are stored, and nothing
// the undone walk logged is left in the log.
TEST_F(DatabaseMergesTest, AFailedCheckUndoesTheWalkBeforeAnythingIsKept) {
  shared_objects other;
  const std::unique_ptr<vaulder_object> second = other.create("bob", office_list());
  std::unique_ptr<vaulder_object> forged = item(*created_, kId);
  // A valid signature of its signer over another object's header: only the check refuses it.
  object_access::header_signature(*forged) = object_access::header_signature(*second);
  items_t page;
  page.push_back(std::move(forged));
  page.push_back(item(*world_act("alice", [this](vaulder_object& o,
                                                 vaulder_user& u) { o.action_lock(manager_, u); }),
                      kId));
  page.push_back(item(*second, kId + 1));
  for (size_t i = 0; i < page.size(); ++i) page[i]->set_timestamp(7000 + i);

  platform::testing::FakeFileSystem fs;
  vaulder_database single(fs, clock_);
  prepare(single);
  log_capture::clear();
  for (const auto& one : page) {
    items_t alone;
    alone.push_back(one->clone());
    ASSERT_TRUE(single.merge_local_objects(nullptr, manager_, -1, false, 0, alone, nullptr, 0,
                                           callbacks()));
  }
  const std::vector<std::string> one_at_a_time = log_capture::lines();

  log_capture::clear();
  ASSERT_TRUE(merge(page));
  EXPECT_EQ(log_capture::lines(), one_at_a_time);
  EXPECT_EQ(std::count_if(one_at_a_time.begin(), one_at_a_time.end(),
                          [](const std::string& line) {
                            return line.find("object 10 refused") != std::string::npos;
                          }),
            1);
  EXPECT_TRUE(stored_bytes(kId).empty());
  EXPECT_TRUE(database_.is_refused_object(kId));
  EXPECT_FALSE(stored_bytes(kId + 1).empty());
  EXPECT_TRUE(database_.check_local_object_signatures(manager_, -1, kId + 1));
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(), 7002);
}

TEST_F(DatabaseMergesTest, RandomBatchSplitsGiveTheSameDatabase) {
  // A history of two objects: locks, a version uploaded in chunks, metadata and share lists.
  items_t history;
  history.push_back(item(*created_, kId));
  shared_objects second;
  history.push_back(item(*second.create("alice", office_list()), kId + 1));
  const auto add = [&](shared_objects& world, uint64_t id, const std::string& actor,
                       const std::function<void(vaulder_object&, vaulder_user&)>& f) {
    history.push_back(item(*world.act(actor, f), id));
  };
  add(world_, kId, "bob",
      [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  add(world_, kId, "bob", [this](vaulder_object& o, vaulder_user& u) {
    uint32_t id = 0;
    records_testing::add_version(manager_, o, u, 0, 3, 64, &id);
  });
  add(second, kId + 1, "alice",
      [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  add(world_, kId, "bob",
      [this](vaulder_object& o, vaulder_user& u) { o.action_unlock(manager_, u, false); });
  add(second, kId + 1, "alice", [this](vaulder_object& o, vaulder_user& u) {
    ClearBuffer header(kHeader);
    ClearBuffer metadata("new metadata");
    o.action_modify_metadata(manager_, u, records_testing::unique_id_of(manager_, "object"),
                             &header, &metadata);
    o.action_unlock(manager_, u, false);
  });
  add(world_, kId, "alice",
      [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });

  // The server's order: one answer's timestamps never go back.
  for (size_t i = 0; i < history.size(); ++i) history[i]->set_timestamp(6000 + i);
  merge(history);
  const auto state_of = [](vaulder_database& database, uint64_t id) {
    std::unique_ptr<vaulder_object> copy = database.fetch_object_cached(id)->clone();
    return records_testing::shared_state(*copy);
  };
  for (const uint32_t seed : {1u, 2u, 3u}) {
    platform::testing::FakeFileSystem fs;
    vaulder_database split(fs, clock_);
    prepare(split);
    std::mt19937 random(seed);
    for (size_t first = 0; first < history.size();) {
      const size_t count = 1 + random() % 3;
      items_t batch;
      for (size_t i = first; i < std::min(history.size(), first + count); ++i) {
        batch.push_back(history[i]->clone());
      }
      ASSERT_TRUE(split.merge_local_objects(nullptr, manager_, -1, false, 0, batch, nullptr, 0,
                                            callbacks()));
      first += count;
    }
    for (const uint64_t id : {kId, kId + 1}) {
      EXPECT_EQ(state_of(split, id), state_of(database_, id)) << seed;
    }
    EXPECT_EQ(split.fetch_last_known_object_timestamp(),
              database_.fetch_last_known_object_timestamp());
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
