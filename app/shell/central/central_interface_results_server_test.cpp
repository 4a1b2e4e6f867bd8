// Results and notifications over a real engine client and the in-process test server (one
// server for the suite): a second member's client logging in and out reaches the log pane and
// the popups, and the server dropping the connection while the pump has a request out runs
// the store-all-states steps on the GUI thread, after which nothing is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/central/engine_request_port.h"
#include "app/shell/central/engine_result_port.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_result_handlers.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder_app {
namespace {

using vaulder::client_testing::callback_state;
using vaulder::client_testing::callbacks_state;
using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::client_testing::loopback_settings;
using vaulder::client_testing::member;
using vaulder::client_testing::test_callbacks;
using vaulder::test_peer::office;
using vaulder::test_peer::office_options;

class CentralResultsServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    callbacks_state() = callback_state{};
    office_options options;
    options.user_count = 2;
    options.object_count = 1;
    office_ = new office(options);
    server_ = new vaulder::test_server::server(*office_, {});
    directory_ = std::filesystem::temp_directory_path() /
                 ("vaulder_results_server_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    recorder_ = new event_recorder;
    engine_ = MakeEnginePort().release();
    engine_->set_callbacks(test_callbacks(recorder_));
    passphrase_ = new ObfuscatedString(office_->passphrase(office_->user_name(0)));
    EngineConnectionSettings settings;
    settings.server_host = "127.0.0.1";
    settings.server_port = server_->port();
    settings.data_directory = (directory_ / "engine").string();
    settings.user_name = office_->user_name(0);
    settings.office_name = office_->name();
    settings.password = passphrase_;
    EngineOpenFailure failure;
    ASSERT_TRUE(engine_->open(settings, &failure)) << failure.reason;
    ASSERT_TRUE(engine_->start_online());
    ASSERT_TRUE(recorder_->wait_for(vaulder::kEventSynchronisationSummary));
    engine_->release_blocked_notifications();
  }
  static void TearDownTestSuite() {
    if (engine_->is_online_session()) {
      engine_->stop_online();
      eventually([] { return engine_->get_state() == kEngineClosed; });
    }
    delete engine_;
    delete recorder_;
    delete server_;
    delete office_;
    delete passphrase_;
    callbacks_state() = callback_state{};
    std::filesystem::remove_all(directory_);
  }

 protected:
  void SetUp() override {
    frame_.data = (directory_ / "session").string();
    frame_.user = office_->user_name(0);
    frame_.office = office_->name();
    central_.Initialize(&host_, &frame_, &requests_);
    central_.InitializeResults(&results_, &handlers_, &handlers_);
    ASSERT_TRUE(central_.Start(&session_));
    log_.clear();
  }
  void TearDown() override { central_.Stop(); }

  // Hands every user-activity event since `from` to the central interface, as the frame does.
  size_t DeliverActivity(size_t from) {
    const std::vector<vaulder::engine_event> events = recorder_->events();
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i].code == vaulder::kEventUserActivity) {
        central_.ServerNotification(0, events[i].parameter, events[i].data_id);
      }
    }
    return events.size();
  }
  bool WaitForActivity(size_t from, size_t count) {
    return eventually([&] {
      const std::vector<vaulder::engine_event> events = recorder_->events();
      size_t seen = 0;
      for (size_t i = from; i < events.size(); ++i) {
        if (events[i].code == vaulder::kEventUserActivity) ++seen;
      }
      return seen >= count;
    });
  }
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  static office* office_;
  static vaulder::test_server::server* server_;
  static std::filesystem::path directory_;
  static event_recorder* recorder_;
  static EnginePort* engine_;
  static ObfuscatedString* passphrase_;

  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingHostView host_{log_};
  EngineRequestPort requests_{*engine_};
  EngineResultPort results_{*engine_};
  RecordingResultHandlers handlers_{log_};
  RecordingAreas areas_{log_};
  SessionInfo session_;
  CCentralInterface central_{std::move(areas_.areas), nullptr};
};

office* CentralResultsServerTest::office_ = nullptr;
vaulder::test_server::server* CentralResultsServerTest::server_ = nullptr;
std::filesystem::path CentralResultsServerTest::directory_;
event_recorder* CentralResultsServerTest::recorder_ = nullptr;
EnginePort* CentralResultsServerTest::engine_ = nullptr;
ObfuscatedString* CentralResultsServerTest::passphrase_ = nullptr;

TEST_F(CentralResultsServerTest, ASecondMembersLoginAndLogoutReachTheLogAndPopups) {
  const std::string other = office_->user_name(1);
  size_t mark = recorder_->events().size();
  {
    member second(directory_.string() + "_member");
    ASSERT_TRUE(
        second.client->open(loopback_settings(server_->port(), second.directory.string(), other,
                                              office_->name(), office_->passphrase(other))));
    ASSERT_TRUE(second.client->start_online());
    ASSERT_TRUE(WaitForActivity(mark, 1));
    mark = DeliverActivity(mark);
    EXPECT_TRUE(Logged("log " + other + " has connected"));
    EXPECT_TRUE(Logged("popup 0 " + other + " has connected 0 0"));
    // Locked out: the log pane hears of the logout, no popup shows.
    handlers_.locked_out = true;
    log_.clear();
  }
  ASSERT_TRUE(WaitForActivity(mark, 1));
  DeliverActivity(mark);
  EXPECT_TRUE(Logged("log " + other + " has disconnected"));
  for (const std::string& line : log_) EXPECT_EQ(line.rfind("popup", 0), std::string::npos);
}

// Last: the server ends the connection.
TEST_F(CentralResultsServerTest, TheServerDroppingMidPumpStoresStatesAndSendsNothingAfter) {
  const std::vector<uint64_t> ids = {office_->create_document(office_->user_name(0))};
  for (int i = 0; i < 2; ++i) {
    auto lock = std::make_unique<Action>();
    lock->InitLockObjects(central_.NewActionGroupId(), kDocumentObject, ids);
    ASSERT_TRUE(central_.EnqueueAction(std::move(lock), true));
  }
  central_.PumpActionsMessageHandler();
  log_.clear();
  // Set only now: the callbacks are shared with every client of the process.
  callbacks_state().store_all_states = StoreAllStatesCallback;
  delete server_;
  server_ = nullptr;
  // The connection's thread hands the steps to this thread and waits for them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (callbacks_state().store_all_states_calls == 0 || engine_->get_state() != kEngineClosed) {
    if (std::chrono::steady_clock::now() > deadline) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(engine_->get_state(), kEngineClosed);
  EXPECT_EQ(log_,
            (CentralLog{"store chat", "store messages", "store backup", "store documents lost"}));
  EXPECT_FALSE(engine_->is_online_session());
  EXPECT_FALSE(central_.IsOnline(false));
  EXPECT_TRUE(central_.Queue().IsEmpty());
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
  auto late = std::make_unique<Action>();
  late->InitLockObjects(central_.NewActionGroupId(), kDocumentObject, ids);
  ASSERT_TRUE(central_.EnqueueAction(std::move(late), true));
  central_.PumpActionsMessageHandler();
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
}

}  // namespace
}  // namespace vaulder_app
