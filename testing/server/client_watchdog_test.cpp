// Under a watchdog: the engine client neither deadlocks nor overflows when the user
// interface's queue is slow and bounded, or when a callback waits for a lock the user
// interface's thread holds while it calls into the engine.
#include <algorithm>
#include <atomic>
#include <future>

#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

// A window queue as the user interface's: each post takes a while, nothing is drained during
// the test, and a post past 10,000 pending is refused.
class bounded_target : public platform::MessageTarget {
 public:
  static constexpr int kLimit = 10000;
  bool Post(uint32_t message, uintptr_t, intptr_t) override {
    const auto code = static_cast<int32_t>(message - kEngineEventMessageBase);
    if (code == kEventSynchronisationSummary || code == kEventDisconnected) last_end_ = code;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (pending_ >= kLimit) {
      ++refused_;
      return false;
    }
    ++pending_;
    return true;
  }
  std::atomic<int> pending_{0};
  std::atomic<int> refused_{0};
  std::atomic<int32_t> last_end_{0};  // 15 or 3 once the synchronisation has ended
};

class exposed_client : public vaulder_client {
 public:
  using vaulder_client::block_notifications;
  using vaulder_client::send_notification;
};

class ClientWatchdogTest : public client_session_test {
 protected:
  // An authenticated session whose events go to `target`.
  void start_session(platform::MessageTarget* target) {
    recorder_.observe(nullptr);
    client_->wait_for_event_thread();
    client_ = std::make_unique<exposed_client>();
    client_->set_callbacks(test_callbacks(target));
    recorder_.observe(client_.get());
    start_server(held_at_synchronisation());
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(eventually([&] { return client_->is_session_ready(); }, 60));
  }
  exposed_client& exposed() { return static_cast<exposed_client&>(*client_); }

  bounded_target target_;  // outlives the session, which TearDown ends
};

// Runs `work` and fails the test when it takes longer than `seconds`.
template <class F>
void within(int seconds, F work) {
  auto done = std::async(std::launch::async, work);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(seconds)), std::future_status::ready)
      << "deadlock or stall";
  done.get();
}

TEST_F(ClientWatchdogTest, ProgressFloodDoesNotFillTheWindowQueue) {
  bounded_target& target = target_;
  start_session(&target);
  within(60, [&] {
    std::atomic<bool> flooding{true};
    std::thread transport([&] {
      // A 20 MB transfer's worth of byte totals and a 10k-object merge's progress.
      for (int32_t i = 0; i < 20000; ++i) {
        exposed().send_notification(kEventBytesReceived, 500, i);
        exposed().send_notification(kEventProgress, i % 1001, 0);
      }
      flooding = false;
    });
    int queries = 0;
    std::vector<std::string> names;
    while (flooding) {
      EXPECT_TRUE(client_->is_session_ready());
      (void)client_->get_usernames(names);
      ++queries;
    }
    transport.join();
    EXPECT_GT(queries, 0);
  });
  EXPECT_EQ(target.refused_, 0);
  EXPECT_LT(target.pending_, 1000);  // two figure codes, each at most every 100 ms
  RecordProperty("posts_for_40000_figure_events", target.pending_.load());
}

TEST_F(ClientWatchdogTest, HeldFiguresCoalesceAndReleaseInOrder) {
  start_session(&recorder_);
  exposed().block_notifications();
  within(60, [&] {
    for (int32_t i = 0; i < 50000; ++i) exposed().send_notification(kEventProgress, i % 1001, 0);
    exposed().send_notification(kEventRequestSucceeded, 4, -1);
    exposed().send_notification(kEventProgress, 1000, 0);
  });
  recorder_.clear();
  client_->release_blocked_notifications();
  std::vector<engine_event> released;
  for (const engine_event& e : recorder_.events()) {
    if (e.code == kEventProgress || e.code == kEventRequestSucceeded) released.push_back(e);
  }
  EXPECT_EQ(released, (std::vector<engine_event>{{kEventProgress, 1000, 0},
                                                 {kEventRequestSucceeded, 4, -1}}));
}

TEST_F(ClientWatchdogTest, StoreAllStatesMayWaitForALockTheInterfaceThreadHolds) {
  start_session(&recorder_);
  std::mutex interface_lock;
  callbacks_state().store_all_states = [&](bool) {
    std::lock_guard<std::mutex> wait(interface_lock);
  };
  within(60, [&] {
    std::unique_lock<std::mutex> held(interface_lock);
    client_->stop_online();
    // The session's end now waits in callback 20 for `interface_lock`; the engine client's own
    // lock must be free meanwhile, or these calls would never return.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::vector<std::string> names;
    while (std::chrono::steady_clock::now() < until) {
      (void)client_->get_state();
      (void)client_->get_usernames(names);
    }
    EXPECT_EQ(client_->get_state(), vaulder_client::kOnlineSession);
    held.unlock();
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }, 30));
  });
  EXPECT_EQ(callbacks_state().store_all_states_calls, 1);
}

class ClientLargeOfficeWatchdogTest : public client_session_test {
 protected:
  static constexpr int32_t kObjects = 1000;
  static void SetUpTestSuite() {
    test_peer::office_options options;
    // Ten answers of 100 objects: enough for the queries to fall between answers; the
    // synchronisation's speed at scale is BM_ClientSync_Objects's. Making the office takes
    // most of the suite's time, in proportion to its objects.
    options.object_count = kObjects;
    // Keys made at the fixed server time, years back, are expired under the office's limit:
    // the merges then skip the signature checks, which this test does not measure and which
    // would take most of its time in the sanitized build.
    for (int32_t i = 0; i < options.user_count; ++i) {
      options.members[test_peer::office::user_name(i)].key_time = test_peer::office::kServerTime;
    }
    office_ = new test_peer::office(options);
  }
};

// The user interface's thread starts the session and keeps asking queries while 1,000
// objects are synchronised into its bounded queue: every call returns (the lock is held per
// answer of 100 objects, never for the whole synchronisation), and the merge's progress does
// not fill the queue: fewer posts than objects, so an office of any size stays within it.
TEST_F(ClientLargeOfficeWatchdogTest, InterfaceThreadQueriesDuringALargeSynchronisation) {
  bounded_target target;
  client_->set_callbacks(test_callbacks(&target));
  recorder_.observe(nullptr);
  start_server();
  std::chrono::steady_clock::duration longest{};
  int queries = 0;
  within(800, [&] {
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    std::vector<std::string> names;
    int64_t objects = 0;
    int64_t private_data = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(780);
    while (target.last_end_ == 0 && std::chrono::steady_clock::now() < give_up) {
      const auto start = std::chrono::steady_clock::now();
      (void)client_->is_session_ready();
      (void)client_->get_usernames(names);
      (void)client_->get_last_known_object_timestamps(objects, private_data);
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      ++queries;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  EXPECT_EQ(target.last_end_, kEventSynchronisationSummary);
  EXPECT_EQ(target.refused_, 0);
  EXPECT_LT(target.pending_.load(), kObjects);
  EXPECT_GT(queries, 10);
  const auto longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  EXPECT_LT(longest_ms, 60000);
  RecordProperty("longest_query_ms", static_cast<int>(longest_ms));
  RecordProperty("posts", target.pending_.load());
  client_->stop_online();
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }, 120));
  client_->release_blocked_notifications();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
