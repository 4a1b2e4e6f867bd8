// Results and notifications over a real engine client and the in-process test server (one
// server for the suite): a second member's client logging in and out reaches the log pane and
// the popups, and the server dropping the connection while the pump has a request out runs
// the store-all-states steps on the GUI thread, after which nothing is sent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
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
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_result_handlers.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/user_messages.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder_app {
namespace {

using vaulder::client_testing::callbacks_state;
using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::client_testing::loopback_settings;
using vaulder::client_testing::member;
using vaulder::test_peer::office;

class CentralResultsServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = 1;
    options.folder = "vaulder_results_server_test";
    // The second member's documents (it manages them), shared with the first.
    options.prepare = [](office& o) {
      locked_document_ = o.create_document(o.user_name(1));
      deleted_document_ = o.create_document(o.user_name(1));
    };
    login_ = new testing::LoggedInEngine(std::move(options));
    ASSERT_EQ(login_->failure(), "");
    office_ = &login_->office();
    directory_ = login_->directory();
    recorder_ = &login_->recorder();
    engine_ = &login_->engine();
  }
  static void TearDownTestSuite() { delete login_; }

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

  // Hands every notification event since `from` to the central interface under its kind, as
  // the frame does; the events seen.
  size_t DeliverNotifications(size_t from) {
    const std::vector<vaulder::engine_event> events = recorder_->events();
    for (size_t i = from; i < events.size(); ++i) {
      const auto kind = NotificationKind(events[i].code);
      if (kind >= 0) central_.ServerNotification(kind, events[i].parameter, events[i].data_id);
    }
    return events.size();
  }
  static int32_t NotificationKind(int32_t code) {
    switch (code) {
      case vaulder::kEventUserActivity:
        return 0;
      case vaulder::kEventUsersChanged:
        return 1;
      case vaulder::kEventOfficeDataChanged:
        return 2;
      case vaulder::kEventObjectsCreated:
        return 4;
      case vaulder::kEventObjectsModified:
        return 5;
      case vaulder::kEventObjectsDeleted:
        return 6;
      case vaulder::kEventChatOpened:
        return 7;
      case vaulder::kEventChatMessage:
        return 8;
      case vaulder::kEventChatLeft:
        return 9;
      default:
        return -1;
    }
  }
  bool WaitFor(size_t from, int32_t code) {
    return eventually([&] {
      const std::vector<vaulder::engine_event> events = recorder_->events();
      for (size_t i = from; i < events.size(); ++i) {
        if (events[i].code == code) return true;
      }
      return false;
    });
  }

  static testing::LoggedInEngine* login_;
  static office* office_;
  static uint64_t locked_document_;
  static uint64_t deleted_document_;
  static std::filesystem::path directory_;
  static event_recorder* recorder_;
  static EnginePort* engine_;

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

testing::LoggedInEngine* CentralResultsServerTest::login_ = nullptr;
office* CentralResultsServerTest::office_ = nullptr;
uint64_t CentralResultsServerTest::locked_document_ = 0;
uint64_t CentralResultsServerTest::deleted_document_ = 0;
std::filesystem::path CentralResultsServerTest::directory_;
event_recorder* CentralResultsServerTest::recorder_ = nullptr;
EnginePort* CentralResultsServerTest::engine_ = nullptr;

TEST_F(CentralResultsServerTest, ASecondMembersLoginAndLogoutReachTheLogAndPopups) {
  const std::string other = office_->user_name(1);
  size_t mark = recorder_->events().size();
  {
    member second(directory_.string() + "_member");
    ASSERT_TRUE(
        second.client->open(loopback_settings(login_->server()->port(), second.directory.string(),
                                              other, office_->name(), office_->passphrase(other))));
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

// What the engine client reports of a second member's work and of the server's notices, as
// the records arrive through the engine's own notifications: each row the request or notice
// and the lines the frame's, views' and areas' handlers get.
TEST_F(CentralResultsServerTest, ASecondMembersWorkAndTheServersNoticesReachTheHandlers) {
  const std::string other = office_->user_name(1);
  const size_t before_login = recorder_->events().size();
  member second(directory_.string() + "_worker");
  ASSERT_TRUE(
      second.client->open(loopback_settings(login_->server()->port(), second.directory.string(),
                                            other, office_->name(), office_->passphrase(other))));
  ASSERT_TRUE(second.client->start_online());
  ASSERT_TRUE(second.recorder.wait_for(vaulder::kEventSynchronisationSummary));
  second.client->release_blocked_notifications();  // its answers reach its recorder
  ASSERT_TRUE(WaitForActivity(before_login, 1));   // its login, before the rows
  const std::string locked = std::to_string(locked_document_);
  const std::string deleted = std::to_string(deleted_document_);
  uint64_t chat_id = 0;
  struct Row {
    const char* name;
    int32_t code;                 // the event the first member's engine client raises
    std::function<void()> cause;  // what the second member or the server does
    std::vector<std::string> expected;
  };
  int32_t request = 0;
  const std::vector<Row> rows = {
      {"a lock by the second member: the document refreshes, no line",
       vaulder::kEventObjectsModified,
       [&] { ASSERT_TRUE(second.client->request_lock_objects({locked_document_}, request)); },
       {"doc refresh " + locked}},
      {"a deletion by the second member",
       vaulder::kEventObjectsDeleted,
       [&] { ASSERT_TRUE(second.client->request_delete_objects({deleted_document_}, request)); },
       {"doc gone " + deleted + " " + other, "msg gone " + deleted + " " + other}},
      {"a status text: the user's status, not a connection",
       vaulder::kEventUserActivity,
       [&] { ASSERT_TRUE(second.client->request_change_user_status("at lunch", request)); },
       {"users status " + other + " at lunch", "chat status " + other + " at lunch"}},
      {"a chat the second member opens",
       vaulder::kEventChatOpened,
       [&] {
         ASSERT_TRUE(second.client->request_open_chat({other, office_->user_name(0)},
                                                      office_->next_timestamp(), request));
       },
       {}},
      {"user data the server pushes",
       vaulder::kEventUsersChanged,
       [&] {
         msg_sn_modify_user modify;
         modify.user = office_->find_user(other)->clone_safe();
         login_->server()->push(modify);
       },
       {"refresh user data", "doc display filter", "users refresh"}},
      {"office data the server pushes",
       vaulder::kEventOfficeDataChanged,
       [&] {
         msg_sn_set_office_data notice;
         office_->get_office_data(notice.office_data);
         login_->server()->push(notice);
       },
       {"refresh user data"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t mark = recorder_->events().size();
    log_.clear();
    request = 0;
    row.cause();
    ASSERT_TRUE(WaitFor(mark, row.code));
    // The second member sends one request at a time: the next row's waits for this answer.
    if (request != 0) {
      ASSERT_TRUE(eventually([&] {
        for (const vaulder::engine_event& e : second.recorder.events()) {
          if (e.code == vaulder::kEventRequestSucceeded && e.parameter == request) return true;
        }
        return false;
      }));
    }
    DeliverNotifications(mark);
    if (row.code == vaulder::kEventChatOpened) {
      // The chat id is the server's: the line names it.
      ASSERT_FALSE(log_.empty());
      const std::string& first = log_.front();
      ASSERT_EQ(first.rfind("chat new ", 0), 0u) << first;
      chat_id = std::stoull(first.substr(9));
      const std::string id = std::to_string(chat_id);
      EXPECT_EQ(log_, (CentralLog{"chat new " + id + " " + other + " 2",
                                  "popup 3 New chat from " + other + " " + id + " " + id}));
      continue;
    }
    EXPECT_EQ(log_, row.expected);
  }
  EXPECT_NE(chat_id, 0u);
  EXPECT_EQ(office_->object_copy(deleted_document_), nullptr);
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
  login_->DropServer();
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
