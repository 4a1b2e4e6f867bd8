// The signature checks' helper threads: every item of a call is taken exactly once, whatever
// the number of helpers asked for from one call to the next; no helper is still inside a call
// once it has returned; calls from several threads at once take turns; and a child process
// after fork, which has none of its parent's threads, still completes a call.
#include "engine/crypto/check_helpers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vaulder {
namespace {

// Runs one call over `items` items with `helpers` helpers; answers how often each was taken.
std::vector<int> take_items(size_t helpers, size_t items) {
  std::vector<std::atomic<int>> taken(items);
  std::atomic<size_t> next{0};
  RunWithCheckHelpers(helpers, [&] {
    for (size_t k = next.fetch_add(1); k < items; k = next.fetch_add(1)) {
      taken[k].fetch_add(1);
    }
  });
  std::vector<int> counts;
  for (const auto& count : taken) counts.push_back(count.load());
  return counts;
}

TEST(CheckHelpersTest, EveryItemIsTakenOnceWhateverTheHelpers) {
  // Helpers grow, shrink and come back; calls with more helpers than items; none at all.
  const size_t helpers[] = {3, 7, 1, 0, 12, 2, 7, 5};
  for (int round = 0; round < 20; ++round) {
    for (const size_t count : helpers) {
      for (const size_t items : {0u, 1u, 5u, 997u}) {
        SCOPED_TRACE(testing::Message() << count << " helpers, " << items << " items");
        EXPECT_EQ(take_items(count, items), std::vector<int>(items, 1));
      }
    }
  }
}

TEST(CheckHelpersTest, NoHelperIsLeftInsideACallThatReturned) {
  // Each call's work reads a vector that dies when the call returns: a helper still running it
  // afterwards reads freed memory (AddressSanitizer), and one counted late breaks the sum.
  std::atomic<int> inside{0};
  for (int round = 0; round < 200; ++round) {
    std::vector<int> values(64, round);
    std::atomic<size_t> next{0};
    std::atomic<long> sum{0};
    RunWithCheckHelpers(4, [&] {
      inside.fetch_add(1);
      for (size_t k = next.fetch_add(1); k < values.size(); k = next.fetch_add(1)) {
        sum.fetch_add(values[k]);
      }
      inside.fetch_sub(1);
    });
    EXPECT_EQ(inside.load(), 0);
    EXPECT_EQ(sum.load(), 64L * round);
  }
}

TEST(CheckHelpersTest, CallsFromSeveralThreadsTakeTurns) {
  // Calls that overlap mix their counts and work: one ends (its work gone) while another has
  // just called its helpers, and a helper then runs no work at all or the ended call's, a
  // crash or freed memory read (AddressSanitizer). Short calls make the overlaps many.
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const size_t helpers = static_cast<size_t>((t + round) % 5 + 1);
        if (take_items(helpers, 20) != std::vector<int>(20, 1)) wrong.fetch_add(1);
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CheckHelpersTest, ARunLetsItsCallerGoOnAndEndsWithEveryItemTaken) {
  const size_t helpers[] = {0, 1, 3, 7};
  for (int round = 0; round < 50; ++round) {
    for (const size_t count : helpers) {
      SCOPED_TRACE(testing::Message() << count << " helpers");
      std::vector<std::atomic<int>> taken(300);
      std::atomic<size_t> next{0};
      CheckHelperRun run(count, [&] {
        for (size_t k = next.fetch_add(1); k < taken.size(); k = next.fetch_add(1)) {
          taken[k].fetch_add(1);
        }
      });
      // Without helpers nothing is taken before the join: the caller's own turn does it all.
      if (count == 0) EXPECT_EQ(next.load(), 0u);
      run.join();
      run.join();  // a second join has nothing left to wait for
      for (size_t k = 0; k < taken.size(); ++k) ASSERT_EQ(taken[k].load(), 1) << k;
    }
  }
  // One left to its destructor joins there: its items die right after it (AddressSanitizer).
  for (int round = 0; round < 100; ++round) {
    std::vector<int> values(64, round);
    std::atomic<size_t> next{0};
    std::atomic<long> sum{0};
    {
      CheckHelperRun run(4, [&] {
        for (size_t k = next.fetch_add(1); k < values.size(); k = next.fetch_add(1)) {
          sum.fetch_add(values[k]);
        }
      });
    }
    EXPECT_EQ(sum.load(), 64L * round);
  }
}

TEST(CheckHelpersTest, AChildAfterForkMakesHelpersOfItsOwn) {
  // The parent's helpers exist before the fork; the child has none of them.
  ASSERT_EQ(take_items(3, 100), std::vector<int>(100, 1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);  // a call waiting for helpers that do not exist would never return
    _exit(take_items(3, 100) == std::vector<int>(100, 1) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vaulder
