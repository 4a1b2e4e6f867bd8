// The dispatch of server results and notifications against recording doubles of the engine
// client's records, the frame and the areas: each response kind per action type, the
// transfers' registration, throttling and follow-ups, re-entry through a handler's dialog,
// every notification kind, and the end of a connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/shell/central/central_interface.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_request_port.h"
#include "app/testing/recording_result_handlers.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Fills the id list and the progress, the two fields most response tests need. A test that depends
// on another field, such as second_ids, text, first_value or object, sets it on the returned
// record before handing it to Respond.
std::unique_ptr<vaulder_client_request_data> Record(std::vector<int64_t> ids = {},
                                                    double progress = 0.0) {
  auto record = std::make_unique<vaulder_client_request_data>();
  record->first_ids = std::move(ids);
  record->progress = progress;
  return record;
}

// Holds one central interface wired to doubles that all append to the same log_, so a test can
// compare the order of calls across areas, frame, host and handlers as one list. Member order
// matters: log_ comes before the doubles that take it by reference, and areas_ before central_,
// whose initializer moves the areas out. Destruction runs in reverse, so central_ goes first,
// while everything it was given still exists.
class CentralResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name back into its argument, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/central_results_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    frame_.data = base_ + "/data";
    central_.Initialize(&host_, &frame_, &port_);
    // The handlers and the fake clock are in place before Start, so the interface runs with the
    // doubles from its first step.
    handlers_.RegisterWith(central_.Results());
    central_.SetTickSourceForTesting([this] { return now_; });
    ASSERT_TRUE(central_.Start(&session_));
    // Whatever starting logged is dropped here, so a test that compares log_ without clearing it
    // first sees just its own lines.
    log_.clear();
  }
  void TearDown() override {
    // Stopped before the directory goes, because the frame's data path lies inside it.
    central_.Stop();
    fs::remove_all(base_);
  }

  // The default group 7 matters: actions made without a group belong together, which decides who
  // receives created ids and what a failure drops. Tests that need unrelated actions pass another
  // number.
  std::unique_ptr<Action> MakeAction(int32_t type, uint64_t object_type, std::vector<uint64_t> ids,
                                     int32_t group = 7) {
    auto action = std::make_unique<Action>();
    action->type = type;
    action->object_type = object_type;
    action->object_ids = std::move(ids);
    action->group_id = group;
    return action;
  }
  // Makes `action` the current request under `request_id`.
  void MakeCurrent(std::unique_ptr<Action> action, int32_t request_id) {
    // The id has to be set before the action is handed over. Responses name it, and a transfer is
    // later found in RequestMap under the same number.
    action->request_id = request_id;
    central_.Queue().SetCurrentAction(std::move(action));
  }
  // Delivers a response whose record (may be none) the engine holds under `request_id`.
  void Respond(int32_t kind, int32_t request_id,
               std::unique_ptr<vaulder_client_request_data> record) {
    // An id of -1 tells the interface that the response has no record; real ids start at 1.
    int32_t data_id = -1;
    if (record != nullptr) {
      data_id = next_data_id_++;
      port_.AddRequestData(data_id, std::move(record));
    }
    // The response is handled within this call, so tests read the log right after it. The
    // exception is a call made from inside a running handler, which is put off until that handler
    // returns.
    central_.ServerRequestResponse(kind, request_id, data_id);
  }
  void Notify(int32_t kind, std::unique_ptr<vaulder_client_notification_data> record) {
    int32_t data_id = -1;
    if (record != nullptr) {
      // Draws from the same counter as Respond, so a request record and a notification record
      // never share an id within a test.
      data_id = next_data_id_++;
      port_.AddNotificationData(data_id, std::move(record));
    }
    central_.ServerNotification(kind, 0, data_id);
  }
  // Lists the waiting actions from the head of the queue to the tail. The current action is not
  // part of it.
  std::vector<int32_t> QueuedTypes() {
    std::vector<int32_t> types;
    for (const auto& action : central_.Queue().Queued()) types.push_back(action->type);
    return types;
  }

  std::string base_;
  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingHostView host_{log_};
  RecordingRequestPort port_;
  RecordingAreas areas_{log_};
  RecordingResultHandlers handlers_{log_};
  SessionInfo session_;
  // Takes the area doubles out of areas_, which leaves areas_.areas moved-from; tests observe the
  // areas through log_ from then on.
  CCentralInterface central_{std::move(areas_.areas), nullptr};
  // Fake clock in milliseconds, read through the tick source: moving it by 4500 is reported as
  // "4.5 secs". Time stands still unless a test changes it.
  uint32_t now_ = 100000;
  // The id most recently handed out is next_data_id_ - 1, which the test of dropped results relies
  // on.
  int32_t next_data_id_ = 1;
};

// Runs a success, kind 0, through one action type per row and compares the whole log, so an extra
// call to an area fails the row just as a missing one does.
TEST_F(CentralResultsTest, SuccessIsRoutedByActionTypeAndObjectType) {
  struct Row {
    const char* name;
    int32_t type;
    uint64_t object_type;
    // Kept apart from record_ids to show which list reaches the area. Private data of documents
    // has 4 in the action but 4,5 in the record and expects "doc refresh 4,5", so the record's ids
    // count there. The lock and delete rows have an empty record and expect the action's 4.
    std::vector<uint64_t> action_ids;
    std::vector<int64_t> record_ids;
    // Goes into the record's second list. Only the metadata row fills it: document 9 is refreshed
    // before 4 is reported as modified.
    std::vector<int64_t> related;
    Lines expected;
  };
  const std::vector<Row> rows = {
      {"modify user",
       kActionModifyCurrentUser,
       0,
       {},
       {},
       {},
       {"status done", "refresh user data", "users refresh"}},
      {"user options",
       kActionModifyUserOptions,
       0,
       {},
       {},
       {},
       {"status done", "refresh user data", "update filters"}},
      {"office options",
       kActionModifyOfficeOptions,
       0,
       {},
       {},
       {},
       {"status done", "refresh user data"}},
      {"private data of documents",
       kActionSetPrivateData,
       kDocumentObject,
       {4},
       {4, 5},
       {},
       {"wait cursor", "status done", "doc refresh 4,5", "end wait cursor"}},
      {"private data of messages",
       kActionSetPrivateData,
       kMessageObject,
       {4},
       {4},
       {},
       {"status done", "msg update 4"}},
      {"lock documents",
       kActionLockObjects,
       kDocumentObject,
       {4},
       {},
       {},
       {"status done", "doc locked 4"}},
      {"lock backup job",
       kActionLockObjects,
       kBackupJobObject,
       {4},
       {},
       {},
       {"status done", "backup update 4"}},
      {"unlock",
       kActionUnlockObjects,
       kDocumentObject,
       {4},
       {},
       {},
       {"status done", "doc unlocked 4"}},
      {"metadata with related documents",
       kActionModifyMetadata,
       kDocumentObject,
       {4},
       {},
       {9},
       {"status done", "doc refresh 9", "doc modified 4"}},
      {"share list of a backup job",
       kActionModifySharelists,
       kBackupJobObject,
       {4},
       {},
       {},
       {"status done", "backup modified"}},
      {"delete documents",
       kActionDeleteObjects,
       kDocumentObject,
       {4},
       {},
       {},
       {"status done", "doc deleted 4"}},
      {"delete messages",
       kActionDeleteObjects,
       kMessageObject,
       {4},
       {},
       {},
       {"status done", "msg update 4"}},
      {"delete backup jobs",
       kActionDeleteObjects,
       kBackupJobObject,
       {4},
       {},
       {},
       {"status done", "backup update 4"}},
      {"chat message", kActionSendChatMessage, 0, {}, {}, {}, {"status done", "chat sent"}},
      {"leave chat", kActionLeaveChat, 0, {}, {}, {}, {"status done"}},
  };
  int32_t request = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto action = MakeAction(row.type, row.object_type, row.action_ids);
    // Source of the "status done" line in every row. It comes first except for private data of
    // documents, where the wait cursor is already up by then.
    action->completion_text = "done";
    MakeCurrent(std::move(action), ++request);
    auto record = Record(row.record_ids);
    // As the engine fills it: the ids the server removed, in the second list.
    record->second_ids = row.related;
    log_.clear();
    Respond(0, request, std::move(record));
    EXPECT_EQ(log_, row.expected);
    // A plain request leaves nothing behind: the slot is free for the next one, and RequestMap
    // stays empty because only transfers are registered there.
    EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
    EXPECT_TRUE(central_.RequestMap().empty());
  }
}

// Covers two separate effects of a successful create: its new ids go to a waiting action of the
// same group, and its follow-ups join the queue behind what already waits.
TEST_F(CentralResultsTest, CreateGivesIdsToTheGroupAndQueuesFollowUpsAtTheTail) {
  auto create = MakeAction(kActionCreateObjects, kDocumentObject, {});
  create->file_names = {"a", "b"};
  create->create_parameters =
      std::make_shared<std::vector<vaulder_client_create_object_parameters>>(2);
  // Group 9 keeps the follow-ups apart from the create and the waiting lock, which share the
  // default group 7.
  create->follow_ups.push_back(MakeAction(kActionViewDocument, kDocumentObject, {}, 9));
  create->follow_ups.push_back(MakeAction(kActionEditDocument, kDocumentObject, {}, 9));
  auto waiting = MakeAction(kActionLockObjects, kDocumentObject, {});
  // Marks the lock as wanting the created ids. It is queued without any object ids and must end up
  // with 21 and 22 from the record.
  waiting->takes_created_ids = true;
  ASSERT_TRUE(central_.EnqueueAction(std::move(waiting), true));
  MakeCurrent(std::move(create), 5);
  Respond(0, 5, Record({21, 22}));
  EXPECT_EQ(log_, (Lines{"wait cursor", "doc created 21,22", "end wait cursor"}));
  // The lock keeps its place at the head. The follow-ups come after it in the reverse of the order
  // they were attached: view then edit becomes edit then view. A finished download differs,
  // putting them in front in attached order.
  ASSERT_EQ(QueuedTypes(),
            (std::vector<int32_t>{kActionLockObjects, kActionEditDocument, kActionViewDocument}));
  EXPECT_EQ(central_.Queue().Queued().front()->object_ids, (std::vector<uint64_t>{21, 22}));
}

TEST_F(CentralResultsTest, OpenChatStoresTheChatIdAndKeyMaterialGoesToTheWizard) {
  MakeCurrent(MakeAction(kActionOpenChat, 0, {}), 5);
  auto record = Record();
  // The chat id travels in first_value and comes out as the 77 in the log line.
  record->first_value = 77;
  Respond(0, 5, std::move(record));
  EXPECT_EQ(log_, (Lines{"chat open 77"}));

  log_.clear();
  MakeCurrent(MakeAction(kActionGetAccountRecoveryMaterial, 0, {}), 6);
  record = Record();
  record->object = std::make_unique<vaulder_user>();
  Respond(0, 6, std::move(record));
  EXPECT_EQ(log_, (Lines{"account recovery"}));
}

// Every row expects the same refreshes and the log message selected; only the mail part varies.
// Mode 0 sends nothing, mode 1 mails without passwords even though two exist, and mode 2 passes
// them on. The status line depends on the mail having gone out.
TEST_F(CentralResultsTest, ManageUsersShowsTheLogMessageAndMailsTheNewUsers) {
  struct Row {
    int32_t mode;
    size_t passwords;
    bool sent;
    Lines mail;
  };
  const std::vector<Row> rows = {
      {0, 0, true, {}},
      {1,
       2,
       true,
       {"mail bob<bob@example.org> without passwords", "status Email opened in your mail program"}},
      {2,
       1,
       true,
       {"mail bob<bob@example.org> with 1 passwords", "status Email opened in your mail program"}},
      // A mail that did not go out: no "Email sent".
      {2, 1, false, {"mail bob<bob@example.org> with 1 passwords"}},
  };
  // The record's id 40 must resolve to a message, which is what leads to "msg update 40 select".
  port_.object_types[40] = kMessageObject;
  int32_t request = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    auto action = MakeAction(kActionManageUsers, 0, {});
    action->new_user_mail_mode = row.mode;
    auto added = std::make_unique<vaulder_user>();
    added->set_username("bob");
    added->set_email("bob@example.org");
    // Mark 2 stands for an added user and mark 1, on carol below, for a changed one. Only bob
    // appears in the mail lines, so a changed user gets no mail.
    added->set_change_mark(2);
    auto changed = std::make_unique<vaulder_user>();
    changed->set_username("carol");
    changed->set_change_mark(1);
    action->user_changes.push_back(std::move(added));
    action->user_changes.push_back(std::move(changed));
    action->temporary_passwords.resize(row.passwords);
    handlers_.mail_sent = row.sent;
    MakeCurrent(std::move(action), ++request);
    log_.clear();
    Respond(0, request, Record({40}));
    Lines expected = {"refresh user data", "users refresh", "msg update 40 select"};
    expected.insert(expected.end(), row.mail.begin(), row.mail.end());
    Lines handled;
    // Matches on the start of the line, so "msg update 40 select" survives while lines starting
    // with "messages" are left out.
    for (const std::string& line : log_) {
      // The areas' own switching lines (filters, counts) are the area switch's business.
      if (line.rfind("messages", 0) != 0 && line.rfind("documents", 0) != 0 &&
          line.rfind("host", 0) != 0) {
        handled.push_back(line);
      }
    }
    EXPECT_EQ(handled, expected);
  }
  // Showing the log message also switches the view. This is checked once, after the last row,
  // since each row ends in the same place.
  EXPECT_EQ(central_.GetActiveType(), kActiveMessages);
  EXPECT_EQ(central_.GetFilter(), 201u);
}

// A failure, kind 1, shows a box naming the action, tells the area where the row lists a line, and
// removes queued actions of the failed group. The view action in group 7 disappears with it, while
// the edit action in group 8 stays.
TEST_F(CentralResultsTest, FailureReportsAndDropsTheRestOfTheGroup) {
  struct Row {
    int32_t type;
    uint64_t object_type;
    Lines area;
  };
  const std::vector<Row> rows = {
      {kActionLockObjects, kDocumentObject, {}},
      {kActionCreateObjects, kMessageObject, {"msg create failed"}},
      {kActionUploadVersion, kDocumentObject, {"doc upload abort 3"}},
      {kActionDownloadVersions, kDocumentObject, {"doc download abort 3"}},
  };
  int32_t request = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionViewDocument, 1, {}, 7), true));
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionEditDocument, 1, {}, 8), true));
    MakeCurrent(MakeAction(row.type, row.object_type, {3}, 7), ++request);
    log_.clear();
    Respond(1, request, nullptr);
    Lines expected = {std::string("box ") + CCentralInterface::ActionTypeToName(row.type) +
                      " failed."};
    expected.insert(expected.end(), row.area.begin(), row.area.end());
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(QueuedTypes(), (std::vector<int32_t>{kActionEditDocument}));
    // Removes the surviving edit action, which would otherwise appear in the next row's queue.
    central_.Queue().RemoveAll();
  }
}

// A duplicate name, kind 2, gives one of three texts. The copy job row also has a hidden document,
// 31, and still expects the status line, so the copy job is decided first and no box interrupts
// it.
TEST_F(CentralResultsTest, DuplicateNameTexts) {
  const std::string plain =
      "box You attempted to create a document with the same name and folders as an existing "
      "document.\n\nPlease choose a different name or folder for the document and try again.";
  const std::string noted =
      "box You attempted to create a document with the same name and folders as an existing "
      "document.\n\n(Note that the existing document is marked as deleted and can be found in "
      "your Deleted Documents filter.)\n\nPlease choose a different name or folder for the "
      "document and try again.";
  struct Row {
    const char* name;
    uint64_t copy_job;
    uint64_t hidden;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"existing shown", 0, 0, plain},
      {"existing marked deleted", 0, 31, noted},
      {"copy job", 5, 31, "status Duplicate copy document found, skipping"},
  };
  int32_t request = 30;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto action = MakeAction(kActionCreateObjects, kDocumentObject, {});
    action->copy_job_id = row.copy_job;
    MakeCurrent(std::move(action), ++request);
    // Zero means that no existing document is hidden. The value 31 is one of the ids in
    // second_ids, which is what adds the note about the Deleted Documents filter.
    handlers_.hidden_document = row.hidden;
    auto record = Record();
    record->second_ids = {30, 31};
    log_.clear();
    Respond(2, request, std::move(record));
    Lines shown;
    for (const std::string& line : log_) {
      // The search matches "end wait cursor" as well, so both cursor lines are left out and only
      // the text shown to the user is compared.
      if (line.find("wait cursor") == std::string::npos) shown.push_back(line);
    }
    EXPECT_EQ(shown, (Lines{row.expected}));
  }
}

// With kind 3 the manager is queued again ahead of the view action that was waiting already, so
// the user sees the refusal before other work goes on. The record's text travels in the new
// action's reply_text.
TEST_F(CentralResultsTest, ManageUsersResultToShowAgainReopensTheManagerAtTheHead) {
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionViewDocument, 1, {}, 3), true));
  auto action = MakeAction(kActionManageUsers, 0, {});
  action->user_changes.push_back(std::make_unique<vaulder_user>());
  MakeCurrent(std::move(action), 40);
  auto record = Record();
  record->text = "bob: refused";
  Respond(3, 40, std::move(record));
  ASSERT_EQ(QueuedTypes(), (std::vector<int32_t>{kActionReopenUserManager, kActionViewDocument}));
  EXPECT_EQ(central_.Queue().Queued().front()->reply_text, "bob: refused");
}

// Follows one upload from its start, kind 4, through progress, kind 8, to its end, kind 9, with an
// unrelated lock sent and answered in between.
TEST_F(CentralResultsTest, UploadLeavesTheCurrentSlotAndItsProgressIsThrottled) {
  auto upload = MakeAction(kActionUploadVersion, kDocumentObject, {3});
  // Version 2 is the second number in the expected "doc upload progress 3 2" lines.
  upload->version_ids = {2};
  MakeCurrent(std::move(upload), 50);
  Respond(4, 50, nullptr);
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
  ASSERT_EQ(central_.RequestMap().count(50), 1u);
  // The registration time is the base for the duration reported at the end.
  EXPECT_EQ(central_.RequestMap()[50]->transfer_tick, now_);

  // The next queued request is made while the upload runs.
  auto lock = MakeAction(kActionLockObjects, kDocumentObject, {9}, 4);
  ASSERT_TRUE(central_.EnqueueAction(std::move(lock), true));
  // The pump can send the lock only because the upload has left the current slot.
  central_.PumpActionsMessageHandler();
  ASSERT_NE(central_.Queue().GetCurrentAction(), nullptr);
  EXPECT_EQ(central_.Queue().GetCurrentAction()->type, kActionLockObjects);
  // This id was assigned while sending, not by the test, so it is kept for the answer below.
  const int32_t lock_request = central_.Queue().GetCurrentAction()->request_id;

  struct Step {
    uint32_t at;
    double progress;
    bool shown;
  };
  // Progress is shown at 2000, so 2200 and 2900 fall within the same second and are dropped, while
  // 3001 is 1001 ms later and is shown. A progress of 1.0 passes regardless of time, at 3100 and
  // again at 3150. The 0.9 at 3300 is held back again.
  const std::vector<Step> steps = {
      {100000 + 2000, 0.2, true},  {100000 + 2200, 0.3, false}, {100000 + 2900, 0.4, false},
      {100000 + 3001, 0.5, true},  {100000 + 3100, 1.0, true},  {100000 + 3150, 1.0, true},
      {100000 + 3300, 0.9, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    now_ = step.at;
    log_.clear();
    Respond(8, 50, Record({3}, step.progress));
    if (step.shown) {
      // std::to_string prints six decimals, so 0.2 is expected as "0.200000".
      EXPECT_EQ(log_, (Lines{"doc upload progress 3 2 " + std::to_string(step.progress)}));
    } else {
      EXPECT_TRUE(log_.empty());
    }
    EXPECT_EQ(central_.RequestMap().count(50), 1u);
  }

  // The lock's own answer comes in between; the upload stays registered.
  log_.clear();
  Respond(0, lock_request, Record());
  EXPECT_EQ(log_, (Lines{"doc locked 9"}));

  now_ = 100000 + 4500;
  central_.RequestMap()[50]->completion_text = "Uploaded";
  log_.clear();
  Respond(9, 50, Record({3}));
  // Gives 4.5 seconds, counted from the registration at 100000 and not from the last progress
  // shown. An upload puts its status line before the area's call; a download does it the other way
  // round.
  EXPECT_EQ(log_, (Lines{"status Uploaded (4.5 secs)", "doc upload done 3"}));
  EXPECT_TRUE(central_.RequestMap().empty());
}

// The abort is a request of its own, 61, but the only answer that arrives is kind 6 for the
// upload's request 60. That one response must clear both the registered upload and the abort in
// the current slot, or the queue would stay blocked.
TEST_F(CentralResultsTest, AbortedUploadCompletesTheCurrentAbortAction) {
  MakeCurrent(MakeAction(kActionUploadVersion, kDocumentObject, {3}), 60);
  Respond(5, 60, nullptr);
  MakeCurrent(MakeAction(kActionAbortUploadVersion, kDocumentObject, {3}), 61);
  log_.clear();
  Respond(6, 60, nullptr);
  EXPECT_EQ(log_, (Lines{"doc upload abort 3"}));
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
  EXPECT_TRUE(central_.RequestMap().empty());
}

TEST_F(CentralResultsTest, DownloadFinishedReportsItsDurationAndRunsFollowUpsFirst) {
  struct Row {
    uint32_t elapsed;
    const char* text;
  };
  // The unit changes at a full second, minute and hour. 59999 ms is still below a minute, so it is
  // given in seconds and rounds up to "60.0 secs" instead of becoming "1.0 mins". 5400000 ms is 90
  // minutes, shown as 1.5 hours.
  const std::vector<Row> rows = {
      {999, "status Downloaded (999 ms)"},      {1500, "status Downloaded (1.5 secs)"},
      {59999, "status Downloaded (60.0 secs)"}, {120000, "status Downloaded (2.0 mins)"},
      {5400000, "status Downloaded (1.5 hrs)"},
  };
  int32_t request = 70;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.elapsed);
    // An unrelated action that is already waiting shows that the follow-ups go in front of it.
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 1, {8}, 2), true));
    auto download = MakeAction(kActionDownloadVersions, kDocumentObject, {3});
    download->completion_text = "Downloaded";
    download->last_of_batch = true;
    download->follow_ups.push_back(MakeAction(kActionViewDocument, 1, {3}));
    download->follow_ups.push_back(MakeAction(kActionEditDocument, 1, {3}));
    MakeCurrent(std::move(download), ++request);
    Respond(10, request, nullptr);
    // Advanced after the start was registered, so the difference is exactly the row's elapsed
    // time, although now_ keeps growing from row to row.
    now_ += row.elapsed;
    log_.clear();
    Respond(13, request, Record({3}));
    EXPECT_EQ(log_, (Lines{"doc download done 3", row.text}));
    // The follow-ups keep their attached order at the head, view before edit, and the lock comes
    // last.
    EXPECT_EQ(QueuedTypes(),
              (std::vector<int32_t>{kActionViewDocument, kActionEditDocument, kActionLockObjects}));
    EXPECT_TRUE(central_.RequestMap().empty());
    central_.Queue().RemoveAll();
  }
}

// A foreground download opens the transaction display when it starts, leaves it open on progress
// and closes it when the last of its batch is done.
TEST_F(CentralResultsTest, TransactionDisplayFollowsForegroundTransfers) {
  handlers_.waiting = false;
  auto download = MakeAction(kActionDownloadVersions, kDocumentObject, {3});
  download->foreground = true;
  MakeCurrent(std::move(download), 80);
  Respond(10, 80, nullptr);
  EXPECT_EQ(log_, (Lines{"begin transaction", "doc changed 3"}));
  // The double does not follow the display by itself, so the test reports it as open from here on.
  handlers_.waiting = true;
  log_.clear();
  // Far enough from the start that the once-a-second limit does not hide the progress.
  now_ += 5000;
  Respond(12, 80, Record({3}, 0.5));  // foreground progress keeps it
  EXPECT_EQ(log_, (Lines{"doc changed 3"}));
  log_.clear();
  // Set on the registered action, which is the one the finish looks at. The display then closes
  // before the area hears that the download is done.
  central_.RequestMap()[80]->last_of_batch = true;
  Respond(13, 80, Record({3}));
  EXPECT_EQ(log_, (Lines{"end transaction", "doc download done 3"}));
}

// Handling must not nest. The lock's answer comes in while the download's handler is still
// running, so it waits until that handler has returned.
TEST_F(CentralResultsTest, AResultArrivingInsideAHandlersDialogIsHandledAfterIt) {
  auto first = MakeAction(kActionDownloadVersions, kDocumentObject, {3});
  MakeCurrent(std::move(first), 90);
  Respond(10, 90, nullptr);
  MakeCurrent(MakeAction(kActionLockObjects, kDocumentObject, {4}), 91);
  // The download's handler shows a dialog whose message loop delivers the lock's answer.
  handlers_.on_download_done = [this] {
    handlers_.on_download_done = nullptr;
    // This call returns without handling the lock, which is why "dialog closed" is logged before
    // "doc locked 4".
    Respond(0, 91, Record());
    log_.push_back("dialog closed");
  };
  log_.clear();
  Respond(13, 90, Record({3}));
  EXPECT_EQ(log_, (Lines{"doc download done 3", "dialog closed", "doc locked 4"}));
  // Also shows that the postponed answer was completed in full, since clearing the slot is part of
  // handling it.
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
}

// Without a connection a result must not reach any area, but its record still has to be taken from
// the engine, or it would stay there unclaimed.
TEST_F(CentralResultsTest, ResultsAfterTheSessionLeftAreDroppedWithTheirRecords) {
  MakeCurrent(MakeAction(kActionLockObjects, kDocumentObject, {4}), 95);
  frame_.state = kDisconnected;
  Respond(0, 95, Record({4}));
  EXPECT_TRUE(log_.empty());
  std::unique_ptr<vaulder_client_request_data> left;
  // A pop of the id just used must find nothing, which proves that the interface fetched the
  // record although it ignored the result.
  EXPECT_FALSE(port_.pop_request_data(next_data_id_ - 1, left)) << "the record was taken";
  // Put back so that TearDown stops the interface in the state it was started in.
  frame_.state = kOnline;
}

// The text field holds the name of the user who caused the notice. Codes are matched to ids by
// position, so a modification notice needs both lists in the same order.
std::unique_ptr<vaulder_client_notification_data> Notice(const std::string& user,
                                                         std::vector<int64_t> ids = {},
                                                         std::vector<uint32_t> codes = {}) {
  auto record = std::make_unique<vaulder_client_notification_data>();
  record->text = user;
  record->ids = std::move(ids);
  record->numbers = std::move(codes);
  return record;
}

TEST_F(CentralResultsTest, NotificationsByKind) {
  // Ids 6 and 9 are left out on purpose, so some notices name objects whose type cannot be found.
  port_.object_types = {{1, kDocumentObject},
                        {2, kDocumentObject},
                        {3, kMessageObject},
                        {4, kMessageObject},
                        {5, kBackupJobObject}};
  // The first flag chooses between a status change and a connection change; the second tells
  // connected from disconnected. The text "away" is present each time but appears only in the
  // status row.
  auto activity = [](const std::string& user, bool status, bool online) {
    auto record = Notice(user);
    record->first_flag = status;
    record->second_flag = online;
    record->second_text = "away";
    return record;
  };
  struct Row {
    const char* name;
    int32_t kind;
    // A function and not a finished record, because rows are copied out of the initializer list
    // and a unique_ptr cannot be copied.
    std::function<std::unique_ptr<vaulder_client_notification_data>()> record;
    // While locked out, the areas and the log are still updated, but no popup may appear.
    bool locked_out;
    Lines expected;
  };
  const std::vector<Row> rows = {
      {"connect",
       0,
       [&] { return activity("bob", false, true); },
       false,
       {"users bob connected", "log bob has connected", "popup 0 bob has connected 0 0"}},
      {"disconnect while locked out",
       0,
       [&] { return activity("bob", false, false); },
       true,
       {"users bob disconnected", "log bob has disconnected"}},
      {"own connection",
       0,
       [&] { return activity("alice", false, true); },
       false,
       {"users alice connected"}},
      {"status",
       0,
       [&] { return activity("bob", true, true); },
       false,
       {"users status bob away", "chat status bob away"}},
      {"user data",
       1,
       [] { return nullptr; },
       false,
       {"refresh user data", "doc display filter", "users refresh"}},
      {"office data", 2, [] { return nullptr; }, false, {"refresh user data"}},
      {"share groups", 3, [] { return nullptr; }, false, {}},
      {"created documents and messages, others skipped",
       4,
       [] {
         // Only 1, 3 and 4 lead to output: 5 is a backup job and 6 has no known type. A single
         // document is named in its text, while two messages are merged into a count; the next row
         // shows the wording for one.
         return Notice("bob", {1, 3, 4, 5, 6});
       },
       false,
       {"wait cursor", "doc refresh 1", "log Document created by bob: doc1",
        "popup 1 Document created by bob: doc1 0 1", "msg update 3,4",
        "log 2 new messages from bob", "popup 2 2 new messages from bob 0 0", "end wait cursor"}},
      {"one message while locked out",
       4,
       [] { return Notice("bob", {3}); },
       true,
       {"msg update 3", "log New message from bob"}},
      {"modified",
       5,
       [] {
         // Each code belongs to the id in the same position. Document 1 with 0x08 is logged and
         // pops up, document 2 with 0x04 and 0x200 is reported as a lock override, and message 3
         // gets 0x40 passed on as 64. Backup job 5 produces no line. Both documents are refreshed
         // together at the end.
         return Notice("bob", {1, 2, 3, 5}, {0x08, 0x04 | 0x200, 0x40, 0x10});
       },
       false,
       {"wait cursor", "log Document modified by bob: doc1",
        "popup 1 Document modified by bob: doc1 1 1", "doc lock overridden 2 bob",
        "msg modified 3 64", "doc refresh 1,2", "end wait cursor"}},
      {"deleted",
       6,
       [] {
         // Deletion does not sort by type: both areas receive the whole list, including 9, whose
         // type is unknown.
         return Notice("bob", {1, 9});
       },
       false,
       {"wait cursor", "doc gone 1,9 bob", "msg gone 1,9 bob", "end wait cursor"}},
      {"chat opened",
       7,
       [] {
         auto r = Notice("bob");
         // Chat notices carry the chat id in values[0]. The 2 in "chat new 12 bob 2" is the number
         // of members in texts.
         r->values[0] = 12;
         r->texts = {"alice", "bob"};
         return r;
       },
       false,
       {"chat new 12 bob 2", "popup 3 New chat from bob 12 12"}},
      {"chat message",
       8,
       [] {
         auto r = Notice("bob");
         r->values[0] = 12;
         // The message body comes as an object in a ClearBuffer. The expected line holds only the
         // chat id and the sender.
         r->object = std::make_unique<ClearBuffer>("hi");
         return r;
       },
       false,
       {"chat message 12 bob"}},
      {"chat left",
       9,
       [] {
         auto r = Notice("bob");
         r->values[0] = 12;
         return r;
       },
       false,
       {"chat left 12 bob"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    handlers_.locked_out = row.locked_out;
    log_.clear();
    Notify(row.kind, row.record());
    EXPECT_EQ(log_, row.expected);
  }
}

// Another member's upload: progress (0x80) shown at most once a second; its end forgets the
// document, so the next upload's first progress shows at once. An upload ends complete (0x80
// with the summary's complete mark) or abandoned: the engine's change code 0x200 is a Rollback
// Version audit, which is how an unfinished upload leaves the record (the holder's unlock, or
// another member's override, rolls the incomplete version back); the document refreshes.
TEST_F(CentralResultsTest, AnotherUsersUploadProgressIsShownAtMostOnceASecond) {
  port_.object_types = {{1, kDocumentObject}};
  struct Step {
    uint32_t at;
    uint32_t change;
    bool complete;
    Lines expected;
  };
  const Lines shown = {"doc other upload 1"};
  // The limit includes the full second: 999 is dropped and 1000 is shown. The completing notice at
  // 1100 shows nothing itself but clears the stored time, so 1200 is shown only 200 ms after the
  // last one. 1700 is dropped because nothing ended the upload since 1600.
  const std::vector<Step> steps = {
      {0, 0x80, false, shown},
      {200, 0x80, false, {}},
      {999, 0x80, false, {}},
      {1000, 0x80, false, shown},
      {1100, 0x80, true, {}},
      {1200, 0x80, false, shown},
      {1300, 0x202, false, {"doc refresh 1"}},  // abandoned: rolled back, then unlocked
      {1400, 0x80, false, shown},
      {1500, 0x200, false, {"doc refresh 1"}},
      {1600, 0x80, false, shown},
      {1700, 0x80, false, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    now_ = 500000 + step.at;
    // As the merged summary holds it: the engine's notice carries only the change code.
    port_.upload_states[1] = {0.25, step.complete};
    auto record = Notice("bob", {1}, {step.change});
    log_.clear();
    Notify(5, std::move(record));
    EXPECT_EQ(log_, step.expected);
  }
}

// Leaves one action waiting and one transfer registered, so that storing has something to discard
// in both places.
TEST_F(CentralResultsTest, StoreAllStatesRunsItsStepsInOrderAndNothingIsSentAfter) {
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 1, {8}, 2), true));
  central_.RequestMap()[5] = MakeAction(kActionUploadVersion, 1, {3});
  EXPECT_TRUE(central_.IsOnline(true));
  log_.clear();
  central_.StoreAllStates(true);
  // The order is part of the check: chat, messages, backup, then documents.
  EXPECT_EQ(log_, (Lines{"store chat", "store messages", "store backup", "store documents lost"}));
  // The test did not touch the frame's state, so being offline here comes from the storing itself.
  EXPECT_FALSE(central_.IsOnline(false));
  EXPECT_TRUE(central_.Queue().IsEmpty());
  EXPECT_TRUE(central_.RequestMap().empty());
  port_.calls.clear();
  // Queueing is still accepted afterwards. It is the pump that must not pass the action on to the
  // port.
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 1, {8}, 3), true));
  central_.PumpActionsMessageHandler();
  EXPECT_TRUE(port_.calls.empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
