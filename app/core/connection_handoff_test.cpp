#include "app/core/connection_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vaulder_app {
namespace {

// The GUI thread is this test's thread; connections are plain threads.

TEST(ConnectionHandoffTest, HandedOverWorkRunsOnTheServicingThreadInOrder) {
  ConnectionHandoff handoff;
  std::vector<std::string> steps;  // touched only by this thread
  std::vector<std::thread::id> threads;
  std::atomic<int> posts{0};
  std::atomic<bool> returned{false};
  std::thread connection([&] {
    for (const char* step : {"first", "second"}) {
      handoff.HandOver(
          [&, step] {
            steps.push_back(step);
            threads.push_back(std::this_thread::get_id());
          },
          [&] { ++posts; });
    }
    returned = true;
  });
  // The posted call arrives as a RunPending of the event loop.
  int ran = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ran < 2 && std::chrono::steady_clock::now() < deadline) {
    ran += handoff.RunPending();
    std::this_thread::yield();
  }
  ASSERT_EQ(ran, 2);
  connection.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));
  for (const std::thread::id id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(handoff.RunPending(), 0);  // a late posted call finds nothing
}

// The deadlock the hand-over must not have: the GUI thread waits for the connection's thread
// (joins it) while that thread waits inside a hand-over whose posted call never arrives.
TEST(ConnectionHandoffTest, AGuiThreadWaitingForTheConnectionRunsItsWork) {
  ConnectionHandoff handoff;
  std::thread::id ran_on;
  for (int round = 0; round < 20; ++round) {
    bool done = false;
    std::thread connection([&] {
      handoff.HandOver(
          [&] {
            done = true;
            ran_on = std::this_thread::get_id();
          },
          [] {});  // the GUI thread's event loop never runs
    });
    handoff.WaitServicing([&] { connection.join(); });
    EXPECT_TRUE(done) << round;
    EXPECT_EQ(ran_on, std::this_thread::get_id()) << round;
    EXPECT_EQ(handoff.PendingCount(), 0u);
  }
}

TEST(ConnectionHandoffTest, AWaitWithNothingHandedOverJustWaits) {
  ConnectionHandoff handoff;
  std::atomic<bool> finished{false};
  std::thread connection([&] { finished = true; });
  handoff.WaitServicing([&] { connection.join(); });
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace vaulder_app
