// The central interface's pump and request maker over the engine port, a real engine client
// and the in-process test server: one office, one server and one logged-in client for the
// suite. Each row queues actions as an area would and checks what the server holds after the
// request's completion, or the refusal the user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/records/document_version_metadata.h"
#include "app/shell/central/central_interface.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_central_seams.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "testing/server/client_session_test_support.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::test_peer::office;

// The engine, the office and the login are static and made once for the suite, while the log, the
// frame, the host, the areas and the central interface are new for each test. What the server
// holds therefore carries over from one test to the next: a test that locks the shared document
// has to unlock it again before it ends.
class CentralServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = 1;
    options.folder = "vaulder_central_server_test";
    // The callback captures nothing and can still keep the ids, because document_ and deletable_
    // are static members.
    options.prepare = [](office& o) {
      document_ = o.create_document(o.user_name(0));
      deletable_ = o.create_document(o.user_name(0));
    };
    login_ = new testing::LoggedInEngine(std::move(options));
    // An empty text means that the login worked. A failure returns from this function at once, so
    // the pointers below stay null.
    ASSERT_EQ(login_->failure(), "");
    office_ = &login_->office();
    user_ = login_->user();
    directory_ = login_->directory();
    recorder_ = &login_->recorder();
    engine_ = &login_->engine();
  }
  // The other static pointers lead to what login_ handed out, so none of them may be used after
  // this.
  static void TearDownTestSuite() { delete login_; }

 protected:
  void SetUp() override {
    frame_.data = (directory_ / "session").string();
    frame_.user = user_;
    frame_.office = office_->name();
    // Initialize gives the interface its host, frame and port, and has to come before Start.
    central_.Initialize(&host_, &frame_, engine_);
    ASSERT_TRUE(central_.Start(&session_));
    // Start writes its own lines to the log. They are dropped so that a test finds only what its
    // actions caused.
    log_.clear();
  }
  void TearDown() override { central_.Stop(); }

  // Pumps once; the request's completion code (17, 18 or 20), or 0 when no request went.
  int32_t PumpAndComplete() { return login_->PumpAndComplete(central_); }
  // The current request's completion code, or 0 when none is current.
  int32_t Complete() { return login_->CompleteCurrent(central_); }
  // The whole line has to match; a part of it is not enough.
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  // Reads the timestamp as the engine client knows it, not from the server. A failed read is
  // recorded as a test failure, but the call still returns a value.
  int64_t Timestamp(uint64_t id) {
    vaulder_object_info info;
    EXPECT_TRUE(engine_->get_object_info(id, vaulder_object_info::kCreation, info));
    return static_cast<int64_t>(info.get_timestamp());
  }
  // The lock as the server holds it.
  static std::string ServerLockHolder(uint64_t id) {
    std::string holder;
    int64_t time = 0;
    uint64_t token = 0;
    // No lock gives the empty string, which the tests compare with to show that an object is free.
    if (!office_->object_copy(id)->get_lock_info(&holder, &time, &token)) return std::string();
    return holder;
  }
  // The client's view of the lock, the counterpart of ServerLockHolder. A lock held by someone
  // else counts as false.
  bool LockedByUser(uint64_t id) {
    vaulder_object_info info;
    EXPECT_TRUE(engine_->get_object_info(id, vaulder_object_info::kLock, info));
    return info.get_is_locked() && info.get_lock_username() == user_;
  }

  static testing::LoggedInEngine* login_;
  static office* office_;
  static std::string user_;
  static uint64_t document_;
  static uint64_t deletable_;
  static std::filesystem::path directory_;
  static event_recorder* recorder_;
  static EnginePort* engine_;

  // The order of these members matters. The log comes first because the frame, the host and the
  // areas are built on it, and areas_ comes before central_, whose initializer moves the areas out
  // of it. Destruction runs the other way, so central_ goes first.
  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingHostView host_{log_};
  RecordingAreas areas_{log_};
  SessionInfo session_;
  CCentralInterface central_{std::move(areas_.areas), nullptr};
};

testing::LoggedInEngine* CentralServerTest::login_ = nullptr;
office* CentralServerTest::office_ = nullptr;
std::string CentralServerTest::user_;
uint64_t CentralServerTest::document_ = 0;
uint64_t CentralServerTest::deletable_ = 0;
std::filesystem::path CentralServerTest::directory_;
event_recorder* CentralServerTest::recorder_ = nullptr;
EnginePort* CentralServerTest::engine_ = nullptr;

// Builds an action field by field, without the Init methods. Group 0 is used here for actions that
// stand alone, and the progress text is what shows up in the log as "status Working...".
std::unique_ptr<Action> Request(int32_t type, int32_t group, std::vector<uint64_t> ids = {}) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = group;
  action->object_type = kDocumentObject;
  action->object_ids = std::move(ids);
  action->progress_text = "Working...";
  return action;
}

TEST_F(CentralServerTest, RequestsReachTheServer) {
  auto status = Request(kActionChangeUserStatus, 0);
  status->status_text = "in a meeting";
  ASSERT_TRUE(central_.EnqueueAction(std::move(status), true));
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(office_->activity(user_)->status_text, "in a meeting");
  EXPECT_TRUE(Logged("begin transaction"));
  EXPECT_TRUE(Logged("status Working..."));

  ASSERT_TRUE(central_.EnqueueAction(Request(kActionLockObjects, 0, {document_}), true));
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  // The lock is checked on both sides: the client has merged the answer, and the server names the
  // same user.
  EXPECT_TRUE(LockedByUser(document_));
  EXPECT_EQ(ServerLockHolder(document_), user_);
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionUnlockObjects, 0, {document_}), true));
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  EXPECT_FALSE(LockedByUser(document_));
  EXPECT_EQ(ServerLockHolder(document_), "");
}

TEST_F(CentralServerTest, ARefusedRequestFailsAndTakesItsGroup) {
  const int32_t group = central_.NewActionGroupId();
  // The lock of object 999 is refused before anything is sent, so the pump below returns 0 and not
  // a failure code from the server. The unlock shares its group and is dropped with it, while the
  // status change in group 0 stays queued.
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionLockObjects, group, {999}), true));
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionUnlockObjects, group, {999}), true));
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionChangeUserStatus, 0), true));
  EXPECT_EQ(PumpAndComplete(), 0);
  EXPECT_TRUE(Logged("box Lock documents failed."));
  EXPECT_TRUE(Logged("end transaction"));
  ASSERT_EQ(central_.Queue().GetCount(), 1u) << "the unlock went with its group";
  EXPECT_EQ(central_.Queue().GetHead()->type, kActionChangeUserStatus);
}

TEST_F(CentralServerTest, AChangeReadBeforeTheObjectChangedIsRefused) {
  // Read before the lock and the unlock below, so that it is out of date by the time the change is
  // queued.
  const int64_t read_before = Timestamp(document_);
  // The object changes after the user interface read it (a lock and its release merged).
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionLockObjects, 0, {document_}), true));
  ASSERT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionUnlockObjects, 0, {document_}), true));
  ASSERT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  // Without a changed timestamp the refusal below would prove nothing.
  ASSERT_NE(Timestamp(document_), read_before);

  // The capture has to exist before the pump, since the mismatch is logged while the request is
  // made.
  vaulder::test_support::log_capture capture;
  auto change = std::make_unique<Action>();
  std::vector<vaulder_client_modify_object_metadata_parameters> entries(1);
  entries[0].object_id = document_;
  // The timestamps go beside the object ids, one for each. The old value for document_ no longer
  // matches the client's, so the pump makes no request and returns 0.
  change->InitModifyMetadata(central_.NewActionGroupId(), kDocumentObject, {document_},
                             {read_before}, std::move(entries));
  ASSERT_TRUE(central_.EnqueueAction(std::move(change), true));
  EXPECT_EQ(PumpAndComplete(), 0);
  EXPECT_TRUE(Logged("box Modify metadata failed."));
  EXPECT_TRUE(
      capture.contains("CCentralInterface::MakeRequest: object metadata timestamp mismatch"));
}

// The lock shows the transaction display for either value of foreground, and the download only
// when it is true. Each round locks, downloads and unlocks, so the second round starts from an
// unlocked document like the first.
TEST_F(CentralServerTest, TheTransactionDisplayFollowsTheForegroundByte) {
  for (const bool foreground : {false, true}) {
    SCOPED_TRACE(foreground);
    log_.clear();
    auto lock = Request(kActionLockObjects, 0, {document_});
    lock->foreground = foreground;
    ASSERT_TRUE(central_.EnqueueAction(std::move(lock), true));
    EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
    EXPECT_TRUE(Logged("begin transaction")) << "a lock always shows it";
    log_.clear();
    auto download = Request(kActionDownloadVersions, 0, {document_});
    download->foreground = foreground;
    ASSERT_TRUE(central_.EnqueueAction(std::move(download), true));
    // Pumped without waiting for a completion. The current action shows that the request went; it
    // is then removed by hand, so that none is current when the unlock is queued.
    central_.PumpActionsMessageHandler();
    ASSERT_NE(central_.Queue().GetCurrentAction(), nullptr) << "the download was requested";
    central_.Queue().DeleteCurrentAction();
    EXPECT_EQ(Logged("begin transaction"), foreground);
    // The next row's download would be dropped while this one still runs.
    EXPECT_TRUE(eventually([&] {
      vaulder_object_info info;
      return engine_->get_object_info(document_, vaulder_object_info::kVersionSummary, info) &&
             !info.get_is_synchronizing();
    }));
    ASSERT_TRUE(central_.EnqueueAction(Request(kActionUnlockObjects, 0, {document_}), true));
    EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  }
}

TEST_F(CentralServerTest, OfflineOnlyTheOneBox) {
  // Only the frame reports offline; the engine and the server are still connected. The frame
  // belongs to this one test, so the state needs no reset.
  frame_.state = kOffline;
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionLockObjects, 0, {document_}), true));
  EXPECT_EQ(PumpAndComplete(), 0);
  EXPECT_TRUE(Logged("box Unable to send request to server at this time."));
  EXPECT_FALSE(Logged("box Lock documents failed."));
  // The server would have taken the lock, so a free document shows that nothing was sent.
  EXPECT_EQ(ServerLockHolder(document_), "");
}

TEST_F(CentralServerTest, ADeletionReachesTheServer) {
  // This test uses a document of its own, because the other tests still need document_. The check
  // makes sure that the null copy after the request comes from the deletion.
  ASSERT_NE(office_->object_copy(deletable_), nullptr);
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionDeleteObjects, 0, {deletable_}), true));
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(office_->object_copy(deletable_), nullptr);
  // The client has to forget the object as well: a failed lookup is the expected answer here.
  vaulder_object_info info;
  EXPECT_FALSE(engine_->get_object_info(deletable_, vaulder_object_info::kCreation, info));
}

// Last: the document gets a version. The engine client names the new version when the request
// goes; the action carries that id at once (the upload that follows in its group names the
// version with it), and the server holds a version of that id after the answer.
TEST_F(CentralServerTest, VersionCreationTakesTheNewVersionIdFromThePort) {
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionLockObjects, 0, {document_}), true));
  ASSERT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  auto create = std::make_unique<Action>();
  // The timestamp is read after the lock has completed. A lock and its release change it, as the
  // refusal test above shows, so a value taken earlier could be out of date.
  create->InitCreateVersion(central_.NewActionGroupId(), kDocumentObject, document_,
                            Timestamp(document_), 3, 0,
                            std::make_unique<VaulderDocumentVersionMetadata>(), nullptr, false);
  ASSERT_TRUE(central_.EnqueueAction(std::move(create), true));
  // Pump and completion are separate steps here, so that the action can be looked at while it is
  // still current.
  central_.PumpActionsMessageHandler();
  Action* current = central_.Queue().GetCurrentAction();
  ASSERT_NE(current, nullptr);
  ASSERT_EQ(current->version_ids.size(), 1u);
  // Copied before Complete, because the action is not to be used once its request has been
  // answered.
  const uint32_t version = current->version_ids.front();
  EXPECT_NE(version, 0u);
  EXPECT_EQ(Complete(), vaulder::kEventRequestSucceeded);
  const std::unique_ptr<vaulder_object> stored = office_->object_copy(document_);
  ASSERT_FALSE(stored->get_versions().empty());
  // The new version is expected at the end of the server's list, under the id that the action
  // carried before the answer came.
  EXPECT_EQ(stored->get_versions().back()->get_version_id(), version);
  ASSERT_TRUE(central_.EnqueueAction(Request(kActionUnlockObjects, 0, {document_}), true));
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
