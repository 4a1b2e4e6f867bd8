/*
 * Checks the system clock against std::time and steady_clock, and the fake one, whose time moves
 * by its own Sleep and Set.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace platform {
namespace {

TEST(ClockTest, SystemClockFollowsTimeAndSleeps) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const auto start = std::chrono::steady_clock::now();
  SystemClock().Sleep(std::chrono::milliseconds(2));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2));
  const int64_t now = SystemClock().Now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, static_cast<int64_t>(std::time(nullptr)));
}

TEST(ClockTest, FakeClockAdvancesOnlyBySleeping) {
  FakeClock clock(1000);
  EXPECT_EQ(clock.Now(), 1000);
  clock.Sleep(std::chrono::milliseconds(600));
  // 600 ms is less than a whole second, so Now stays at 1000; the second sleep makes 1200 ms and
  // moves it to 1001.
  EXPECT_EQ(clock.Now(), 1000);
  clock.Sleep(std::chrono::milliseconds(600));
  EXPECT_EQ(clock.Now(), 1001);
  EXPECT_EQ(clock.sleep_count(), 2);
  EXPECT_EQ(clock.total_slept(), std::chrono::milliseconds(1200));
  clock.Set(5);
  EXPECT_EQ(clock.Now(), 5);
}

}  // namespace
}  // namespace platform
