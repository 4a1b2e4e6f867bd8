// Results and notifications over a real engine client and the in-process test
// server (one server for the suite): a second member's client logging in and
// out reaches the log pane and the popups, and the server dropping the
// connection while the pump has a request out runs the store-all-states steps
// on the GUI thread, after which nothing is sent.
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
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_result_handlers.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_audit.h"
#include "engine/records/object_audit_info.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/secure/clear_buffer.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::callbacks_state;
using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::client_testing::loopback_settings;
using vaulder::client_testing::member;
using vaulder::stream_testing::Bytes;
using vaulder::test_peer::office;

// The code of the object's newest audit (2 Lock, 3 Unlock, 11 Modify Version Metadata, 12 Rollback
// Version ...).
int32_t NewestAction(const vaulder_object& object) {
  // An object with no audits gives 0, which is none of the codes the tests compare with, so a
  // missing audit shows as a failed comparison and back() isn't called on an empty list.
  return object.get_audits().empty() ? 0 : object.get_audits().back()->get_action();
}

// The engine login, office and event recorder are static and shared by the tests here, while the
// central interface and its recording doubles are built anew for each test. The recorder goes on
// collecting over the whole suite, so a test notes events().size() as a mark before it causes
// something and looks only at events from that mark on. Nothing in the fixture passes events on by
// itself: the Deliver methods do it on the test's thread, so the lines in log_ come at a known
// point.
class CentralResultsServerTest : public ::testing::Test {
 public:
  // Runs once, before the first test. The documents have to exist in the office before the engine
  // logs in, which is why they are made in the prepare hook and not in a test; their ids go to
  // static members because no fixture object exists yet.
  static void SetUpTestSuite() {
    testing::LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = 1;
    options.folder = "vaulder_results_server_test";
    // The second member's documents (it manages them), shared with the first.
    options.prepare = [](office& o) {
      // The argument to create_document is the member who manages the document: user 0 is the one
      // logged in through engine_, user 1 the second member.
      locked_document_ = o.create_document(o.user_name(1));
      deleted_document_ = o.create_document(o.user_name(1));
      // The first member's own document (it manages it), and one the second
      // shares with it.
      own_document_ = o.create_document(o.user_name(0));
      shared_document_ = o.create_document(o.user_name(1));
    };
    login_ = new testing::LoggedInEngine(std::move(options));
    // failure() is empty after a good login. Otherwise the assertion returns here, and the
    // pointers below stay null.
    ASSERT_EQ(login_->failure(), "");
    // office_, recorder_ and engine_ are borrowed from login_ and last as long as it does; the
    // directory is kept as a copy.
    office_ = &login_->office();
    directory_ = login_->directory();
    recorder_ = &login_->recorder();
    engine_ = &login_->engine();
  }
  // Ends the life of what office_, recorder_ and engine_ point to, so it has to wait until the
  // last test is done.
  static void TearDownTestSuite() { delete login_; }

 protected:
  // Starts a fresh central session over the engine that is already logged in. The order counts:
  // the frame's fields are filled before Initialize gets its address, and the handlers are
  // registered before Start. Clearing the log last drops the lines that starting up wrote, so a
  // test's comparisons begin from an empty log.
  void SetUp() override {
    frame_.data = (directory_ / "session").string();
    frame_.user = office_->user_name(0);
    frame_.office = office_->name();
    central_.Initialize(&host_, &frame_, engine_);
    handlers_.RegisterWith(central_.Results());
    ASSERT_TRUE(central_.Start(&session_));
    log_.clear();
  }
  // Stops the session while the doubles it reports to are still alive; the members are destroyed
  // only after this.
  void TearDown() override { central_.Stop(); }

  // Hands every user-activity event since `from` to the central interface, as
  // the frame does.
  size_t DeliverActivity(size_t from) {
    // Works on a copy of the list, as the engine can add events while the loop runs. The size
    // returned is the copy's, so an event that arrives meanwhile lies at or after the new mark and
    // is left for the next call.
    const std::vector<vaulder::engine_event> events = recorder_->events();
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i].code == vaulder::kEventUserActivity) {
        central_.ServerNotification(0, events[i].parameter, events[i].data_id);
      }
    }
    return events.size();
  }
  // Polls until at least `count` user-activity events lie at or after `from`. It only waits: the
  // events still have to be handed on with one of the Deliver methods. False means they did not
  // come in time.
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
  // Compares whole lines, so the caller has to give the exact text, with the prefix the recording
  // double writes, such as "log " or "popup 0 ".
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  // Hands every notification event since `from` to the central interface under
  // its kind, as the frame does; the events seen.
  size_t DeliverNotifications(size_t from) {
    // A copy again, for the same reason as in DeliverActivity. Events without a notification kind,
    // such as request answers, are passed over, and the order of arrival is kept.
    const std::vector<vaulder::engine_event> events = recorder_->events();
    for (size_t i = from; i < events.size(); ++i) {
      const auto kind = NotificationKind(events[i].code);
      if (kind >= 0) central_.ServerNotification(kind, events[i].parameter, events[i].data_id);
    }
    return events.size();
  }
  // Maps an engine event code to the kind number ServerNotification takes. No event here maps to
  // 3. The default of -1 is what the caller's `kind >= 0` test filters out, so an event without a
  // case is dropped silently.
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
  // The response kind of a request event, as the frame hands it on (-1: not a
  // response).
  static int32_t ResponseKind(int32_t code) {
    // These numbers are a separate series from NotificationKind's: 0 here is a request that
    // succeeded, there it is user activity. A kind must therefore go to ServerRequestResponse and
    // not to ServerNotification.
    switch (code) {
      case vaulder::kEventRequestSucceeded:
        return 0;
      case vaulder::kEventRequestFailed:
        return 1;
      case vaulder::kEventNameInUse:
        return 2;
      case vaulder::kEventRequestRefusedForUser:
        return 3;
      case vaulder::kEventUploadStarted:
        return 4;
      case vaulder::kEventUploadWaiting:
        return 5;
      case vaulder::kEventUploadAborted:
        return 6;
      case vaulder::kEventUploadStoreFailed:
        return 7;
      // Two events share one kind, so a progress report and an answered chunk reach the central
      // interface in the same way.
      case vaulder::kEventUploadProgress:
      case vaulder::kEventUploadChunkAnswered:
        return 8;
      case vaulder::kEventUploadFinished:
        return 9;
      case vaulder::kEventDownloadStarted:
        return 10;
      case vaulder::kEventDownloadAborted:
        return 11;
      case vaulder::kEventDownloadChunksAnswered:
        return 12;
      case vaulder::kEventDownloadFinished:
        return 13;
      default:
        return -1;
    }
  }
  // Hands every response event since `from` to the central interface; the
  // events seen.
  size_t DeliverResponses(size_t from) {
    // Passes on the whole run of responses in order of arrival. For an upload that is kind 4 when
    // it starts, 8 for progress and 9 at the end, all from one call.
    const std::vector<vaulder::engine_event> events = recorder_->events();
    for (size_t i = from; i < events.size(); ++i) {
      const int32_t kind = ResponseKind(events[i].code);
      if (kind >= 0) central_.ServerRequestResponse(kind, events[i].parameter, events[i].data_id);
    }
    return events.size();
  }
  // Asks the engine at the moment of the call. The request rows call it while building their
  // action, so a row gets the value left by the rows before it and not one from the start of the
  // test.
  int64_t Timestamp(uint64_t id) {
    vaulder_object_info info;
    EXPECT_TRUE(engine_->get_object_info(id, vaulder_object_info::kCreation, info));
    return static_cast<int64_t>(info.get_timestamp());
  }
  // The newest timestamp in the user list as the engine knows it, which the requests carry as the
  // last known user timestamp. If no list comes back, the expectations record the failure and 0 is
  // returned, so the test goes on without a null dereference.
  int64_t UserListTimestamp() {
    std::unique_ptr<vaulder_user_info> users;
    EXPECT_TRUE(engine_->get_user_info(users));
    return users != nullptr ? users->get_newest_timestamp() : 0;
  }
  // The handlers' lines: the frame's transaction and status lines left out.
  CentralLog HandlerLines() const {
    CentralLog lines;
    for (const std::string& line : log_) {
      // rfind with position 0 can match only at the start of the line, which makes it a prefix
      // test. "status x" is left out, while "users status bob at lunch" stays because it begins
      // with "users".
      if (line.rfind("status ", 0) == 0 || line == "begin transaction" ||
          line == "end transaction") {
        continue;
      }
      lines.push_back(line);
    }
    return lines;
  }
  // Waits for an event with this code at or after `from`, whatever its parameter. The caller's
  // mark is what keeps an earlier event of the same code from ending the wait at once.
  bool WaitFor(size_t from, int32_t code) {
    return eventually([&] {
      const std::vector<vaulder::engine_event> events = recorder_->events();
      for (size_t i = from; i < events.size(); ++i) {
        if (events[i].code == code) return true;
      }
      return false;
    });
  }

  // login_ owns the server, office and client of the suite. The members below it are borrowed
  // pointers, document ids the office gave out and a copied path, all set in SetUpTestSuite.
  static testing::LoggedInEngine* login_;
  static office* office_;
  static uint64_t locked_document_;
  static uint64_t deleted_document_;
  static uint64_t own_document_;
  static uint64_t shared_document_;
  static std::filesystem::path directory_;
  static event_recorder* recorder_;
  static EnginePort* engine_;

  // The order of these members matters. The doubles hold a reference to log_, so it is declared
  // before them, and central_ comes last, so it is built after the doubles and destroyed before
  // them.
  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingHostView host_{log_};
  RecordingResultHandlers handlers_{log_};
  RecordingAreas areas_{log_};
  SessionInfo session_;
  // The areas are moved out of areas_ here. The tests still reach the documents double through
  // areas_.documents, not through areas_.areas.
  CCentralInterface central_{std::move(areas_.areas), nullptr};
};

// Null and 0 until SetUpTestSuite fills them; static members need these definitions outside the
// class.
testing::LoggedInEngine* CentralResultsServerTest::login_ = nullptr;
office* CentralResultsServerTest::office_ = nullptr;
uint64_t CentralResultsServerTest::locked_document_ = 0;
uint64_t CentralResultsServerTest::deleted_document_ = 0;
uint64_t CentralResultsServerTest::own_document_ = 0;
uint64_t CentralResultsServerTest::shared_document_ = 0;
std::filesystem::path CentralResultsServerTest::directory_;
event_recorder* CentralResultsServerTest::recorder_ = nullptr;
EnginePort* CentralResultsServerTest::engine_ = nullptr;

TEST_F(CentralResultsServerTest, ASecondMembersLoginAndLogoutReachTheLogAndPopups) {
  const std::string other = office_->user_name(1);
  // Taken before the second client opens, so that its login event can't slip in ahead of the mark
  // and be missed.
  size_t mark = recorder_->events().size();
  {
    // The inner block bounds the second member's life: its destruction at the closing brace is
    // what logs it out. It gets a directory of its own, next to the first member's.
    member second(directory_.string() + "_member");
    ASSERT_TRUE(
        second.client->open(loopback_settings(login_->server()->port(), second.directory.string(),
                                              other, office_->name(), office_->passphrase(other))));
    ASSERT_TRUE(second.client->start_online());
    ASSERT_TRUE(WaitForActivity(mark, 1));
    // Moves the mark past the login, so the wait after the block can be met only by a later event,
    // the logout.
    mark = DeliverActivity(mark);
    EXPECT_TRUE(Logged("log " + other + " has connected")) << ::testing::PrintToString(log_);
    EXPECT_TRUE(Logged("popup 0 " + other + " has connected 0 0"));
    // Locked out: the log pane hears of the logout, no popup shows.
    handlers_.locked_out = true;
    log_.clear();
  }
  ASSERT_TRUE(WaitForActivity(mark, 1));
  DeliverActivity(mark);
  EXPECT_TRUE(Logged("log " + other + " has disconnected")) << ::testing::PrintToString(log_);
  // npos means that the line does not begin with "popup"; the word further inside a line would not
  // count.
  for (const std::string& line : log_) EXPECT_EQ(line.rfind("popup", 0), std::string::npos);
}

// What the engine client reports of a second member's work and of the server's
// notices, as the records arrive through the engine's own notifications: each
// row the request or notice and the lines the frame's, views' and areas'
// handlers get.
TEST_F(CentralResultsServerTest, ASecondMembersWorkAndTheServersNoticesReachTheHandlers) {
  const std::string other = office_->user_name(1);
  // Marks the point before the second member exists, so the wait below finds its login however
  // early it arrives.
  const size_t before_login = recorder_->events().size();
  member second(directory_.string() + "_worker");
  ASSERT_TRUE(
      second.client->open(loopback_settings(login_->server()->port(), second.directory.string(),
                                            other, office_->name(), office_->passphrase(other))));
  ASSERT_TRUE(second.client->start_online());
  // The rows send requests from this client, so the test first lets its synchronisation finish.
  ASSERT_TRUE(second.recorder.wait_for(vaulder::kEventSynchronisationSummary));
  second.client->release_blocked_notifications();  // its answers reach its recorder
  // If the login event came after the first row's mark, DeliverNotifications would hand it on as
  // well and add a "has connected" line to what that row expects.
  ASSERT_TRUE(WaitForActivity(before_login, 1));   // its login, before the rows
  const std::string locked = std::to_string(locked_document_);
  const std::string deleted = std::to_string(deleted_document_);
  // Counted before the rows lock and unlock document 1. The unlock drops one version, so with 3
  // here the office must hold 2 at the end.
  const size_t versions_before = office_->object_copy(1)->get_versions().size();
  uint64_t chat_id = 0;
  // One step of the test. `expected` is left empty for the two rows whose lines contain an id the
  // server chooses; the loop builds those lines from the log instead.
  struct Row {
    const char* name;
    int32_t code;                 // the event the first member's engine client raises
    std::function<void()> cause;  // what the second member or the server does
    std::vector<std::string> expected;
  };
  // The causes capture this by reference and the second client writes its request id into it. It
  // stays 0 when the server pushes a notice, which tells the loop that there is no answer to wait
  // for.
  int32_t request = 0;
  const std::vector<Row> rows = {
      {"a lock by the second member: the document refreshes, no line",
       vaulder::kEventObjectsModified,
       [&] { ASSERT_TRUE(second.client->request_lock_objects({locked_document_}, request)); },
       {"doc refresh " + locked}},
      // The office's own document (1, with complete versions): the second
      // member starts a version and gives up before uploading it.
      {"the second member locks the office's document: a refresh only",
       vaulder::kEventObjectsModified,
       [&] { ASSERT_TRUE(second.client->request_lock_objects({1}, request)); },
       {"doc refresh 1"}},
      {"the second member's unlock drops its unfinished version (a rollback): "
       "a refresh only",
       vaulder::kEventObjectsModified,
       [&] { ASSERT_TRUE(second.client->request_unlock_objects({1}, request)); },
       {"doc refresh 1"}},
      {"a document the second member creates and shares",
       vaulder::kEventObjectsCreated,
       [&] {
         auto entries = std::make_shared<std::vector<vaulder_client_create_object_parameters>>(1);
         auto& entry = entries->front();
         entry.object_type = kDocumentObject;
         // The second client's own view of the user list supplies the timestamp, since it is the
         // one that sends the request.
         std::unique_ptr<vaulder_user_info> users;
         ASSERT_TRUE(second.client->get_user_info(users));
         entry.last_known_user_timestamp = users->get_newest_timestamp();
         entry.header = std::make_unique<ClearBuffer>("header of the second member's");
         entry.metadata = std::make_unique<ClearBuffer>("metadata of the second member's");
         // The unique id is derived from the object type and the header, so the header has to be
         // set first.
         vaulder::client_testing::office_unique_id(kDocumentObject, *entry.header, entry.unique_id);
         entry.share_list.set_permissions(other, vaulder_object_share_list::kManager);
         // The first member is put on the share list as a reader; the row then waits for that
         // member's client to report the new document.
         entry.share_list.set_permissions(office_->user_name(0),
                                          vaulder_object_share_list::kReader);
         ASSERT_TRUE(second.client->enqueue_request_create_objects(entries, request));
       },
       {}},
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
         // The record is a clone of the one the office holds, sent unchanged. No member asked for
         // it, so the lines expected come from the notice alone.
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
  // The order within a row: mark and clear, cause, wait for the first member's event, wait for the
  // second member's answer, and only then deliver and compare. Marking before the cause is what
  // lets a fast event count.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t mark = recorder_->events().size();
    log_.clear();
    request = 0;
    row.cause();
    ASSERT_TRUE(WaitFor(mark, row.code));
    // The second member sends one request at a time: the next row's waits for
    // this answer.
    if (request != 0) {
      // Searches the second member's events from the beginning, as the request id already picks
      // out the right answer. Without it a row could start its request while the last one is still
      // open.
      ASSERT_TRUE(eventually([&] {
        for (const vaulder::engine_event& e : second.recorder.events()) {
          if (e.code == vaulder::kEventRequestSucceeded && e.parameter == request) return true;
        }
        return false;
      }));
    }
    DeliverNotifications(mark);
    if (row.code == vaulder::kEventObjectsCreated) {
      // The document's id is the server's: the lines name it.
      ASSERT_FALSE(log_.empty());
      const std::string& first = log_.front();
      ASSERT_EQ(first.rfind("doc refresh ", 0), 0u) << first;
      // "doc refresh " has 12 characters, so "doc refresh 42" gives "42". The log line must then
      // end in ": doc42" and the popup must carry 42 as its last value.
      const std::string id = first.substr(12);
      const std::string line = "Document created by " + other + ": doc" + id;
      EXPECT_EQ(log_, (CentralLog{first, "log " + line, "popup 1 " + line + " 0 " + id}));
      continue;
    }
    if (row.code == vaulder::kEventChatOpened) {
      // The chat id is the server's: the line names it.
      ASSERT_FALSE(log_.empty());
      const std::string& first = log_.front();
      ASSERT_EQ(first.rfind("chat new ", 0), 0u) << first;
      // "chat new " has 9 characters. From "chat new 77 bob 2" the rest is "77 bob 2", and stoull
      // stops at the space, giving 77. The popup has to name that id twice.
      chat_id = std::stoull(first.substr(9));
      const std::string id = std::to_string(chat_id);
      EXPECT_EQ(log_, (CentralLog{"chat new " + id + " " + other + " 2",
                                  "popup 3 New chat from " + other + " " + id + " " + id}));
      continue;
    }
    // Compares the whole log, so an extra line or another order fails the row as much as a missing
    // line does.
    EXPECT_EQ(log_, row.expected);
  }
  // Still 0 if the chat row never got as far as reading the id.
  EXPECT_NE(chat_id, 0u);
  EXPECT_EQ(office_->object_copy(deleted_document_), nullptr);
  // What the engine merged of the unfinished upload's end, as other members hear
  // of it: the Rollback Version audit (12, change code 0x200) with the Unlock
  // (3, change code 0x2) after it.
  vaulder_object_info merged;
  // Asks the first member's engine, not the office: this checks what was merged from the
  // notifications. The office's own copy is checked after it.
  ASSERT_TRUE(engine_->get_object_info(1, vaulder_object_info::kAudits, merged));
  std::vector<int32_t> actions;
  for (const vaulder_object_audit_info* audit : merged.get_audits()) {
    actions.push_back(audit->action);
  }
  // Fatal, because end() - 2 below needs at least two elements.
  ASSERT_GE(actions.size(), 2u);
  // Compares just the tail, as document 1 has audits from before the rows: {2, 12, 3} passes
  // through its last two, 12 then 3.
  EXPECT_EQ(std::vector<int32_t>(actions.end() - 2, actions.end()), (std::vector<int32_t>{12, 3}))
      << ::testing::PrintToString(actions);
  const std::unique_ptr<vaulder_object> abandoned = office_->object_copy(1);
  EXPECT_EQ(abandoned->get_versions().size() + 1, versions_before)
      << "the unfinished version was rolled back";
  EXPECT_EQ(NewestAction(*abandoned), 3);
}

// Builds an action for the types whose fields the rows fill in directly; where an Init method is
// used, the rows call that instead. The object type is set to document throughout, also for user
// and chat actions that name no object.
std::unique_ptr<Action> Make(int32_t type, std::vector<uint64_t> ids = {}) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->object_type = kDocumentObject;
  action->object_ids = std::move(ids);
  return action;
}

// Each request type through the pump, the engine client and the server, its
// response events handed to the central interface as the frame hands them: the
// handlers each kind reaches (routing by action type and object type), and what
// the server then holds. The rows run in order on the suite's office; later
// rows build on earlier ones (the version rows on the lock).
TEST_F(CentralResultsServerTest, EachRequestTypesResponseReachesItsHandlersAndTheServer) {
  const uint64_t own = own_document_;
  const std::string me = office_->user_name(0);
  const std::string other = office_->user_name(1);
  const std::string id = std::to_string(own);
  // These four carry results from one row to later ones. The lambdas capture them by reference and
  // read them when they run, so a row that fills one has to come before the rows that use it.
  uint32_t version = 0;
  uint32_t dropped = 0;
  uint64_t created = 0;
  uint64_t chat = 0;
  const Bytes content = vaulder::stream_testing::RandomBytes(100000, 7);
  const auto upload = [&](uint32_t of_version, const Bytes& bytes) {
    auto action = std::make_unique<Action>();
    // The stream gets a raw pointer and a length. The bytes are `content`, which is declared ahead
    // of the rows and lives to the end of the test, so the pointer stays valid while the pump
    // reads from it.
    action->InitUploadVersion(0, kDocumentObject, own, of_version, true,
                              std::make_unique<MemoryConstructorInputStream>(
                                  16384, vaulder::stream_identity{}, nullptr, bytes.data(),
                                  static_cast<uint32_t>(bytes.size())),
                              "", true, false, false, false);
    return action;
  };
  const auto new_version = [&] {
    auto action = std::make_unique<Action>();
    // The timestamp is read when the row runs. This is used for two rows, and the document changes
    // between them.
    action->InitCreateVersion(0, kDocumentObject, own, Timestamp(own), 3, 0,
                              std::make_unique<ClearBuffer>("version metadata"), nullptr, false);
    return action;
  };
  // Fetches a new copy from the office on each call, so a check sees the state after its own
  // request. The copy goes away at the end of the full expression, so pointers taken out of it
  // must not be kept.
  const auto stored = [&] { return office_->object_copy(own); };
  const auto create = [&](const char* header) {
    std::vector<vaulder_client_create_object_parameters> entries(1);
    entries[0].object_type = kDocumentObject;
    entries[0].last_known_user_timestamp = UserListTimestamp();
    entries[0].header = std::make_unique<ClearBuffer>(header);
    entries[0].metadata = std::make_unique<ClearBuffer>("metadata");
    // With the same header the id comes out the same, which is how the later rows that pass
    // "header of created" again run into the name already in use.
    vaulder::client_testing::office_unique_id(kDocumentObject, *entries[0].header,
                                              entries[0].unique_id);
    entries[0].share_list.set_permissions(me, vaulder_object_share_list::kManager);
    auto action = std::make_unique<Action>();
    action->InitCreateObjects(0, kDocumentObject, std::move(entries));
    action->file_names = {"created.txt"};
    return action;
  };
  const auto recovery = [&](int32_t type) {
    std::unique_ptr<vaulder_user> target;
    EXPECT_TRUE(engine_->get_user(other, target));
    auto action = Make(type);
    action->target_user_name = other;
    // The timestamp tells the server which record is meant. If the engine has no such user the
    // value is 1, and the expectation above has already recorded the failure.
    action->recovery_value = target != nullptr ? target->get_timestamp() : 1;
    return action;
  };
  // The member's record as the server holds it, changed as the recovery flows change it.
  const auto stored_user = [&](int32_t type, const std::string& description) {
    // Read from the office when the row runs, so it includes the full name the "manage users" row
    // set; storing an older record would undo that. The description serves as a marker that the
    // row's check reads back.
    std::unique_ptr<vaulder_user> record = office_->find_user(other);
    record->set_description(description);
    auto action = Make(type);
    action->user = std::move(record);
    return action;
  };
  // The note stands between the first paragraph and the closing sentence and has to bring its own
  // blank line. With an empty note the two simply follow each other.
  const auto duplicate = [](const std::string& note) {
    return "You attempted to create a document with the same name and folders as an existing "
           "document.\n\n" +
           note + "Please choose a different name or folder for the document and try again.";
  };
  // The loop calls `make` just before queueing, `expected` after the responses are delivered and
  // `check` last. `expected` may therefore read ids out of the log and store them for `check` and
  // for later rows. `until` differs by request: an upload ends with its finished event, a refusal
  // with the failure or name-in-use event.
  struct Row {
    const char* name;
    std::function<std::unique_ptr<Action>()> make;
    int32_t until;  // the event that ends the request
    std::function<CentralLog()> expected;
    std::function<void()> check;  // what the server holds
  };
  const std::vector<Row> rows = {
      {"set private data",
       [&] {
         areas_.documents->on_merge = [&](Action& a) {
           (*a.merged_private_data)[0].object_id = own;
           (*a.merged_private_data)[0].object = std::make_unique<ClearBuffer>("my notes");
         };
         // The change record is the documents area's to merge; the double's merge above
         // stands in for it.
         PrivateDataChangeList changes;
         // One change record for the one id in the action, so the two lists match in length.
         changes.push_back(std::make_unique<PrivateDataChanges>());
         auto action = std::make_unique<Action>();
         action->InitSetPrivateData(0, kDocumentObject, {own}, std::move(changes));
         return action;
       },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"doc refresh " + id}; },
       [&] { EXPECT_NE(office_->object_private_data(me, own), nullptr); }},
      {"lock", [&] { return Make(kActionLockObjects, {own}); }, vaulder::kEventRequestSucceeded,
       [&] { return CentralLog{"doc locked " + id}; },
       [&] { EXPECT_EQ(NewestAction(*stored()), 2); }},
      {"create version", new_version, vaulder::kEventRequestSucceeded,
       [&] { return CentralLog{"doc modified " + id}; },
       [&] {
         // Fatal, since back() on the next line needs a version to exist.
         ASSERT_FALSE(stored()->get_versions().empty());
         // Kept for the upload, metadata and rollback rows, which all refer to this first version.
         version = stored()->get_versions().back()->get_version_id();
         EXPECT_FALSE(stored()->get_versions().back()->is_complete());
       }},
      {"upload", [&] { return upload(version, content); }, vaulder::kEventUploadFinished,
       [&] {
         // Started (the document changes), progress (the first and 1.0 always, others at most
         // every 200 ms), done.
         CentralLog lines = {"doc changed " + id};
         // How many progress lines there are depends on timing, so they are copied from the log
         // itself. The comparison still proves that they stand between the "changed" and "done"
         // lines and that nothing else is mixed in.
         for (const std::string& line : log_) {
           if (line.rfind("doc upload progress " + id, 0) == 0) lines.push_back(line);
         }
         lines.push_back("doc upload done " + id);
         // Four lines are the change, two progress lines and the end. The next check takes the
         // line before the last, which has to be the progress at 1.000000; at least two lines are
         // present at this point, so the index is within range.
         EXPECT_GE(lines.size(), 4u);
         EXPECT_EQ(lines[lines.size() - 2],
                   "doc upload progress " + id + " " + std::to_string(version) + " 1.000000");
         return lines;
       },
       [&] {
         EXPECT_TRUE(stored()->get_versions().back()->is_complete());
         EXPECT_FALSE(office_->version_content(own, version).empty());
       }},
      {"version metadata",
       [&] {
         SerializedObjectList metadata;
         // One piece of metadata for the one version id passed below; the two lists go together by
         // position.
         metadata.push_back(std::make_unique<ClearBuffer>("renamed version"));
         auto action = std::make_unique<Action>();
         action->InitModifyVersionMetadata(0, kDocumentObject, own, Timestamp(own), true, {version},
                                           std::move(metadata), nullptr);
         return action;
       },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"doc modified " + id}; },
       [&] { EXPECT_EQ(NewestAction(*stored()), 11); }},
      {"a second version", new_version, vaulder::kEventRequestSucceeded,
       [&] { return CentralLog{"doc modified " + id}; },
       [&] { dropped = stored()->get_versions().back()->get_version_id(); }},
      {"rollback",
       [&] {
         auto action = std::make_unique<Action>();
         // Names the version the row before created and did not upload. Afterwards the newest
         // version must again be the uploaded one.
         action->InitRollBackVersion(0, kDocumentObject, own, true, dropped, nullptr);
         return action;
       },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"doc modified " + id}; },
       [&] {
         EXPECT_EQ(NewestAction(*stored()), 12);
         EXPECT_EQ(stored()->get_versions().back()->get_version_id(), version);
       }},
      {"share list",
       [&] {
         std::vector<vaulder_client_modify_object_share_list_parameters> entries(1);
         entries[0].object_id = own;
         // The lock taken in the second row has been held through the version rows. With keep_lock
         // false this request gives it up, and the check below finds no lock on the document.
         entries[0].keep_lock = false;
         entries[0].last_known_user_timestamp = UserListTimestamp();
         // The sender lists itself as manager again, next to the new reader: the entry carries the
         // list of permissions, not just the addition.
         entries[0].share_list.set_permissions(me, vaulder_object_share_list::kManager);
         entries[0].share_list.set_permissions(other, vaulder_object_share_list::kReader);
         auto action = std::make_unique<Action>();
         action->InitModifySharelists(0, kDocumentObject, {own}, {Timestamp(own)},
                                      std::move(entries));
         return action;
       },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"doc modified " + id}; },
       [&] {
         uint32_t permissions = 0;
         EXPECT_TRUE(stored()->get_share_list().get_permissions(other, &permissions));
         EXPECT_EQ(permissions, vaulder_object_share_list::kReader);
         std::string holder;
         int64_t time = 0;
         uint64_t token = 0;
         EXPECT_FALSE(stored()->get_lock_info(&holder, &time, &token)) << "released with it";
       }},
      {"create objects", [&] { return create("header of created"); },
       vaulder::kEventRequestSucceeded,
       [&] {
         // The new id is the server's: the line names it.
         const std::string prefix = "doc created ";
         // "doc created 57" gives 57. If no such line was logged, `created` stays 0, and both the
         // comparison and the check after it fail.
         for (const std::string& line : log_) {
           if (line.rfind(prefix, 0) == 0) created = std::stoull(line.substr(prefix.size()));
         }
         return CentralLog{prefix + std::to_string(created)};
       },
       [&] {
         ASSERT_NE(created, 0u);
         EXPECT_NE(office_->object_copy(created), nullptr);
       }},
      {"the same name and folders again", [&] { return create("header of created"); },
       vaulder::kEventNameInUse, [&] { return CentralLog{"box " + duplicate("")}; }, [] {}},
      {"the same again, the existing document deleted (hidden)",
       [&] {
         // Makes the handlers treat the document of the first creation as hidden, which brings the
         // extra note into the message. The request itself is the same as in the row before.
         handlers_.hidden_document = created;
         return create("header of created");
       },
       vaulder::kEventNameInUse,
       [&] {
         // Put back here because this runs after the response was delivered; resetting it in
         // `make` would be too early for the handler that reads it.
         handlers_.hidden_document = 0;
         return CentralLog{
             "box " + duplicate("(Note that the existing document is marked as deleted and can "
                                "be found in your Deleted Documents filter.)\n\n")};
       },
       [] {}},
      {"unshare", [&] { return Make(kActionUnshareObjects, {shared_document_}); },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{}; },
       [&] {
         // The second member manages this document; after the request the first member has no
         // entry left in its share list.
         uint32_t permissions = 0;
         EXPECT_FALSE(office_->object_copy(shared_document_)
                          ->get_share_list()
                          .get_permissions(me, &permissions));
       }},
      {"options",
       [&] {
         auto action = Make(kActionModifyUserOptions);
         action->user_options = std::make_unique<ClearBuffer>("changed options");
         return action;
       },
       vaulder::kEventRequestSucceeded,
       [&] {
         return CentralLog{"refresh user data", "update filters"};
       },
       [] {}},
      {"current user",
       [&] {
         // Starts from the engine's current record and changes one field, so the rest of the
         // record goes back as it was.
         std::unique_ptr<vaulder_user> current;
         EXPECT_TRUE(engine_->get_current_user(current));
         current->set_phone("+44 20 7946 0999");
         auto action = Make(kActionModifyCurrentUser);
         action->user = std::move(current);
         return action;
       },
       vaulder::kEventRequestSucceeded,
       [&] {
         return CentralLog{"refresh user data", "users refresh"};
       },
       [&] { EXPECT_EQ(office_->find_user(me)->get_phone(), "+44 20 7946 0999"); }},
      {"manage users",
       [&] {
         std::unique_ptr<vaulder_user> changed;
         EXPECT_TRUE(engine_->get_user(other, changed));
         changed->set_full_name("Renamed Member");
         // The record is sent in a list of user changes, and the mark states that this one was
         // changed.
         changed->set_change_mark(vaulder_user::kChanged);
         auto action = Make(kActionManageUsers);
         action->user_changes.push_back(std::move(changed));
         return action;
       },
       vaulder::kEventRequestSucceeded,
       [&] {
         // The user manager's log is a message the server makes: the messages area shows
         // it, selected.
         std::string log_line;
         // The message id is the server's, so the line is taken from the log and put into the
         // expected list. Its place at the end is still compared.
         for (const std::string& line : log_) {
           if (line.rfind("msg update ", 0) == 0) log_line = line;
         }
         // " select" with its space has 7 characters, so this looks at the end of the line.
         EXPECT_EQ(log_line.substr(log_line.size() - 7), " select");
         return CentralLog{
             "refresh user data",           "users refresh", "host type 2", "documents filter 101",
             "messages filter 201 refresh", log_line};
       },
       [&] { EXPECT_EQ(office_->find_user(other)->get_full_name(), "Renamed Member"); }},
      // Key recovery: the officer fetches the member's record for each of the three flows
      // (its current timestamp names it), then stores a recovered and a disclosed record.
      {"password reset material", [&] { return recovery(kActionGetPasswordResetMaterial); },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"password reset wizard"}; },
       [&] { EXPECT_EQ(handlers_.recovery_user, other); }},
      {"account recovery material", [&] { return recovery(kActionGetAccountRecoveryMaterial); },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"account recovery"}; },
       [&] { EXPECT_EQ(handlers_.recovery_user, other); }},
      {"disclosure material", [&] { return recovery(kActionGetDisclosureMaterial); },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"account recovery disclose"}; },
       [&] { EXPECT_EQ(handlers_.recovery_user, other); }},
      {"recovery material named by an old timestamp",
       [&] {
         // The three rows before left the member's name here. Cleared, it stays empty unless the
         // handler is called, which a refused request must not do.
         handlers_.recovery_user.clear();
         auto action = recovery(kActionGetAccountRecoveryMaterial);
         // One less than the member's current timestamp, so it no longer names the record the
         // office holds and the request fails.
         action->recovery_value -= 1;
         return action;
       },
       vaulder::kEventRequestFailed,
       [&] { return CentralLog{"box Get user key recovery material failed."}; },
       [&] { EXPECT_EQ(handlers_.recovery_user, ""); }},
      {"recover user keys", [&] { return stored_user(kActionRecoverUserKeys, "recovered"); },
       vaulder::kEventRequestSucceeded,
       [&] {
         // Storing recovered keys also refreshes the users view, while the disclosure row below
         // expects just the user data to be refreshed.
         return CentralLog{"refresh user data", "users refresh"};
       },
       [&] { EXPECT_EQ(office_->find_user(other)->get_description(), "recovered"); }},
      {"disclose recovery split",
       [&] { return stored_user(kActionDiscloseRecoverySplit, "disclosed"); },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"refresh user data"}; },
       [&] { EXPECT_EQ(office_->find_user(other)->get_description(), "disclosed"); }},
      {"open chat",
       [&] {
         auto action = std::make_unique<Action>();
         action->InitOpenChat(0, 0, {me, other}, UserListTimestamp(), 0);
         return action;
       },
       vaulder::kEventRequestSucceeded,
       [&] {
         // The chat id is chosen by the server, so it is read from the log, as for the created
         // document. The next two rows send it back in their actions.
         const std::string prefix = "chat open ";
         for (const std::string& line : log_) {
           if (line.rfind(prefix, 0) == 0) chat = std::stoull(line.substr(prefix.size()));
         }
         return CentralLog{prefix + std::to_string(chat)};
       },
       [&] { EXPECT_NE(chat, 0u); }},
      {"own chat message",
       [&] {
         auto action = Make(kActionSendChatMessage);
         action->chat_id = chat;
         action->chat_object = std::make_unique<ClearBuffer>("hello");
         return action;
       },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{"chat sent"}; }, [] {}},
      {"leave chat",
       [&] {
         auto action = Make(kActionLeaveChat);
         action->chat_id = chat;
         return action;
       },
       vaulder::kEventRequestSucceeded, [&] { return CentralLog{}; }, [] {}},
  };
  // Sends one request at a time through the whole path: queue, pump, server, recorder, then back
  // by hand into the central interface. A row must end with the queue and the request map empty,
  // or the next row's action could not go out as the current one.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t mark = recorder_->events().size();
    log_.clear();
    ASSERT_TRUE(central_.EnqueueAction(row.make(), true));
    central_.PumpActionsMessageHandler();
    Action* current = central_.Queue().GetCurrentAction();
    // Null would mean that the pump sent nothing. Being fatal, it also guards the access to
    // `current` on the next line.
    ASSERT_NE(current, nullptr) << "the request went";
    // Copied before the responses are delivered, because handling them removes the current action,
    // as the check below expects; `current` must not be used after that.
    const int32_t request = current->request_id;
    // Matches the event code together with the request id, so an event of another request can't
    // end the wait. Since the recorder has the earlier events too by then, one delivery hands on
    // the full run.
    ASSERT_TRUE(recorder_->wait_for_event(row.until, request));
    DeliverResponses(mark);
    EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
    EXPECT_TRUE(central_.RequestMap().empty());
    // Calls `expected` after delivery and before `check`, which relies on the ids it stores.
    EXPECT_EQ(HandlerLines(), row.expected());
    row.check();
  }
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  areas_.documents->on_merge = nullptr;
}

// Last: the server ends the connection.
TEST_F(CentralResultsServerTest, TheServerDroppingMidPumpStoresStatesAndSendsNothingAfter) {
  const std::vector<uint64_t> ids = {office_->create_document(office_->user_name(0))};
  // Two actions and a single pump call, so that the drop meets more than one action to give up;
  // afterwards the queue must be empty and have no current action.
  for (int i = 0; i < 2; ++i) {
    auto lock = std::make_unique<Action>();
    lock->InitLockObjects(central_.NewActionGroupId(), kDocumentObject, ids);
    ASSERT_TRUE(central_.EnqueueAction(std::move(lock), true));
  }
  central_.PumpActionsMessageHandler();
  // Removes the lines from queueing and pumping, so the log compared below holds what the drop
  // causes and nothing more.
  log_.clear();
  // Set only now: the callbacks are shared with every client of the process.
  vaulder::client_testing::set_store_all_states(StoreAllStatesCallback);
  login_->DropServer();
  // The connection's thread hands the steps to this thread and waits for them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop has to keep running the event loop: a plain blocking wait would hold up this thread
  // while the connection's thread waits for it, and neither could go on. It needs both conditions,
  // as the callback can have been called before the engine reaches its closed state.
  while (callbacks_state().store_all_states_calls == 0 || engine_->get_state() != kEngineClosed) {
    // Leaves the loop after 60 seconds, so a drop that isn't noticed ends in failed expectations
    // below and not in a test that hangs.
    if (std::chrono::steady_clock::now() > deadline) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(engine_->get_state(), kEngineClosed);
  // The exact list and order of the store steps; a step left out, repeated or moved fails here.
  EXPECT_EQ(log_,
            (CentralLog{"store chat", "store messages", "store backup", "store documents lost"}));
  EXPECT_FALSE(engine_->is_online_session());
  EXPECT_FALSE(central_.IsOnline(false));
  EXPECT_TRUE(central_.Queue().IsEmpty());
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
  // Queueing is still accepted after the connection is gone. What must not happen is sending: the
  // pump leaves no current action behind.
  auto late = std::make_unique<Action>();
  late->InitLockObjects(central_.NewActionGroupId(), kDocumentObject, ids);
  ASSERT_TRUE(central_.EnqueueAction(std::move(late), true));
  central_.PumpActionsMessageHandler();
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
