/*
 * Drives the retrying post with a target that refuses a chosen number of times and a fake clock
 * whose sleep totals are read back. One test covers success after 0, 1 and 149 refusals; the other
 * uses up all 150 attempts and matches the exit status and the log text.
 */
#include "engine/base/throttled_post.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/base/log.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

class RefusingTarget final : public platform::MessageTarget {
 public:
  explicit RefusingTarget(int refusals) : refusals_(refusals) {}
  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    ++posts;
    last_message = message;
    last_wparam = wparam;
    last_lparam = lparam;
    // The count is raised first, so with refusals_ = 2 posts 1 and 2 fail and post 3 succeeds.
    return posts > refusals_;
  }
  int posts = 0;
  uint32_t last_message = 0;
  uintptr_t last_wparam = 0;
  intptr_t last_lparam = 0;

 private:
  int refusals_;
};

TEST(ThrottledPostTest, RetriesEvery100MillisecondsUntilAPostSucceeds) {
  // 149 is the largest count that still succeeds, since the post after it is the 150th and last
  // attempt.
  for (const int refusals : {0, 1, 149}) {
    SCOPED_TRACE(refusals);
    RefusingTarget target(refusals);
    platform::FakeClock clock;
    ThrottledPostMessage(&target, 0x10, 7, -3, clock);
    EXPECT_EQ(target.posts, refusals + 1);
    EXPECT_EQ(clock.sleep_count(), refusals);
    EXPECT_EQ(clock.total_slept(), std::chrono::milliseconds(100) * refusals);
    EXPECT_EQ(target.last_message, 0x10u);
    EXPECT_EQ(target.last_wparam, 7u);
    EXPECT_EQ(target.last_lparam, -3);
  }
}

// The log sink is a plain function and cannot see the test's locals, so it reaches them through
// these; both must be set before it is installed.
platform::FakeClock* g_clock = nullptr;
RefusingTarget* g_target = nullptr;

// The process ends before an expectation could read the counts, so they go to stderr, where the
// death test matches them.
void LogWithCounts(const char* line) {
  const std::string text = std::string(line) + "\n[posts " + std::to_string(g_target->posts) +
                           ", slept " + std::to_string(g_clock->total_slept().count()) + " ms]\n";
  static_cast<void>(write(STDERR_FILENO, text.data(), text.size()));
}

TEST(ThrottledPostDeathTest, OneHundredFiftyRefusalsEndInTheFatalStop) {
  EXPECT_EXIT(
      {
        static platform::FakeClock clock;
        static RefusingTarget target(150);
        g_clock = &clock;
        g_target = &target;
        SetLogSink(&LogWithCounts);
        ThrottledPostMessage(&target, 1, 0, 0, clock);
      },
      ::testing::ExitedWithCode(255),
      "Function: ThrottledPostMessage\n.*\nError: message queue overflow\n"
      "\\[posts 150, slept 15000 ms\\]");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
