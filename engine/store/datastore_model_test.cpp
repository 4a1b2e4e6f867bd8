// Random writes, deletes, commits, aborts, compactions and reopens against a map: after every
// step the slots tile the main file and the index equals an independent scan of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/serialization/testing/serialization_test_support.h"
#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"
#include "engine/store/testing/store_test_support.h"
#include "platform/testing/fake_file_system.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace store_test;
using open_result = vaulder_datastore::open_result;

constexpr const char* kMain = "/db/vaulder.dat";

// The model's records share their payloads: a commit, an abort and a rebuild copy the map
// of record numbers, not megabytes of bytes.
using payload_ptr = std::shared_ptr<const bytes>;

class StoreModel {
 public:
  explicit StoreModel(uint32_t seed) : random_(seed) {
    EXPECT_TRUE(fs_.CreateDirectory("/db"));
    EXPECT_EQ(store_.create(kMain), open_result::kOpened);
  }

  void step() {
    const uint32_t choice = pick(100);
    if (!store_.in_transaction() && choice < 85) {
      at_begin_ = index_state(*store_.get_index());
      store_.begin_transaction();
    }
    if (choice < 38) {
      write_new();
    } else if (choice < 56) {
      rewrite();
    } else if (choice < 72) {
      remove();
    } else if (choice < 75) {
      purge();
    } else if (choice < 85) {
      commit();
    } else if (choice < 90) {
      abort();
    } else {
      reopen(choice < 95);
    }
    check();
  }

  uint32_t compactions() const { return compactions_; }

 private:
  uint32_t pick(uint32_t below) { return static_cast<uint32_t>(random_() % below); }

  // Mostly small records, a few over the read buffer, now and then one of 1 MiB so that the
  // free space can reach the compaction threshold.
  bytes payload() {
    const uint32_t kind = pick(40);
    const uint32_t size = kind == 0  ? 0x100000 * (1 + pick(3))
                          : kind < 4 ? 0x20000 + pick(0x8000)
                                     : pick(300);
    bytes out(size);
    const uint32_t id = ++serial_;
    for (uint32_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(id * 131 + i);
    if (size >= 4) std::copy_n(reinterpret_cast<const uint8_t*>(&id), 4, out.begin());
    return out;
  }

  uint32_t any_record() {
    auto it = current_.begin();
    std::advance(it, pick(static_cast<uint32_t>(current_.size())));
    return it->first;
  }

  void write_new() {
    auto data = std::make_shared<const bytes>(payload());
    uint32_t number = vaulder_datastore::kNoRecord;
    store_.write_record(&number, static_cast<uint32_t>(data->size()), data->data());
    ASSERT_EQ(current_.count(number), 0u);
    current_[number] = std::move(data);
  }

  void rewrite() {
    if (current_.empty()) return write_new();
    uint32_t number = any_record();
    const uint32_t before = number;
    auto data = std::make_shared<const bytes>(
        pick(3) == 0 ? bytes(current_[number]->size(), static_cast<uint8_t>(pick(256)))
                     : payload());
    store_.write_record(&number, static_cast<uint32_t>(data->size()), data->data());
    ASSERT_EQ(number, before);
    current_[number] = std::move(data);
  }

  void remove() {
    if (current_.empty()) return;
    const uint32_t number = any_record();
    store_.delete_record(number);
    current_.erase(number);
  }

  // Deletes three records of every four, which with the large records can free enough to
  // make the commit compact.
  void purge() {
    for (auto it = current_.begin(); it != current_.end();) {
      if (pick(4) == 0) {
        ++it;
        continue;
      }
      store_.delete_record(it->first);
      it = current_.erase(it);
    }
  }

  void commit() {
    bool compacted = false;
    store_.commit_transaction(&compacted);
    committed_ = current_;
    if (compacted) {
      ++compactions_;
      renumbered();
    }
  }

  void abort() {
    if (!store_.in_transaction()) return;
    store_.abort_transaction();
    current_ = committed_;
    // Numbers, free blocks and their order by size are what they were at the begin.
    EXPECT_EQ(index_state(*store_.get_index()), at_begin_);
  }

  // What an index holds that decides later numbers and placements.
  struct index_snapshot {
    std::map<uint32_t, std::pair<uint64_t, uint32_t>> records;
    std::vector<std::pair<uint32_t, uint64_t>> free_by_size;
    uint64_t end = 0;
    uint32_t last_number = 0;
    bool operator==(const index_snapshot&) const = default;
  };
  static index_snapshot index_state(const vaulder_datastore::index& index) {
    index_snapshot state;
    for (const auto& [number, data] : index.records()) {
      state.records[number] = {data.offset, data.size};
    }
    state.free_by_size.assign(index.free_by_size().begin(), index.free_by_size().end());
    state.end = index.get_end_offset();
    state.last_number = index.get_last_record_number();
    return state;
  }

  void reopen(bool with_index_file) {
    abort();  // close_index would abort it too
    store_.close_index(nullptr);
    store_.close_handles();
    ASSERT_EQ(store_.open(kMain, with_index_file, nullptr), open_result::kOpened);
    if (!with_index_file) renumbered();
  }

  // After a rebuild the same payloads are back under new numbers: each record read matches a
  // committed payload not matched yet, every one is matched, and the store's numbering is
  // taken.
  void renumbered() {
    std::vector<payload_ptr> unmatched;
    for (const auto& [number, data] : committed_) unmatched.push_back(data);
    std::map<uint32_t, payload_ptr> now;
    for (uint64_t position = store_.get_record_number_iterator();
         position != vaulder_datastore::index::kEndPosition;) {
      const uint32_t number = store_.get_next_record_number(position);
      const uint8_t* data = nullptr;
      uint32_t size = 0;
      store_.read_record(number, &data, &size);
      const auto match =
          std::find_if(unmatched.begin(), unmatched.end(),
                       [&](const payload_ptr& p) { return same_bytes(data, size, *p); });
      ASSERT_NE(match, unmatched.end())
          << "record " << number << " (" << size << " bytes) is none of the committed payloads";
      now[number] = *match;
      unmatched.erase(match);
    }
    ASSERT_EQ(unmatched.size(), 0u) << "committed payloads missing after the rebuild";
    committed_ = current_ = now;
  }

  void check() {
    const vaulder_datastore::index* index = store_.get_index();
    ASSERT_NE(index, nullptr);
    if (store_.in_transaction()) {
      // The index describes the file as the log will leave it; every record reads its newest
      // bytes, from the log where the transaction changed it.
      EXPECT_TRUE(index->is_consistent(index->get_end_offset()));
      for (const auto& [number, data] : current_) {
        const uint8_t* read = nullptr;
        uint32_t size = 0;
        store_.read_record(number, &read, &size);
        ASSERT_TRUE(same_bytes(read, size, *data)) << number;
      }
      return;
    }
    expect_store_matches(store_, fs_.View(kMain), current_);
  }

  std::mt19937 random_;
  platform::testing::FakeFileSystem fs_;
  vaulder_datastore store_{fs_};
  std::map<uint32_t, payload_ptr> committed_;
  std::map<uint32_t, payload_ptr> current_;
  index_snapshot at_begin_;
  uint32_t serial_ = 0;
  uint32_t compactions_ = 0;
};

TEST(DatastoreModelTest, RandomOperationsKeepTheStoreEqualToAMap) {
  vaulder::test_support::log_capture quiet;
  uint32_t compactions = 0;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    StoreModel model(seed);
    for (int i = 0; i < 400 && !::testing::Test::HasFatalFailure(); ++i) model.step();
    compactions += model.compactions();
  }
  EXPECT_GT(compactions, 0u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
