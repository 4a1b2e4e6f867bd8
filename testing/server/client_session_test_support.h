// Test support for sessions of the engine client against the test server: an event recorder
// behind the real event poster (with the callbacks of client_test_callbacks.h), and a fixture
// that runs a server over one shared office and an engine client with a fresh data directory
// per test. Every wait is bounded in time.
#ifndef TESTING_SERVER_CLIENT_SESSION_TEST_SUPPORT_H
#define TESTING_SERVER_CLIENT_SESSION_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/post_notification.h"
#include "engine/client/vaulder_client.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/engine_object_builder.h"
#include "platform/message_target.h"
#include "testing/peer/peer_office.h"
#include "testing/server/client_test_callbacks.h"
#include "testing/server/test_server.h"
#include "testing/support/log_capture.h"

namespace vaulder::client_testing {

// The engine's log lines (and a fatal stop's text) go to standard error, where CTest keeps
// them with a failed test's output.
using vaulder::test_support::log_to_stderr;
inline const bool kLogToStderr = (SetLogSink(log_to_stderr), true);

// The engine client's state as an event left it.
struct state_snapshot {
  int32_t code = 0;
  int32_t state = 0;
  int32_t online_state = 0;
  bool ready = false;
  bool operator==(const state_snapshot&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const state_snapshot& s) {
  return out << "{event " << s.code << ": state " << s.state << "." << s.online_state
             << (s.ready ? " ready}" : "}");
}

// The events that reached the "window", in order, with the client's state at each (the
// poster runs on the raising thread under the client's re-entrant lock, so reading the state
// there sees it exactly as the event left it).
class event_recorder : public platform::MessageTarget {
 public:
  void observe(vaulder_client* client) { observed_ = client; }

  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    const int32_t code = static_cast<int32_t>(message - kEngineEventMessageBase);
    state_snapshot snapshot{code};
    if (observed_ != nullptr) {
      snapshot.state = observed_->get_state();
      snapshot.online_state = observed_->get_online_state();
      snapshot.ready = observed_->is_session_ready();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(
        {code, static_cast<int32_t>(static_cast<intptr_t>(wparam)), static_cast<int32_t>(lparam)});
    if (code != kEventBytesSent && code != kEventBytesReceived && code != kEventProgress) {
      snapshots_.push_back(snapshot);
    }
    changed_.notify_all();
    return true;
  }
  std::vector<state_snapshot> snapshots() {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshots_;
  }
  std::vector<engine_event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The codes of the events, figure events (46, 47, 48) left out: how many of them pass the
  // throttle depends on timing.
  std::vector<int32_t> codes() {
    std::vector<int32_t> out;
    for (const engine_event& e : events()) {
      if (e.code != kEventBytesSent && e.code != kEventBytesReceived && e.code != kEventProgress) {
        out.push_back(e.code);
      }
    }
    return out;
  }
  std::optional<engine_event> find(int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const engine_event& e : events_) {
      if (e.code == code) return e;
    }
    return std::nullopt;
  }
  // Waits up to `seconds` for an event of `code`.
  bool wait_for(int32_t code, int seconds = 60) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const engine_event& e : events_) {
        if (e.code == code) return true;
      }
      return false;
    });
  }
  // Waits up to `seconds` for an event of `code` with `parameter`.
  bool wait_for_event(int32_t code, int32_t parameter, int seconds = 60) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const engine_event& e : events_) {
        if (e.code == code && e.parameter == parameter) return true;
      }
      return false;
    });
  }
  // The completion event's code (17, 18 or 20) of request `request_id`; 0 when none came
  // within `seconds`.
  int32_t completion(int32_t request_id, int seconds = 60) {
    int32_t code = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const engine_event& e : events_) {
        if ((e.code == kEventRequestSucceeded || e.code == kEventRequestFailed ||
             e.code == kEventRequestRefusedForUser) &&
            e.parameter == request_id) {
          code = e.code;
          return true;
        }
      }
      return false;
    });
    return code;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    snapshots_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  vaulder_client* observed_ = nullptr;
  std::vector<engine_event> events_;
  std::vector<state_snapshot> snapshots_;
};

// Polls `done` every 5 ms for up to `seconds`.
inline bool eventually(const std::function<bool()>& done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Every regular file below `folder` with its bytes: a database that must be left as it was
// compares equal before and after.
inline std::map<std::string, std::string> folder_bytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// Options that leave the user synchronisation unanswered, so that a session stays
// authenticated, with nothing else going on, until the test ends it.
inline test_server::server_options held_at_synchronisation() {
  test_server::server_options options;
  options.hold_type = 33;  // msg_cr_sync_users
  return options;
}

class client_session_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 3;
    office_ = new test_peer::office(options);
  }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  void SetUp() override {
    callbacks_state() = callback_state{};
    directory_ = std::filesystem::temp_directory_path() /
                 ("vaulder_client_test_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    client_ = std::make_unique<vaulder_client>();
    client_->set_callbacks(test_callbacks(&recorder_));
    recorder_.observe(client_.get());
  }
  void TearDown() override {
    if (client_ != nullptr && client_->is_online_session()) {
      client_->stop_online();
      eventually([&] { return client_->get_state() == vaulder_client::kClosed; });
    }
    if (client_ != nullptr && client_->is_offline_session()) client_->stop_offline();
    recorder_.observe(nullptr);
    if (client_ != nullptr) client_->wait_for_event_thread();
    client_.reset();
    server_.reset();
    std::filesystem::remove_all(directory_);
  }

  // Replaces the client by one of a derived class, before any session.
  template <class T>
  T& use_client() {
    recorder_.observe(nullptr);
    client_->wait_for_event_thread();
    client_ = std::make_unique<T>();
    client_->set_callbacks(test_callbacks(&recorder_));
    recorder_.observe(client_.get());
    return static_cast<T&>(*client_);
  }

  void start_server(const test_server::server_options& options = {}) {
    server_ = std::make_unique<test_server::server>(*office_, options);
    ASSERT_NE(server_->port(), 0);
  }

  // Binds the profile of `user` (the office's first user by default) to the running server.
  bool open_client(const std::string& user = test_peer::office::user_name(0),
                   bool create_new = false) {
    return client_->open(loopback_settings(server_->port(), directory_.string(), user,
                                           office_->name(), office_->passphrase(user), create_new));
  }

  // Opens, starts online and waits until the session has ended (event 3) or is
  // authenticated (event 10).
  void run_handshake() {
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(eventually([&] {
      return recorder_.find(kEventDisconnected).has_value() ||
             recorder_.find(kEventAuthenticated).has_value();
    }));
  }

  void stop_and_wait() {
    if (client_->is_online_session()) client_->stop_online();
    ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  }

  static test_peer::office* office_;
  std::filesystem::path directory_;
  event_recorder recorder_;
  std::unique_ptr<test_server::server> server_;
  std::unique_ptr<vaulder_client> client_;
};

inline test_peer::office* client_session_test::office_ = nullptr;

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_CLIENT_SESSION_TEST_SUPPORT_H
