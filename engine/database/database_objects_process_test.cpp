// A child process stores downloaded chunks and merges objects into a database on real files
// and is killed (SIGKILL) at a random moment; after each kill the database reopens, every byte
// its records count as held reads back as stored, and every merge the child acknowledged is
// there.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/database/database_crash_test_support.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

// The child: runs the workload until killed (or 20 s pass), writing after each committed step
// the number of objects it stores to `ack`.
[[noreturn]] void work_until_killed(const std::string& root, bool create,
                                    vaulder_crypto_manager& manager, int ack) {
  platform::FakeClock clock(kObjectsNow);
  vaulder_database database(platform::GetLinuxFileSystem(), clock);
  if (create) {
    prepare_crash_database(database, manager, root);
  } else {
    if (database.open_database(root, 1, kOffice, kUser, false) != open_result::kOpened) _exit(2);
    database.set_current_local_user(kUser, manager,
                                    records_testing::fixture_office::at_level(0).passphrase(kUser));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  run_crash_workload(database, manager, 1000, 61, 2, [&](int) {
    // What a committed step leaves: the number of stored objects.
    std::vector<int64_t> ids;
    database.fetch_object_ids(1, ids);
    const int stored = static_cast<int>(ids.size());
    if (write(ack, &stored, sizeof stored) != sizeof stored) _exit(3);
    if (std::chrono::steady_clock::now() > deadline) _exit(0);
  });
  _exit(0);
}

TEST(DatabaseObjectsProcessTest, KilledChunkStorageAndMergesKeepEveryHeldByte) {
  records_testing::fast_hashing fast;
  records_testing::fixture_office& office = records_testing::fixture_office::at_level(0);
  vaulder_crypto_manager& manager = office.manager();
  static_cast<void>(crash_history::get());
  log_capture quiet;
  platform::testing::TempDir root;
  std::mt19937 random(20261214);
  for (int round = 0; round < 5; ++round) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      work_until_killed(root.path().string(), round == 0, manager, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    int step = 0;
    ASSERT_EQ(read(pipe_ends[0], &step, sizeof step), static_cast<ssize_t>(sizeof step));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round;
    int acknowledged = step;
    while (read(pipe_ends[0], &step, sizeof step) == static_cast<ssize_t>(sizeof step)) {
      acknowledged = step;
    }
    close(pipe_ends[0]);

    platform::FakeClock clock(kObjectsNow);
    vaulder_database database(platform::GetLinuxFileSystem(), clock);
    ASSERT_EQ(database.open_database(root.path().string(), 1, kOffice, kUser, false),
              open_result::kOpened)
        << "round " << round;
    database.set_current_local_user(kUser, manager, office.passphrase(kUser));
    check_held_bytes(database, manager);
    EXPECT_TRUE(database.fetch_object_cached(kCrashObject)) << "round " << round;
    // Every acknowledged merge is there; at most the one in flight beyond it.
    std::vector<int64_t> ids;
    database.fetch_object_ids(1, ids);
    EXPECT_GE(static_cast<int>(ids.size()), acknowledged) << "round " << round;
    EXPECT_LE(static_cast<int>(ids.size()), acknowledged + 2) << "round " << round;
    database.close_database();
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
