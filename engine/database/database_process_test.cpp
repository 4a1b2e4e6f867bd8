// A child process merges users into a database on real files and is killed (SIGKILL) in the
// middle of its merges; the next open finds no index file, builds the index from the records
// and holds exactly the last merge the child acknowledged or the one in flight.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/database/testing/database_test_support.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace database_test;

constexpr int kUsersPerMerge = 20;

std::string member_name(int merge, int i) {
  return "m" + std::to_string(merge) + "-" + std::to_string(i);
}

// Merge m (from 1) adds kUsersPerMerge users and sets the "counter" user's description to m.
std::vector<std::unique_ptr<vaulder_user>> merge_batch(int merge) {
  std::vector<std::unique_ptr<vaulder_user>> users;
  for (int i = 0; i < kUsersPerMerge; ++i) {
    users.push_back(plain_user(member_name(merge, i), merge, std::string(200 + i, 'u')));
  }
  users.push_back(plain_user("counter", merge, std::to_string(merge)));
  return users;
}

// The child: merges until killed (or 20 s pass), writing each acknowledged merge to `ack`.
[[noreturn]] void merge_forever(const std::string& root, bool create, int ack) {
  vaulder_database database;
  const open_result opened = create ? database.create_database(root, 1, kOffice, kUser)
                                    : database.open_database(root, 1, kOffice, kUser, false);
  if (opened != open_result::kOpened) _exit(2);
  int merge = 1;
  if (auto counter = database.fetch_user_cached("counter")) {
    merge = std::stoi(counter->get_description()) + 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (; std::chrono::steady_clock::now() < deadline; ++merge) {
    std::vector<std::unique_ptr<vaulder_user>> users = merge_batch(merge);
    database.merge_managed_users(users);
    if (write(ack, &merge, sizeof merge) != sizeof merge) _exit(3);
  }
  _exit(0);
}

// The merges whose users the database holds, checking each merge is whole.
int merges_in(vaulder_database& database) {
  const auto counter = database.fetch_user_cached("counter");
  if (counter == nullptr) return 0;
  const int last = std::stoi(counter->get_description());
  std::vector<std::string> names;
  database.fetch_usernames(names);
  EXPECT_EQ(names.size(), static_cast<size_t>(last * kUsersPerMerge + 1));
  for (int merge = 1; merge <= last; ++merge) {
    for (int i = 0; i < kUsersPerMerge; ++i) {
      const auto user = database.fetch_user_cached(member_name(merge, i));
      EXPECT_TRUE(user != nullptr && user->get_description() == std::string(200 + i, 'u'))
          << member_name(merge, i);
    }
  }
  EXPECT_EQ(database.fetch_last_known_user_timestamp(), last);
  return last;
}

TEST(DatabaseProcessTest, KilledMergesReopenWithoutAnIndexFileAtALastMerge) {
  log_capture quiet;
  platform::testing::TempDir root;
  const std::filesystem::path index_file =
      root / (std::string(kUser) + "/" + kOffice + "/vaulder.dat.dat_index");
  std::mt19937 random(20261215);
  int acknowledged = 0;
  for (int round = 0; round < 6; ++round) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      merge_forever(root.path().string(), round == 0, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    int merge = 0;
    ASSERT_EQ(read(pipe_ends[0], &merge, sizeof merge), static_cast<ssize_t>(sizeof merge));
    acknowledged = merge;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 200000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round;
    while (read(pipe_ends[0], &merge, sizeof merge) == static_cast<ssize_t>(sizeof merge)) {
      acknowledged = merge;
    }
    close(pipe_ends[0]);

    EXPECT_FALSE(std::filesystem::exists(index_file)) << "round " << round;
    vaulder_database database;
    ASSERT_EQ(database.open_database(root.path().string(), 1, kOffice, kUser, false),
              open_result::kOpened)
        << "round " << round;
    const int found = merges_in(database);
    EXPECT_TRUE(found == acknowledged || found == acknowledged + 1)
        << "round " << round << ": found " << found << ", acknowledged " << acknowledged;
    acknowledged = found;
    // The next child opens from the index file this close writes; the store deletes it at
    // that open, so the kill leaves none again.
    database.close_database();
    ASSERT_TRUE(std::filesystem::exists(index_file));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
