// The action queue's entry and the pump.
#include <algorithm>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/shell/central/central_interface.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/base/throttled_post.h"
#include "engine/records/object_info.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder_app {

namespace {

// A second action of one of these kinds is refused while the first waits, whatever objects either
// names. Kinds are compared exactly, so a waiting kActionModifyUserOptions does not block
// kActionModifyCurrentUserAndOfficeOptions.
bool IsUniqueKind(int32_t type) {
  return type == kActionModifyCurrentUser || type == kActionModifyUserOptions ||
         type == kActionModifyOfficeOptions || type == kActionModifyCurrentUserAndOfficeOptions ||
         type == kActionManageUsers || type == kActionSetShareGroups;
}

// One common id is enough: {4, 7} and {7, 9} match, {4} and {9} do not. An empty list matches
// nothing, so the caller tests for it separately.
bool SharesAnObject(const Action& a, const Action& b) {
  for (uint64_t id : a.object_ids) {
    if (std::find(b.object_ids.begin(), b.object_ids.end(), id) != b.object_ids.end()) return true;
  }
  return false;
}

// Whether a queued action already does what `action` would.
bool DuplicatesAQueuedAction(const Action& action, const ActionQueue& queue) {
  for (const auto& queued : queue.Queued()) {
    if (queued->type != action.type) continue;
    if (IsUniqueKind(action.type)) return true;
    // With a metadata change for {4, 7} waiting, another for {7} is refused and one for {9} gets
    // in. A share-list change for {7} also gets in, because the types were compared first.
    if ((action.type == kActionModifyMetadata || action.type == kActionModifySharelists) &&
        (action.object_ids.empty() || SharesAnObject(action, *queued))) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The parameter keeps the action alive until the return, so its type and group can still be read
// after the message has been shown.
void CCentralInterface::RefuseAction(std::unique_ptr<Action> action) {
  // The second action comes from another member's timing or a double command, not from a
  // broken invariant of ours: it fails as a request would.
  vaulder::WriteLogLine(vaulder::StringPrintf("CCentralInterface::EnqueueAction: %s refused",
                                              ActionTypeToName(action->type)));
  ShowMessage(vaulder::StringPrintf("%s failed.", ActionTypeToName(action->type)));
  CancelActionGroup(action->group_id);
}

// Ownership passes in on both outcomes, so the caller must not use the action afterwards, even on
// false. Nothing here wakes the pump; the caller posts it once everything it wants queued is in.
bool CCentralInterface::EnqueueAction(std::unique_ptr<Action> action, bool at_tail) {
  if (!started_ || action == nullptr) VAULDER_FATAL("CCentralInterface::EnqueueAction");
  if (action->type < 0 || action->type > kLastAction) {
    VAULDER_FATAL("CCentralInterface::EnqueueAction");
  }
  // The test has to come before the insertion, or the action would be found as its own duplicate.
  if (DuplicatesAQueuedAction(*action, queue_)) {
    RefuseAction(std::move(action));
    return false;
  }
  if (at_tail) {
    queue_.AddTail(std::move(action));
  } else {
    queue_.AddHead(std::move(action));
  }
  return true;
}

// The pump runs later from the message loop, not inside the caller. Without a frame or a message
// target the request is dropped.
void CCentralInterface::PostPumpActions() {
  platform::MessageTarget* target = frame_ != nullptr ? frame_->GetMessageTarget() : nullptr;
  if (target != nullptr) vaulder::ThrottledPostMessage(target, kPumpActionsMessage, 0, 0);
}

void CCentralInterface::UpdateUserOptions(std::unique_ptr<COptions> options, int32_t group_id) {
  // Options changed again while an earlier update still waits: the waiting update carries
  // the newer options instead of a second update being refused and the change lost.
  for (const auto& queued : queue_.Queued()) {
    if (queued->type != kActionModifyUserOptions) continue;
    // The waiting action keeps its place and its own group, so `group_id` has no effect on this
    // path.
    queued->user_options = std::move(options);
    GetCurrentUserOptions().Changed = false;
    return;
  }
  auto action = std::make_unique<Action>();
  action->type = kActionModifyUserOptions;
  action->group_id = group_id;
  action->progress_text = "Updating options...";
  action->completion_text = "Options update complete";
  action->user_options = std::move(options);
  // The scan above found no waiting update, so the unique-kind rule lets this one in. It goes to
  // the head, which makes it the next action when the pump itself made this call.
  const bool queued = EnqueueAction(std::move(action), false);
  // Left set, the flag would make every later pump pass queue the same options again.
  GetCurrentUserOptions().Changed = false;
  if (queued && group_id == 0) PostPumpActions();
}

void CCentralInterface::QueueDisconnect(bool close_after, int32_t group_id) {
  // Group 0 means no group. The two steps need a real one so that a failed preparation can cancel
  // the disconnect behind it.
  if (group_id == 0) group_id = NewActionGroupId();
  for (int32_t type : {kActionPrepareDisconnect, kActionDisconnect}) {
    auto action = std::make_unique<Action>();
    action->type = type;
    action->group_id = group_id;
    action->progress_text = type == kActionPrepareDisconnect ? "Disconnecting..." : "Disconnected";
    action->close_after = close_after;
    EnqueueAction(std::move(action), true);
  }
}

// running_groups_ is left alone, since pump calls still on the stack remove their own entries.
void CCentralInterface::ClearAllActions() {
  queue_.RemoveAll();
  request_map_.clear();
  progress_map_.clear();
}

// Runs at most one action per call and then posts itself for the next.
void CCentralInterface::PumpActionsMessageHandler() {
  if (!started_) return;
  // This comes before the empty test, so changed options alone are enough to give the pump work.
  if (GetCurrentUserOptions().Changed) {
    UpdateUserOptions(std::make_unique<COptions>(GetCurrentUserOptions()), 0);
  }
  // No new pump is posted here, so whoever ends the current action has to post one.
  if (queue_.GetCurrentAction() != nullptr || queue_.IsEmpty()) return;
  Action* head = queue_.GetHead();
  const int32_t group = head->group_id;
  bool listed = false;
  if (group != 0) {
    // A job of this group runs in an outer pump call, which pumps again when it ends.
    if (std::find(running_groups_.begin(), running_groups_.end(), group) != running_groups_.end()) {
      return;
    }
    running_groups_.push_back(group);
    listed = true;
  }
  std::unique_ptr<Action> action = queue_.RemoveHead();
  if (action.get() != head) VAULDER_FATAL("CCentralInterface::PumpActionsMessageHandler");
  if (action->type < 0 || action->type > kLastAction) {
    VAULDER_FATAL("CCentralInterface::PumpActionsMessageHandler");
  }
  if (IsRequestAction(action->type)) {
    RunRequestAction(std::move(action));
  } else {
    // Only the disconnect preparation moves the action out of `action`. Any other job's action is
    // destroyed when this call returns.
    Action& job = *action;
    RunJob(job, action);
  }
  // Reached after a refused or skipped request too, so one failure does not stall the rest of the
  // queue.
  PostPumpActions();
  if (listed) std::erase(running_groups_, group);
}

void CCentralInterface::RunRequestAction(std::unique_ptr<Action> action) {
  // Only a download of a single object is checked; a longer list, or a summary that cannot be
  // read, goes on to the request.
  if (action->type == kActionDownloadVersions && action->object_ids.size() == 1) {
    vaulder_object_info info;
    if (engine_->get_object_info(action->object_ids[0], vaulder_object_info::kVersionSummary,
                                 info) &&
        info.get_is_synchronizing()) {
      return;  // already being downloaded
    }
  }
  if (action->type == kActionModifyCurrentUserAndOfficeOptions) {
    std::unique_ptr<vaulder_serialized_object> office;
    int32_t level = 0;
    ClearBuffer signature;
    // The policy is read when the action's turn comes, not when it was queued, so one stored in
    // between is noticed.
    if (!engine_->get_office_data(office, level, signature) || office == nullptr) return;
    const auto* policy = dynamic_cast<const COfficeOptions*>(office.get());
    if (policy == nullptr || policy->Configured) {
      // Another officer set the policy first: this one fails as a refused request would.
      vaulder::WriteLogLine("CCentralInterface::PumpActionsMessageHandler: office policy exists");
      ShowMessage(vaulder::StringPrintf("%s failed.", ActionTypeToName(action->type)));
      CancelActionGroup(action->group_id);
      if (!frame_->IsLoginWorkDone()) frame_->Disconnect(false);
      return;
    }
  }
  // Copied first because MakeRequest may take the action.
  const int32_t group = action->group_id;
  if (!MakeRequest(action)) {
    CancelActionGroup(group);
    // Until the login work is done a failed request ends the connection; afterwards it costs only
    // its group.
    if (!frame_->IsLoginWorkDone()) frame_->Disconnect(false);
  }
}

// `action` and `owned` are the same object: the reference is for reading, the pointer lets a job
// hand the action on.
void CCentralInterface::RunJob(Action& action, std::unique_ptr<Action>& owned) {
  const size_t ids = action.object_ids.size();
  auto require = [](bool condition) {
    if (!condition) VAULDER_FATAL("CCentralInterface::PumpActionsMessageHandler");
  };
  switch (action.type) {
    case kActionPrepareDisconnect: {
      // The first step occupies the current slot while it runs.
      const int32_t group = action.group_id;
      // Copied because the queue owns the action after the move, and ClearAllActions could delete
      // it while the preparation runs.
      const bool close_after = action.close_after;
      queue_.SetCurrentAction(std::move(owned));
      const bool prepared = frame_->PrepareDisconnect(close_after);
      queue_.DeleteCurrentAction();
      // Removes the kActionDisconnect that QueueDisconnect put in the same group, so the
      // connection stays up.
      if (!prepared) CancelActionGroup(group);
      return;
    }
    case kActionDisconnect:
      frame_->Disconnect(action.close_after);
      return;
    case kActionReopenUserManager:
      frame_->DoUserManager(action);
      return;
    case kActionViewDocument:
    case kActionEditDocument:
    case kActionCompareChanges:
      require(ids == 1);
      break;
    case kActionExportDocuments:
      require(ids >= 1 && action.version_ids.size() <= 1);
      break;
    case kActionArchiveDocuments:
    case kActionWorkWithDocuments:
    case kActionDocumentShareLists:
    case kActionMoveDocuments:
    case kActionCopyDocuments:
    case kActionEmailDocuments:
    case kActionEmailNotificationOn:
    case kActionEmailNotificationOff:
      require(ids >= 1);
      break;
    case kActionImportNextFiles:
      require(!action.file_names.empty());
      break;
    case kActionDocumentProperties:
    case kActionDocumentNotes:
    case kActionDocumentTasks:
    case kActionDocumentVersions:
      require(ids == 1 && action.object_ids[0] != 0);
      break;
    case kActionWelcomeDocument:
      break;
    case kActionCopyNextFile:
      require(action.copy_job_id != 0);
      break;
    case kActionViewMessage:
    case kActionForwardMessage:
    case kActionReserved60:
      require(ids == 1);
      break;
    case kActionKeyRecoveryMessages:
      require(!action.target_user_name.empty());
      break;
    case kActionComposeMessage:
    case kActionWelcomeMessage:
    case kActionKeyRecoveryCompletionMessages:
    case kActionDisclosureNotices:
      break;
    default:  // 33, 44, 57, 59: no job
      VAULDER_FATAL("CCentralInterface::PumpActionsMessageHandler");
  }
  if (action.type == kActionReserved60) return;
  // The split relies on the numeric order of the action types: a document job numbered above
  // kActionEmailNotificationOff would go to the messages area.
  if (action.type <= kActionEmailNotificationOff) {
    areas_.documents->RunJob(action.type, action);
  } else {
    areas_.messages->RunJob(action.type, action);
  }
}

}  // namespace vaulder_app
