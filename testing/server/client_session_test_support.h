// Test support for sessions of the engine client against the test server: an event recorder
// behind the real event poster (with the callbacks of client_test_callbacks.h), and a fixture
// that runs a server over one shared office and an engine client with a fresh data directory
// per test. Every wait is bounded in time.
#ifndef TESTING_SERVER_CLIENT_SESSION_TEST_SUPPORT_H
#define TESTING_SERVER_CLIENT_SESSION_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/post_notification.h"
#include "engine/client/vaulder_client.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/engine_object_builder.h"
#include "platform/message_target.h"
#include "testing/peer/peer_office.h"
#include "testing/server/client_event_recorder.h"
#include "testing/server/client_test_callbacks.h"
#include "testing/server/test_server.h"
#include "testing/support/log_capture.h"

namespace vaulder::client_testing {

// The engine's log lines (and a fatal stop's text) go to standard error, where CTest keeps
// them with a failed test's output.
using vaulder::test_support::log_to_stderr;
inline const bool kLogToStderr = (SetLogSink(log_to_stderr), true);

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
    directory_ = test_directory();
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
    // A death test's children (started anew, each with its own set-up) die in theirs.
    std::filesystem::remove_all(directory_.string() + kDeathChildSuffix);
  }

  // One directory per test, named so that the test removes it at its end: a parameterised
  // test's name holds a '/', and a death test's child is a process of its own whose
  // directory its parent removes.
  static std::filesystem::path test_directory() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const bool death_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    return std::filesystem::temp_directory_path() /
           ("vaulder_client_test_" + std::to_string(death_child ? getppid() : getpid()) + "_" +
            name + (death_child ? kDeathChildSuffix : ""));
  }
  static constexpr const char* kDeathChildSuffix = "_death_child";

  // Replaces the client by one of a derived class, before any session.
  template <class T, class... Arguments>
  T& use_client(Arguments&&... arguments) {
    recorder_.observe(nullptr);
    client_->wait_for_event_thread();
    client_ = std::make_unique<T>(std::forward<Arguments>(arguments)...);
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
