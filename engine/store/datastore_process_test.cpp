// A child process commits to a store on real files and is killed (SIGKILL) at a random moment,
// during commits and compactions alike; the reopened store must equal the last commit it
// acknowledged or the one in flight. Meanwhile this process tries to open and to create the
// same store and must get "locked" without touching it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "engine/serialization/testing/serialization_test_support.h"
#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"
#include "engine/store/testing/store_test_support.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace store_test;
using open_result = vaulder_datastore::open_result;

// Commit i adds record i. Every third record is large (over 1 MiB, larger than any before it)
// and lives for three commits; the small ones stay and keep the freed large slots apart, so
// freed space accumulates and soon makes commits compact.
bool is_large(uint32_t id) { return id % 3 == 0; }
uint32_t size_of(uint32_t id) { return is_large(id) ? 0x100000 + id * 0x1000 : 64 + id % 50; }

bytes payload_of(uint32_t id) {
  bytes out(size_of(id), static_cast<uint8_t>(id));
  std::memcpy(out.data(), &id, 4);
  return out;
}

std::set<uint32_t> expected_ids(uint32_t last) {
  std::set<uint32_t> ids;
  for (uint32_t id = 1; id <= last; ++id) {
    if (!is_large(id) || id + 2 >= last) ids.insert(id);
  }
  return ids;
}

// The ids in the store; fails the test when a payload is not the one its id names.
std::set<uint32_t> ids_in(vaulder_datastore& store) {
  std::set<uint32_t> ids;
  for (const bytes& payload : all_payloads(store)) {
    uint32_t id = 0;
    if (payload.size() >= 4) std::memcpy(&id, payload.data(), 4);
    EXPECT_EQ(payload, payload_of(id));
    ids.insert(id);
  }
  return ids;
}

// Set in an acknowledged id when that commit compacted the store.
constexpr uint32_t kCompactedFlag = 0x80000000;

// The child: commits until killed (or 20 s pass), writing each acknowledged id to `ack`.
[[noreturn]] void commit_forever(const std::filesystem::path& file, bool create, int ack) {
  vaulder_datastore store;
  const open_result opened = create ? store.create(file) : store.open(file, true, nullptr);
  if (opened != open_result::kOpened) _exit(2);
  uint32_t next = 1;
  for (uint64_t position = store.get_record_number_iterator();
       position != vaulder_datastore::index::kEndPosition;) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store.read_record(store.get_next_record_number(position), &data, &size);
    uint32_t id = 0;
    std::memcpy(&id, data, 4);
    next = std::max(next, id + 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (uint32_t id = next; std::chrono::steady_clock::now() < deadline; ++id) {
    store.begin_transaction();
    std::vector<uint32_t> doomed;
    for (uint64_t position = store.get_record_number_iterator();
         position != vaulder_datastore::index::kEndPosition;) {
      const uint32_t number = store.get_next_record_number(position);
      const uint8_t* data = nullptr;
      uint32_t size = 0;
      store.read_record(number, &data, &size);
      uint32_t old = 0;
      std::memcpy(&old, data, 4);
      if (is_large(old) && old + 2 < id) doomed.push_back(number);
    }
    for (uint32_t number : doomed) store.delete_record(number);
    const bytes data = payload_of(id);
    uint32_t number = vaulder_datastore::kNoRecord;
    store.write_record(&number, static_cast<uint32_t>(data.size()), data.data());
    bool compacted = false;
    store.commit_transaction(&compacted);
    const uint32_t acknowledged = compacted ? id | kCompactedFlag : id;
    if (write(ack, &acknowledged, 4) != 4) _exit(3);
  }
  _exit(0);
}

TEST(DatastoreProcessTest, KilledCommitsLeaveTheLastAcknowledgedOrTheInFlightCommit) {
  vaulder::test_support::log_capture quiet;
  platform::testing::TempDir folder;
  const std::filesystem::path file = folder / "vaulder.dat";
  std::mt19937 random(20261214);
  uint32_t last = 0;
  int compactions = 0;
  for (int round = 0; round < 20; ++round) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      commit_forever(file, round == 0, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    // Let it acknowledge a first commit, then kill it a random while later.
    uint32_t id = 0;
    ASSERT_EQ(read(pipe_ends[0], &id, 4), 4) << "round " << round;
    compactions += (id & kCompactedFlag) != 0;
    last = id & ~kCompactedFlag;
    vaulder_datastore second;
    EXPECT_EQ(second.open(file, true, nullptr), open_result::kLocked);
    EXPECT_EQ(second.create(file), open_result::kLocked);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 100000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round;
    while (read(pipe_ends[0], &id, 4) == 4) {
      compactions += (id & kCompactedFlag) != 0;
      last = id & ~kCompactedFlag;
    }
    close(pipe_ends[0]);

    vaulder_datastore store;
    ASSERT_EQ(store.open(file, true, nullptr), open_result::kOpened) << "round " << round;
    const std::set<uint32_t> found = ids_in(store);
    EXPECT_TRUE(found == expected_ids(last) || found == expected_ids(last + 1))
        << "round " << round << ", last acknowledged " << last;
    EXPECT_TRUE(store.get_index()->is_consistent(std::filesystem::file_size(file)));
    store.close_index(nullptr);
    store.close_handles();
  }
  EXPECT_GT(compactions, 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
