// A scripted session with the engine client called from several threads at once: queries
// from an "interface" thread, events raised from a worker, background items queued from a
// third, while the transport's thread synchronises; then the connection ends and a second
// session synchronises again. Run under ThreadSanitizer as well (a separate build).
#include <atomic>

#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

struct counted : vaulder_client::background_payload {
  std::vector<int> values = std::vector<int>(64, 1);
};

class racing_client : public vaulder_client {
 public:
  using vaulder_client::send_notification;
  std::atomic<int> worked{0};

 protected:
  void run_background_request(background_request& item) override {
    const auto& payload = static_cast<const counted&>(*item.payload);
    int sum = 0;
    for (const int v : payload.values) sum += v;
    if (sum == 64) ++worked;
    send_notification(kEventRequestFailed, item.request_id, -1);
  }
};

class ClientConcurrencyTest : public client_session_test {
 protected:
  void SetUp() override {
    client_session_test::SetUp();
    use_client<racing_client>();
  }
  racing_client& racing() { return static_cast<racing_client&>(*client_); }

  void synchronise_and_end() {
    recorder_.clear();
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(eventually([&] {
      return recorder_.find(kEventSynchronisationSummary).has_value() ||
             recorder_.find(kEventDisconnected).has_value();
    }));
    EXPECT_TRUE(recorder_.find(kEventSynchronisationSummary).has_value());
    client_->stop_online();
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    client_->release_blocked_notifications();
  }
};

TEST_F(ClientConcurrencyTest, SessionsWithQueriesEventsAndBackgroundItemsFromOtherThreads) {
  test_server::server_options options;
  options.connection.user_page = 1;
  start_server(options);
  std::atomic<bool> running{true};
  std::thread interface([&] {
    std::vector<std::string> names;
    std::unique_ptr<vaulder_user_info> info;
    while (running) {
      if (client_->is_session_ready()) {
        (void)client_->get_usernames(names);
        (void)client_->get_user_info(info);
        (void)client_->get_active_usernames(names);
      }
      std::this_thread::yield();
    }
  });
  std::thread worker([&] {
    for (int32_t i = 0; running; ++i) {
      racing().send_notification(kEventProgress, i % 1001, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread front_end([&] {
    for (int32_t i = 1; running; ++i) {
      client_->enqueue_background_request(
          {vaulder_client::kCreateObjects, 0, std::make_shared<counted>(), i});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  synchronise_and_end();
  synchronise_and_end();  // the reconnect finds nothing new
  running = false;
  interface.join();
  worker.join();
  front_end.join();
  EXPECT_GT(racing().worked, 0);
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
