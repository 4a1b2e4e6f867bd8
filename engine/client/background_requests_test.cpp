/*
 * Exercises the real queue and thread of vaulder_client with a subclass whose
 * run_background_request records each item instead of sending anything. The worker writes the
 * record and the test thread reads it, so one mutex guards the flags and the list, and one
 * condition variable announces every change. Tests wait on that variable for up to 30 seconds,
 * then stop the thread before the client goes out of scope, since the worker still uses the
 * subclass's members until it is joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "testing/support/log_capture.h"

namespace {

struct numbers : vaulder_client::background_payload {
  std::vector<int> values;
};

// Runs items by recording them; an item of kind 5 waits until released.
class recording_client : public vaulder_client {
 public:
  // Returns a copy made under the lock, so a test can compare it while the worker is still alive.
  std::vector<std::pair<int32_t, std::vector<int>>> runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool wait_started(int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return started_; });
  }
  bool wait_runs(size_t count, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return runs_.size() >= count; });
  }

 protected:
  // Runs on the background thread. The cast at the end requires every queued payload to be a
  // numbers object.
  void run_background_request(background_request& item) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (item.kind == kModifyObjectShareLists) {
      started_ = true;
      changed_.notify_all();
      // The wait gives up the mutex, which lets release() and wait_started() in. Its time limit
      // keeps a test that never releases from blocking the join for good. released_ is never set
      // back, so later items of this kind pass straight through.
      changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
    }
    runs_.emplace_back(item.kind, static_cast<numbers&>(*item.payload).values);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
  std::vector<std::pair<int32_t, std::vector<int>>> runs_;
};

vaulder_client::background_request item(int32_t kind, std::vector<int> values) {
  auto payload = std::make_shared<numbers>();
  payload->values = std::move(values);
  return {kind, 0, payload, kind * 10};
}

TEST(BackgroundRequestsTest, ItemsRunOneAfterAnotherInQueueOrder) {
  recording_client client;
  client.start_background_requests();
  client.enqueue_background_request(item(3, {3}));
  client.enqueue_background_request(item(1, {1, 1}));
  client.enqueue_background_request(item(4, {4}));
  // Stopping drops whatever is still queued, so all three runs must be recorded first.
  ASSERT_TRUE(client.wait_runs(3, 30));
  client.stop_background_requests();
  const std::vector<std::pair<int32_t, std::vector<int>>> expected = {
      {3, {3}}, {1, {1, 1}}, {4, {4}}};
  EXPECT_EQ(client.runs(), expected);
}

TEST(BackgroundRequestsTest, PayloadOutlivesTheFrontEndsReference) {
  recording_client client;
  client.start_background_requests();
  {
    auto payload = std::make_shared<numbers>();
    payload->values.assign(1000, 7);
    client.enqueue_background_request({vaulder_client::kCreateObjects, 0, payload, 1});
  }  // the front end returned and dropped its reference before the worker ran
  ASSERT_TRUE(client.wait_runs(1, 30));
  client.stop_background_requests();
  EXPECT_EQ(client.runs()[0].second, std::vector<int>(1000, 7));
}

TEST(BackgroundRequestsTest, StopWaitsForTheRunningItemAndDropsTheQueuedOnes) {
  recording_client client;
  client.start_background_requests();
  client.enqueue_background_request(item(5, {5}));
  client.enqueue_background_request(item(2, {2}));
  // Once the first item has started, it has left the queue and only the second is there for the
  // stop to drop.
  ASSERT_TRUE(client.wait_started(30));
  std::atomic<bool> stopped{false};
  // The stop blocks in join until release() is called, so it needs a thread of its own.
  std::thread stopper([&] {
    client.stop_background_requests();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(stopped);  // still waiting for the running worker
  client.release();
  stopper.join();
  // After the release the worker records item 5, then finds the stop event set and returns without
  // taking item 2.
  EXPECT_EQ(client.runs(), (std::vector<std::pair<int32_t, std::vector<int>>>{{5, {5}}}));

  // A new session starts a new thread.
  client.start_background_requests();
  client.enqueue_background_request(item(2, {22}));
  // The list still holds the run from before the restart, so a count of 2 means one new run.
  ASSERT_TRUE(client.wait_runs(2, 30));
  client.stop_background_requests();
  EXPECT_EQ(client.runs().back().second, std::vector<int>{22});
}

TEST(BackgroundRequestsDeathTest, DoubleStartIsABrokenInvariant) {
  // The statement runs in a child process, so the log sink is set inside it. The second start
  // finds the thread joinable and ends the process with code 255.
  EXPECT_EXIT(
      {
        vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
        recording_client client;
        client.start_background_requests();
        client.start_background_requests();
      },
      ::testing::ExitedWithCode(255), "vaulder_client::start_background_requests");
}

}  // namespace
