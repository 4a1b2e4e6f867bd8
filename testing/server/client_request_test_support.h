// A fixture for the engine client's requests against the test server: a suite's own office
// (the requests change it), a session synchronised to the point where requests may go, and
// the wait for a request's completion event.
#ifndef TESTING_SERVER_CLIENT_REQUEST_TEST_SUPPORT_H
#define TESTING_SERVER_CLIENT_REQUEST_TEST_SUPPORT_H

#include <filesystem>
#include <memory>
#include <string>

#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {

inline const std::string kUser1 = test_peer::office::user_name(0);
inline const std::string kUser2 = test_peer::office::user_name(1);
inline const std::string kUser3 = test_peer::office::user_name(2);

// Another member's engine client beside the fixture's, with its own events and data folder.
struct member {
  explicit member(const std::filesystem::path& folder) : directory(folder) {
    std::filesystem::remove_all(directory);
    client = std::make_unique<vaulder_client>();
    client->set_callbacks(test_callbacks(&recorder));
    recorder.observe(client.get());
  }
  ~member() {
    if (client->is_online_session()) {
      client->stop_online();
      eventually([&] { return client->get_state() == vaulder_client::kClosed; });
    }
    recorder.observe(nullptr);
    client->wait_for_event_thread();
    client.reset();
    std::filesystem::remove_all(directory);
  }
  event_recorder recorder;
  std::filesystem::path directory;
  std::unique_ptr<vaulder_client> client;
};

class client_request_test : public client_session_test {
 public:
  static test_peer::office* office() { return office_; }
  vaulder_client& client() { return *client_; }

  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 3;
    options.object_count = 0;
    office_ = new test_peer::office(options);
  }

  // Runs a session of `user` to the end of its synchronisation and releases the held events.
  void synchronise(const std::string& user = kUser1) {
    ASSERT_TRUE(open_client(user));
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
    client_->release_blocked_notifications();
    recorder_.clear();
  }

  // Waits up to `seconds` for the request's completion; the event's code (17, 18 or 20), 0
  // when none came.
  int32_t completion(int32_t request_id, int seconds = 60) {
    return recorder_.completion(request_id, seconds);
  }

  std::unique_ptr<vaulder_user> local_user(const std::string& name) {
    std::unique_ptr<vaulder_user> user;
    EXPECT_TRUE(client_->get_user(name, user));
    return user;
  }
};

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_CLIENT_REQUEST_TEST_SUPPORT_H
