/*
 * Drives the action queue and pump of CCentralInterface against recording fakes, so each test
 * enqueues actions, pumps, and then reads what reached the engine port, the frame and the queue.
 * Boxes, status lines and transaction marks land in one shared log, while engine requests land in
 * the port's own call list. A request that the port accepts stays current, because no test
 * delivers a response, so later pumps find it outstanding. Loops over table rows reuse one fixture
 * and therefore clear the queue and the recordings they check before a row starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/shell/central/central_interface.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_request_port.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Gives the action just enough payload for the listed types, so that a test fails on the behaviour
// it probes and not on a missing pointer. Types that fall to the default carry only their ids; a
// test that pumps an upload or a creation has to add the stream, version id or parameters itself,
// since the request maker treats their absence as fatal.
std::unique_ptr<Action> MakeAction(int32_t type, int32_t group, std::vector<uint64_t> ids = {}) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = group;
  action->object_ids = std::move(ids);
  action->object_type = kDocumentObject;
  switch (type) {
    case kActionModifyCurrentUser:
    case kActionModifyCurrentUserAndOfficeOptions:
      action->user = std::make_unique<vaulder_user>();
      // The request maker compares this with the timestamp of the engine's current user, so the
      // value has to agree with what the recording port reports or the user requests would be
      // refused.
      action->user->set_timestamp(1);
      action->office_options = std::make_unique<COfficeOptions>();
      break;
    case kActionModifyUserOptions:
      action->user_options = std::make_unique<COptions>();
      break;
    case kActionModifyOfficeOptions:
      action->office_options = std::make_unique<COfficeOptions>();
      break;
    case kActionManageUsers:
      action->user_changes.push_back(std::make_unique<vaulder_user>());
      break;
    case kActionSetShareGroups:
      action->share_groups = std::make_unique<vaulder_share_groups>();
      break;
    case kActionModifyMetadata: {
      std::vector<vaulder_client_modify_object_metadata_parameters> entries(
          action->object_ids.size());
      // Each entry repeats the id at the same index, because the request maker takes the objects
      // from the entries and not from object_ids. Ids {1, 2} give two entries and, below, two
      // expected timestamps of 50.
      for (size_t i = 0; i < entries.size(); ++i) entries[i].object_id = action->object_ids[i];
      action->metadata_parameters =
          std::make_shared<std::vector<vaulder_client_modify_object_metadata_parameters>>(
              std::move(entries));
      action->expected_timestamps.assign(action->object_ids.size(), 50);
      break;
    }
    case kActionModifySharelists: {
      std::vector<vaulder_client_modify_object_share_list_parameters> entries(
          action->object_ids.size());
      for (size_t i = 0; i < entries.size(); ++i) entries[i].object_id = action->object_ids[i];
      action->sharelist_parameters =
          std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(
              std::move(entries));
      // One timestamp per entry is required: the request maker stops fatally when the two counts
      // differ.
      action->expected_timestamps.assign(action->object_ids.size(), 50);
      break;
    }
    default:
      break;
  }
  return action;
}

// Member order matters here. The log comes first because the frame, host and areas are built on
// it, and the interface comes last so that it is destroyed before the fakes it was given.
class CentralPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/central_pump_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    // The data path is set before Initialize receives the frame, so startup works inside the
    // temporary directory.
    frame_.data = base_ + "/data";
    central_.Initialize(&host_, &frame_, &port_);
    ASSERT_TRUE(central_.Start(&session_));
    // Startup leaves its own entries. Dropping them lets a test compare the whole log or call list
    // with an exact expected value.
    log_.clear();
    port_.calls.clear();
  }
  void TearDown() override {
    // The interface is stopped while its data directory still exists; only then is the tree
    // removed.
    central_.Stop();
    fs::remove_all(base_);
  }
  // Runs the pump until it makes no further progress (no request current, nothing queued).
  void Pump() { central_.PumpActionsMessageHandler(); }
  // Matches a whole entry exactly and says nothing about order or repetition. Tests that care
  // about those compare log_ itself.
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  // Lists waiting actions from the head on. The current action is not among them, so a sent
  // request disappears from this list.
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
  SessionInfo session_;
  // The areas are moved into the interface, yet tests still reach the documents fake through
  // areas_.documents to install their hooks.
  CCentralInterface central_{std::move(areas_.areas), nullptr};
};

// The outcome is decided at enqueue time, without a pump. Some kinds may wait only once, metadata
// and share list changes clash only over a common object, and locks may repeat freely.
TEST_F(CentralPumpTest, SecondActionsOfUniqueKindsAndSameObjectsAreRefusedLikeFailedRequests) {
  struct Row {
    const char* name;
    int32_t first_type;
    std::vector<uint64_t> first_ids;
    int32_t second_type;
    std::vector<uint64_t> second_ids;
    bool refused;
    const char* box;
  };
  // With {1, 2} waiting, a metadata change for {3} is accepted, while {2, 4} is refused because of
  // object 2. A change with no objects is refused too. The same object 5 in a metadata change and
  // a share list change is no clash, since only actions of the same type are compared.
  const std::vector<Row> rows = {
      {"user info twice", 0, {}, 0, {}, true, "box Modify current user info failed."},
      {"options twice", 2, {}, 2, {}, true, "box Modify current user options failed."},
      {"policy twice", 3, {}, 3, {}, true, "box Modify office options failed."},
      {"first policy twice",
       4,
       {},
       4,
       {},
       true,
       "box Modify current user info and office options failed."},
      {"manage users twice", 6, {}, 6, {}, true, "box Manage users failed."},
      {"share groups twice", 7, {}, 7, {}, true, "box Set share groups failed."},
      {"options beside user info", 0, {}, 2, {}, false, ""},
      {"metadata, disjoint objects", 12, {1, 2}, 12, {3}, false, ""},
      {"metadata, shared object", 12, {1, 2}, 12, {2, 4}, true, "box Modify metadata failed."},
      {"metadata without objects", 12, {1}, 12, {}, true, "box Modify metadata failed."},
      {"share lists, shared object", 13, {5}, 13, {5}, true, "box Modify sharelist failed."},
      {"share list beside metadata", 12, {5}, 13, {5}, false, ""},
      {"locks are not unique", 10, {5}, 10, {5}, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    central_.ClearAllActions();
    log_.clear();
    // The first action sits in group 1, away from the refused one, so it must survive the refusal.
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(row.first_type, 1, row.first_ids), true));
    // The second action's group has a member waiting already; a refusal cancels it.
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 2, {99}), true));
    const bool queued =
        central_.EnqueueAction(MakeAction(row.second_type, 2, row.second_ids), true);
    EXPECT_EQ(queued, !row.refused);
    if (row.refused) {
      // Only the first action is left: the refused one never entered, and the lock on object 99
      // went with group 2.
      EXPECT_EQ(QueuedTypes(), std::vector<int32_t>{row.first_type});
      EXPECT_TRUE(Logged(row.box)) << row.box;
    } else {
      EXPECT_EQ(QueuedTypes(),
                (std::vector<int32_t>{row.first_type, kActionLockObjects, row.second_type}));
      // An accepted action is silent; an unexpected box would show up here.
      EXPECT_TRUE(log_.empty());
    }
  }
}

TEST_F(CentralPumpTest, AUniqueActionMayWaitWhileItsTwinIsCurrent) {
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionModifyUserOptions, 0), true));
  Pump();
  // The first update has to be current before the second is queued; were it still waiting, the
  // second would be refused as a duplicate.
  ASSERT_NE(central_.Queue().GetCurrentAction(), nullptr);
  EXPECT_TRUE(central_.EnqueueAction(MakeAction(kActionModifyUserOptions, 0), true));
  // The count covers waiting actions only, so the current twin is not included.
  EXPECT_EQ(central_.Queue().GetCount(), 1u);
}

// Zero means "no group", so a counter that handed it out would tie an action to nothing, and a
// failure would no longer remove its companions.
TEST_F(CentralPumpTest, GroupIdsNeverTakeZeroAcrossTheWrap) {
  struct Row {
    int32_t start;
    std::vector<int32_t> next;
  };
  // The start value acts as the last id drawn. From -2 the next is -1, then 0 is skipped and 1
  // follows; from INT_MAX - 1 the counter reaches INT_MAX and wraps to INT_MIN.
  const std::vector<Row> rows = {
      {0, {1, 2, 3}},
      {INT_MAX - 1, {INT_MAX, INT_MIN, INT_MIN + 1}},
      {-2, {-1, 1, 2}},
  };
  for (const Row& row : rows) {
    central_.Queue().SetNextGroupIdForTesting(row.start);
    std::vector<int32_t> drawn;
    for (size_t i = 0; i < row.next.size(); ++i) drawn.push_back(central_.NewActionGroupId());
    EXPECT_EQ(drawn, row.next) << row.start;
  }
}

// A job may run a message loop that pumps again before the job returns. Actions of the job's own
// group must not overtake it, while actions of other groups, or of none, may be sent.
TEST_F(CentralPumpTest, ANestedPumpInsideAJobKeepsItsGroupWaitingAndLetsOthersGo) {
  struct Row {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> queue;  // type, group
    std::vector<std::string> requests_in_the_job;
  };
  // In the second row the nested pump passes over nothing of group 5 that it may send: the lock of
  // group 6 goes out and becomes current, so the lock of group 5 still waits afterwards.
  const std::vector<Row> rows = {
      {"own group waits", {{35, 5}, {10, 5}}, {}},
      {"other group goes", {{35, 5}, {10, 6}, {10, 5}}, {"lock 7"}},
      {"no group never waits", {{35, 5}, {10, 0}}, {"lock 7"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    central_.ClearAllActions();
    port_.calls.clear();
    for (const auto& [type, group] : row.queue) {
      ASSERT_TRUE(central_.EnqueueAction(MakeAction(type, group, {7}), true));
    }
    std::vector<std::string> during_job;
    // The hook holds references to locals of this iteration, which is why it is cleared right
    // after the pump.
    areas_.documents->on_job = [&](Action&) {
      // A modal dialog's loop delivers the pump message.
      central_.PumpActionsMessageHandler();
      // Copied while the job is still running, so that requests sent after it returns cannot be
      // mistaken for nested ones.
      during_job = port_.calls;
    };
    Pump();
    areas_.documents->on_job = nullptr;
    EXPECT_EQ(during_job, row.requests_in_the_job);
    // After the job its own group's request goes at the next pump.
    if (central_.Queue().GetCurrentAction() == nullptr) {
      // Reached only when the nested pump sent nothing. In the other rows its request is still
      // outstanding and blocks further sending.
      Pump();
      EXPECT_EQ(port_.calls, std::vector<std::string>{"lock 7"});
    }
  }
}

// A second download of the same object is discarded quietly: the object is looked up, but no
// request, no current action and no failure box results.
TEST_F(CentralPumpTest, ADownloadOfAnObjectAlreadyDownloadingIsDropped) {
  port_.timestamps = {{5, 1}, {6, 1}};
  port_.downloading = {5};
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionDownloadVersions, 0, {5}), true));
  Pump();
  EXPECT_EQ(port_.calls, std::vector<std::string>{"info 5 16384"});
  EXPECT_EQ(central_.Queue().GetCurrentAction(), nullptr);
  EXPECT_FALSE(Logged("box Download versions failed."));
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionDownloadVersions, 0, {6}), true));
  Pump();
  EXPECT_EQ(port_.calls.back(), "download 6");
  ASSERT_NE(central_.Queue().GetCurrentAction(), nullptr);
  // The port writes this id through the reference the request maker passes, which shows that it
  // ends up on the action kept as current.
  EXPECT_EQ(central_.Queue().GetCurrentAction()->request_id, 100);
}

// The same failure is run after and during the login work. Both drop the group, but only the
// unfinished login leads to a disconnect.
TEST_F(CentralPumpTest, AFailedRequestDropsItsGroupAndDuringTheLoginChecksTheSession) {
  for (const bool login_done : {true, false}) {
    SCOPED_TRACE(login_done);
    central_.ClearAllActions();
    log_.clear();
    frame_.login_work_done = login_done;
    // Makes the port answer false to lock requests, so the failure comes from the engine and not
    // from a precondition.
    port_.refused = {"lock"};
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 3, {1}), true));
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionViewDocument, 3, {1}), true));
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionUnlockObjects, 4, {2}), true));
    Pump();
    EXPECT_TRUE(Logged("box Lock documents failed."));
    EXPECT_TRUE(Logged("end transaction"));
    // The view action of group 3 is gone with the lock. The unlock of group 4 is untouched and
    // also unsent, because the failure ends this pump.
    EXPECT_EQ(QueuedTypes(), std::vector<int32_t>{kActionUnlockObjects});
    EXPECT_EQ(Logged("disconnect"), !login_done);
  }
}

// The pump itself turns the Changed flag into an update action and places it ahead of the waiting
// lock.
TEST_F(CentralPumpTest, ChangedOptionsGoAtTheHeadBeforeOlderWork) {
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 0, {1}), true));
  central_.GetCurrentUserOptions().Changed = true;
  Pump();
  EXPECT_EQ(port_.calls, std::vector<std::string>{"options"});
  // The flag is cleared once the update exists; otherwise the next pump would create another.
  EXPECT_FALSE(central_.GetCurrentUserOptions().Changed);
  EXPECT_TRUE(Logged("status Updating options..."));
  EXPECT_EQ(QueuedTypes(), std::vector<int32_t>{kActionLockObjects});
  // A pump while the request is outstanding does nothing more.
  Pump();
  EXPECT_EQ(port_.calls.size(), 1u);
}

// With an office already configured, nothing reaches the port. The failure removes the welcome
// document of the same group, and the unfinished login ends in a disconnect.
TEST_F(CentralPumpTest, AFirstPolicyWhenTheOfficeHasOneFailsAndEndsTheLoginChecks) {
  port_.office_configured = true;
  frame_.login_work_done = false;
  ASSERT_TRUE(
      central_.EnqueueAction(MakeAction(kActionModifyCurrentUserAndOfficeOptions, 8), true));
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionWelcomeDocument, 8), true));
  Pump();
  EXPECT_TRUE(port_.calls.empty());
  EXPECT_TRUE(Logged("box Modify current user info and office options failed."));
  EXPECT_TRUE(Logged("disconnect"));
  EXPECT_TRUE(central_.Queue().IsEmpty());

  // The same action now goes out, which also shows that the user timestamp set by MakeAction
  // passes the check.
  port_.office_configured = false;
  ASSERT_TRUE(
      central_.EnqueueAction(MakeAction(kActionModifyCurrentUserAndOfficeOptions, 0), true));
  Pump();
  EXPECT_EQ(port_.calls, std::vector<std::string>{"user and office -1"});
}

// A second change made before the first update is sent must not run into the one-waiting-update
// rule. The pump refreshes the waiting action instead, so one request carries 30 and the 20 is
// never sent.
TEST_F(CentralPumpTest, OptionsChangedAgainWhileTheirUpdateWaitsTravelWithIt) {
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 0, {1}), true));
  Pump();  // the lock is current: the updates below wait behind it
  log_.clear();
  COptions& options = central_.GetCurrentUserOptions();
  options.Changed = true;
  options.RecentDocumentCount = 20;
  Pump();
  options.Changed = true;
  options.RecentDocumentCount = 30;
  Pump();
  EXPECT_TRUE(log_.empty()) << "no refusal for the second change";
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionModifyUserOptions});
  // The action holds its options through a more general type, so the cast is needed to read the
  // count and yields null if something else was stored.
  const auto* queued =
      dynamic_cast<const COptions*>(central_.Queue().GetHead()->user_options.get());
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->RecentDocumentCount, 30);
  EXPECT_FALSE(options.Changed);
}

// The connection check comes before all others, so there is neither a transaction mark nor a
// second "failed" box.
TEST_F(CentralPumpTest, OfflineNothingIsSentAndOnlyTheOneBoxIsShown) {
  frame_.state = kOffline;
  // This upload has no stream and no version id, so it would stop fatally if the request maker
  // ever got past the connection check.
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionUploadVersion, 2, {1}), true));
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 2, {1}), true));
  Pump();
  EXPECT_EQ(log_, (CentralLog{"box Unable to send request to server at this time."}));
  EXPECT_TRUE(port_.calls.empty());
  EXPECT_TRUE(central_.Queue().IsEmpty()) << "the pump drops the group";
  // The frame goes back online next, leaving the ending session as the reason why nothing is sent.
  central_.SetSessionEnding();
  frame_.state = kOnline;
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionLockObjects, 0, {1}), true));
  Pump();
  EXPECT_TRUE(port_.calls.empty()) << "nothing after the store-all-states work";
}

// The object stands at 60 while the action expects 50, so no version is created. The upload queued
// in the same group has to go as well, since it would have no version to fill.
TEST_F(CentralPumpTest, AChangedObjectRefusesTheVersionAndItsUpload) {
  port_.timestamps = {{1, 60}};
  vaulder::test_support::log_capture capture;
  auto create = std::make_unique<Action>();
  create->InitCreateVersion(4, kDocumentObject, 1, 50, 1, 0, nullptr, nullptr, false);
  ASSERT_TRUE(central_.EnqueueAction(std::move(create), true));
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionUploadVersion, 4, {1}), true));
  Pump();
  EXPECT_TRUE(
      capture.contains("CCentralInterface::MakeRequest: object version timestamp mismatch"));
  EXPECT_TRUE(Logged("box Create version failed."));
  EXPECT_TRUE(central_.Queue().IsEmpty());

  port_.timestamps = {{1, 50}};
  create = std::make_unique<Action>();
  create->InitCreateVersion(0, kDocumentObject, 1, 50, 1, 3, nullptr, nullptr, false);
  ASSERT_TRUE(central_.EnqueueAction(std::move(create), true));
  Pump();
  ASSERT_NE(central_.Queue().GetCurrentAction(), nullptr);
  // The 9 is the version id the port hands out during the request; it is stored on the action at
  // once, without waiting for a response.
  EXPECT_EQ(central_.Queue().GetCurrentAction()->version_ids, std::vector<uint32_t>{9});
  EXPECT_EQ(port_.calls.back(), "create version 1 3");
}

// Transfers and document creation stay invisible unless started in the foreground. The same
// creation types do show the display for other object types, such as messages.
TEST_F(CentralPumpTest, TheTransactionDisplayByForegroundTypeAndObjectType) {
  struct Row {
    int32_t type;
    uint64_t object_type;
    bool foreground;
    bool display;
  };
  const std::vector<Row> rows = {
      {kActionDownloadVersions, kDocumentObject, false, false},
      {kActionDownloadVersions, kDocumentObject, true, true},
      {kActionUploadVersion, kDocumentObject, false, false},
      {kActionCreateObjects, kDocumentObject, false, false},
      {kActionCreateObjects, kMessageObject, false, true},
      {kActionCreateVersion, kDocumentObject, false, false},
      {kActionCreateVersion, kBackupJobObject, false, true},
      {kActionLockObjects, kDocumentObject, false, true},
  };
  // Matches the expected timestamp given to each row below, so that version creation passes its
  // check.
  port_.timestamps = {{1, 50}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + " " + std::to_string(row.object_type));
    central_.ClearAllActions();
    log_.clear();
    auto action = MakeAction(row.type, 0, {1});
    action->object_type = row.object_type;
    action->foreground = row.foreground;
    action->expected_timestamps = {50};
    action->version_ids = {2};
    if (row.type == kActionUploadVersion) {
      action->upload_stream = std::make_unique<MemoryConstructorInputStream>(
          16, vaulder::stream_identity{}, nullptr, nullptr, 0);
    }
    if (row.type == kActionCreateObjects) {
      action->create_parameters =
          std::make_shared<std::vector<vaulder_client_create_object_parameters>>(1);
    }
    ASSERT_TRUE(central_.EnqueueAction(std::move(action), true));
    Pump();
    // Proves the request was accepted, so a missing transaction mark means a background request
    // and not a failed one.
    ASSERT_NE(central_.Queue().GetCurrentAction(), nullptr);
    EXPECT_EQ(Logged("begin transaction"), row.display);
  }
}

// Clearing the actions destroys the upload action, yet the stream held by the port still delivers
// its 3 bytes.
TEST_F(CentralPumpTest, AnUploadStreamBelongsToTheEngineOnceHandedOver) {
  auto action = MakeAction(kActionUploadVersion, 0, {1});
  action->version_ids = {2};
  uint8_t bytes[3] = {1, 2, 3};
  action->upload_stream = std::make_unique<MemoryConstructorInputStream>(
      16, vaulder::stream_identity{}, nullptr, bytes, sizeof bytes);
  ASSERT_TRUE(central_.EnqueueAction(std::move(action), true));
  Pump();
  ASSERT_NE(central_.Queue().GetCurrentAction(), nullptr);
  EXPECT_EQ(central_.Queue().GetCurrentAction()->upload_stream, nullptr);
  ASSERT_EQ(port_.uploads.size(), 1u);
  central_.ClearAllActions();
  ASSERT_TRUE(port_.uploads[0]->ProcessNextChunk());
  EXPECT_EQ(port_.uploads[0]->GetChunkSize(), 3u);
}

TEST_F(CentralPumpTest, DisconnectStepsAndJobsWithoutAJob) {
  central_.QueueDisconnect(true, 0);
  // Makes the first disconnect step answer no, so the second must not run.
  frame_.prepare_answer = false;
  Pump();
  EXPECT_EQ(log_, (CentralLog{"prepare disconnect close"}));
  EXPECT_TRUE(central_.Queue().IsEmpty()) << "the second step goes with its group";
  frame_.prepare_answer = true;
  central_.QueueDisconnect(false, 0);
  // Each pump carries out one step here: the first prepares, the second disconnects.
  Pump();
  Pump();
  EXPECT_EQ(log_.back(), "disconnect");
  EXPECT_EQ(frame_.target.posted.size(), 3u);
  // MakeAction gives these types no job to run, which the pump treats as a programming error and
  // not as a failed request.
  for (int32_t type : {33, 44, 57, 59}) {
    ASSERT_TRUE(central_.EnqueueAction(MakeAction(type, 0), true));
    EXPECT_VAULDER_FATAL(Pump(), "PumpActionsMessageHandler");
    // Empties the queue so that a leftover action cannot be what stops the next round.
    central_.ClearAllActions();
  }
  // Viewing takes a single object; two ids stop the pump fatally.
  ASSERT_TRUE(central_.EnqueueAction(MakeAction(kActionViewDocument, 0, {1, 2}), true));
  EXPECT_VAULDER_FATAL(Pump(), "PumpActionsMessageHandler");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
