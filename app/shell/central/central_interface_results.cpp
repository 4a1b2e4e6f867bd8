// The central interface's side of server results and notifications: both arrive as engine
// events on the GUI thread, are queued in arrival order and drained by the outermost call, so
// that a handler's dialog (a nested message loop) never handles a later result inside an
// earlier one.
#include <chrono>
#include <utility>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/mail/simple_mapi.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/object_change_flags.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/client/client_result_records.h"
#include "engine/records/object_info.h"
#include "engine/records/user.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app {
namespace {

// Both names go to Broken as the place of failure, so every check on the response side reports
// under the first one and every check on the notification side under the second, even when it sits
// in a smaller method.
constexpr const char* kResponseHelper = "CCentralInterface::ServerRequestResponseHelper";
constexpr const char* kNotificationHelper = "CCentralInterface::ServerNotificationHelper";
// The change mark that picks out, in SendNewUserMail, the entries of user_changes that get a mail;
// entries with another mark are passed over.
constexpr int32_t kNewUserChange = 2;

// An id list filled from its single id when the list is empty.
std::vector<uint64_t> IdList(int64_t single, const std::vector<int64_t>& list) {
  // The list wins over the single id: single 7 with an empty list gives {7}, single 7 with {3, 4}
  // gives {3, 4}. A single of 0 counts as no id, so callers that have only a list pass 0 and may
  // get an empty result.
  std::vector<uint64_t> ids(list.begin(), list.end());
  if (single != 0 && ids.empty()) ids.push_back(static_cast<uint64_t>(single));
  return ids;
}

// Ends the program on a broken contract with the server or engine. The optional text goes to the
// log first because the fatal error itself carries only the place. Being noreturn, it lets callers
// go on without a return or break after a failed check.
[[noreturn]] void Broken(const char* where, const char* text = nullptr) {
  if (text != nullptr) vaulder::WriteLogLine(std::string(where) + ": " + text);
  VAULDER_FATAL(where);
}

// An action's object type that its result cannot have.
[[noreturn]] void IllegalObjectType(uint64_t type) {
  // A value outside the three known object types gets its own log line; a known type that merely
  // does not fit the action stops with the place alone.
  if (type != kDocumentObject && type != kMessageObject && type != kBackupJobObject) {
    Broken(kResponseHelper, "illegal object type value");
  }
  Broken(kResponseHelper);
}

}  // namespace

// Names the parts whose pointer is still null, in a fixed order; an empty result means that every
// part checked here is registered.
std::vector<std::string> ResultRegistry::Missing() const {
  std::vector<std::string> missing;
  auto check = [&missing](const void* part, const char* name) {
    if (part == nullptr) missing.emplace_back(name);
  };
  check(frame_, "frame");
  check(documents_, "documents");
  check(messages_, "messages");
  check(chat_, "chat");
  check(backup_, "backup");
  check(users_, "users");
  check(key_recovery_, "key recovery");
  check(mailer_, "new-user mail");
  return missing;
}

// The part's name is joined to the text in a temporary string that lives until Broken has logged
// it, which is long enough because Broken does not return.
void ResultRegistry::Unregistered(const char* part) {
  Broken("ResultRegistry", (std::string("no results registered for the part: ") + part).c_str());
}

// False means the engine has no information on the object, and `type` is then left as it was.
// Callers treat that as a reason to skip the object, not as an error.
bool CCentralInterface::GetObjectType(uint64_t object_id, uint32_t& type) {
  vaulder_object_info info;
  if (!engine_->get_object_info(object_id, vaulder_object_info::kCreation, info)) return false;
  type = info.get_type();
  return true;
}

// Asks for the version summary instead of the creation data that GetObjectType reads. Both outputs
// are written only on success, so a caller must check the result before using them.
bool CCentralInterface::GetUploadState(uint64_t object_id, double& progress, bool& complete) {
  vaulder_object_info info;
  if (!engine_->get_object_info(object_id, vaulder_object_info::kVersionSummary, info)) {
    return false;
  }
  progress = info.get_current_version_upload_value();
  complete = !info.get_has_incomplete_version();
  return true;
}

// A millisecond tick cut to 32 bits, from the tick_ function when one is set and otherwise from
// the steady clock. It wraps after about 49.7 days, so only differences between two ticks mean
// anything, and they must be taken in uint32_t: from 4294967000 to 500 is still 796 ms.
uint32_t CCentralInterface::Now() const {
  if (tick_) return tick_();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Entry point for one engine result. It may be entered again from a dialog opened by a handler;
// the inner call then only adds its result to the queue.
void CCentralInterface::ServerRequestResponse(int32_t kind, int32_t request_id, int32_t data_id) {
  responses_.push_back({kind, request_id, data_id});
  // The result being handled stays at the front until its handler returns, so a nested call sees
  // at least two entries and leaves. Popping before the call would let the nested call start a
  // drain of its own.
  if (responses_.size() > 1) return;
  while (!responses_.empty()) {
    // The helper keeps a reference to the front entry for its whole run, which is another reason
    // to pop only afterwards.
    ServerRequestResponseHelper(responses_.front());
    responses_.pop_front();
  }
  // Reached only by the outermost call, once the queue is empty, so the next actions are not
  // started between two results that were already waiting.
  PostPumpActions();
}

// Works like ServerRequestResponse but on a queue of its own: a notification can therefore be
// handled while a response's dialog is open, though not inside another notification. It does not
// start the action pump.
void CCentralInterface::ServerNotification(int32_t kind, int32_t parameter, int32_t data_id) {
  notifications_.push_back({kind, parameter, data_id});
  if (notifications_.size() > 1) return;
  while (!notifications_.empty()) {
    ServerNotificationHelper(notifications_.front());
    notifications_.pop_front();
  }
}

// True tells the caller to drop this progress report. Reports pass when more than 1000 ms have
// gone by since the last one that passed: after one at tick 5000, a report at 5900 is dropped and
// one at 6001 goes through.
bool CCentralInterface::ThrottleProgress(Action& action,
                                         const vaulder_client_request_data& record) {
  const uint32_t now = Now();
  // A progress of exactly 1.0 passes whatever the time, so the final state of a transfer is shown
  // even right after another report.
  if (record.progress != 1.0 && now - action.progress_tick <= 1000) return true;
  action.progress_tick = now;
  return false;
}

// Adds the time since transfer_tick to the action's completion text: 850 ms gives " (850 ms)",
// 1500 gives " (1.5 secs)", 90000 gives " (1.5 mins)" and 5400000 gives " (1.5 hrs)".
void CCentralInterface::ShowDurationStatus(Action& action) {
  const uint32_t now = Now();
  const uint32_t elapsed = now - action.transfer_tick;
  // The tick restarts before the early return, so it moves on even for an action that has no
  // completion text to show.
  action.transfer_tick = now;
  if (action.completion_text.empty()) return;
  std::string duration;
  if (elapsed < 1000) {
    duration = vaulder::StringPrintf(" (%d ms)", static_cast<int>(elapsed));
  } else if (elapsed < 60000) {
    duration = vaulder::StringPrintf(" (%0.1f secs)", elapsed * 0.001);
  } else if (elapsed < 3600000) {
    duration = vaulder::StringPrintf(" (%0.1f mins)", elapsed / 60000.0);
  } else {
    duration = vaulder::StringPrintf(" (%0.1f hrs)", elapsed / 3600000.0);
  }
  frame_->SetStatusMessage(action.completion_text + duration, {});
}

// One response as its steps see it: the record, the action it answers and who owns that action
// now, the ids the record carries.
struct CCentralInterface::Response {
  Response(const ResponseInfo& response_info, vaulder_client_request_data* response_record,
           std::map<int32_t, std::unique_ptr<Action>>& requests)
      : info(response_info), record(response_record), request_map(requests) {}

  // Type and Object read through `action`, which is null until FindResponseAction has set it.
  uint64_t Type() const { return action->object_type; }
  // Needs a non-empty id list; the handlers call RequireOne before using it.
  uint64_t Object() const { return action->object_ids.front(); }
  void RequireOne() const {
    if (action->object_ids.size() != 1) Broken(kResponseHelper);
  }
  // Checks that the record speaks of the object the action was about. Only the first ids are
  // compared, so for an action on several objects the rest is not looked at.
  void RequireMatching() const {
    if (record == nullptr || ids.empty() || action->object_ids.empty() ||
        ids.front() != action->object_ids.front()) {
      Broken(kResponseHelper);
    }
  }
  void RequireRecord() const {
    if (record == nullptr) Broken(kResponseHelper);
  }
  // Start, abort and mismatch responses must answer a transfer in the same direction; an upload
  // response to a download action stops here.
  void RequireTransfer(int32_t wanted) const {
    if (action->type != wanted) Broken(kResponseHelper, "mismatched response");
  }
  [[noreturn]] void IllegalType() const { IllegalObjectType(Type()); }
  // The action leaves the request map: `owned` holds it from now on.
  void Unregister() {
    auto entry = request_map.find(info.request_id);
    if (entry != request_map.end()) {
      owned = std::move(entry->second);
      request_map.erase(entry);
    }
  }
  // The action's transfer goes on: it stays in (or enters) the request map.
  void KeepRegistered() {
    if (owned != nullptr) request_map[info.request_id] = std::move(owned);
  }

  // Refers to the entry at the front of responses_, so a Response must not outlive the helper call
  // that made it.
  const ResponseInfo& info;
  vaulder_client_request_data* record;  // may be none
  std::map<int32_t, std::unique_ptr<Action>>& request_map;
  // Not an owner: the object belongs to the request map or to `owned`. Moving the unique_ptr
  // between them leaves the object where it is, so this pointer stays valid until the action is
  // handed on or destroyed.
  Action* action = nullptr;
  std::unique_ptr<Action> owned;  // the action, unless it stays registered in the request map
  // `ids` comes from the record's single id or its first list, `second_ids` from its second list
  // alone; both are empty when there is no record.
  std::vector<uint64_t> ids, second_ids;
};

// Handles one result in a fixed order: take the record, check the session, find the action, update
// the transaction display, then pass it to the handler for its kind. Kind 0 is success, 1 failure,
// 2 a duplicate name, 3 a user manager reply, 4 to 9 uploads and 10 to 13 downloads.
void CCentralInterface::ServerRequestResponseHelper(const ResponseInfo& info) {
  if (info.kind < 0 || info.kind > 13) Broken(kResponseHelper, "illegal/unknown server response");
  std::unique_ptr<vaulder_client_request_data> record;
  // The record is taken before the session check, so a result that arrives after the session has
  // closed is still removed from the engine; it is then dropped without touching the queue or the
  // request map.
  if (!TakeResponseRecord(info, record) || !IsSessionOpenForResults()) return;
  Response response(info, record.get(), request_map_);
  FindResponseAction(response);
  EndTransactionDisplay(response);
  if (record != nullptr) {
    response.ids = IdList(record->object_id, record->first_ids);
    response.second_ids = IdList(0, record->second_ids);
  }
  // Worked out once, before the handler runs: handlers may replace the action's ids or give the
  // action away, and the end of the wait cursor must still match its beginning.
  const bool wait_cursor = response.action->object_ids.size() >= 2 || response.ids.size() >= 2 ||
                           response.second_ids.size() >= 2;
  if (wait_cursor) Results().Frame().BeginWaitCursor();
  switch (info.kind) {
    case 0:
      HandleSuccess(*response.action, record.get(), response.ids);
      break;
    case 1:
      HandleFailure(response);
      break;
    case 2:
      HandleDuplicateName(response);
      break;
    case 3:
      HandleUserManagerReply(response);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      HandleUploadResponse(response);
      break;
    default:
      HandleDownloadResponse(response);
      break;
  }
  if (wait_cursor) Results().Frame().EndWaitCursor();
}

bool CCentralInterface::TakeResponseRecord(const ResponseInfo& info,
                                           std::unique_ptr<vaulder_client_request_data>& record) {
  // A data id of -1 means the response carries no record. That is valid here, and `record` stays
  // null; handlers that need one check for it themselves.
  if (info.data_id == -1) return true;
  // When the engine no longer has the data the result is silently dropped, whereas a successful
  // call that delivers no record is a broken contract.
  if (!engine_->pop_request_data(info.data_id, record)) return false;
  if (record == nullptr) Broken(kResponseHelper, "ServerRequestResponse: request data missing");
  return true;
}

// The frame's connection state and the engine's session must agree. An online frame with an
// offline session, or the reverse, makes the result count as stale.
bool CCentralInterface::IsSessionOpenForResults() {
  const ConnectionState state = frame_->GetConnectionState();
  return engine_->is_session_ready() && ((state == kOnline && engine_->is_online_session()) ||
                                         (state == kOffline && engine_->is_offline_session()));
}

// Sets response.action or stops the program, so the code after it can use the action without a
// null check.
void CCentralInterface::FindResponseAction(Response& response) {
  const int32_t kind = response.info.kind;
  // Kinds 6 and 11 report an aborted transfer. The current queue entry may be the abort request
  // that caused it, which is now done and goes; the action being answered is the transfer itself,
  // looked up below in the request map.
  if (kind == 6 || kind == 11) {
    Action* current = queue_.GetCurrentAction();
    const int32_t abort_type = kind == 6 ? kActionAbortUploadVersion : kActionAbortDownloadVersions;
    if (current != nullptr && current->type == abort_type) queue_.DeleteCurrentAction();
  }
  // The map comes first because transfers under way live there, and the queue's current action may
  // by then be an unrelated one.
  auto found = request_map_.find(response.info.request_id);
  if (found != request_map_.end()) {
    response.action = found->second.get();
    return;
  }
  // An aborted transfer must be in the request map; taking the queue's current action instead
  // would pair the abort with other work.
  if (kind == 6 || kind == 11) Broken(kResponseHelper);
  Action* current = queue_.GetCurrentAction();
  if (current == nullptr || current->request_id != response.info.request_id) {
    Broken(kResponseHelper);
  }
  // Taking the action out of the queue makes the Response its owner. Unless a handler registers it
  // or queues it again, it is destroyed when the response has been handled.
  response.owned = queue_.TakeCurrentAction();
  response.action = response.owned.get();
}

// Needs response.action, so it runs after FindResponseAction, and it runs before the handler,
// whose dialogs then open with the display already updated.
void CCentralInterface::EndTransactionDisplay(const Response& response) {
  // The transaction display stays while another foreground transfer runs.
  bool stays = false;
  for (const auto& [id, entry] : request_map_) {
    // The answered action is left out here, since whether it still holds the display depends on
    // the kind of response, which is decided below.
    if (id != response.info.request_id && entry->foreground) stays = true;
  }
  const int32_t kind = response.info.kind;
  // The start and progress of a foreground download keep the display up, because that transfer is
  // still running.
  if (response.action->foreground && (kind == 10 || kind == 12)) stays = true;
  // An aborted or finished download that is not the last of its batch keeps the display, so it
  // does not vanish and come back between two downloads.
  if ((kind == 11 || kind == 13) && !response.action->last_of_batch) stays = true;
  if (!stays && Results().Frame().IsWaitingForServer()) frame_->EndTransaction();
}

void CCentralInterface::HandleFailure(Response& response) {
  Action& action = *response.action;
  const uint64_t type = action.object_type;
  // Taken out of the map before the message is shown: the dialog runs a message loop, and from
  // here on the action belongs to this response whatever happens to the map meanwhile.
  response.Unregister();
  frame_->ShowMessage(vaulder::StringPrintf("%s failed.", ActionTypeToName(action.type)));
  if (type == kMessageObject && action.type == kActionCreateObjects) {
    Results().Messages().MsgCreateFailure(action);
  } else if (type == kDocumentObject && action.type == kActionUploadVersion) {
    // A failed upload may have no object id; 0 is then passed in its place.
    Results().Documents().DocUploadAbort(action.object_ids.empty() ? 0 : action.object_ids.front());
  } else if (type == kDocumentObject && action.type == kActionDownloadVersions) {
    Results().Documents().DocDownloadAbort(action);
  }
  // Runs last, after the area concerned has dealt with the failure. The whole group is cancelled
  // because its other actions were queued to go with the one that failed.
  CancelActionGroup(action.group_id);
}

void CCentralInterface::HandleDuplicateName(Response& response) {
  if (response.Type() != kDocumentObject) Broken(kResponseHelper);
  // In a copy job a duplicate is only noted in the status line, so a job over many documents does
  // not stop at a dialog for each one.
  if (response.action->copy_job_id != 0) {
    frame_->SetStatusMessage("Duplicate copy document found, skipping", {});
    return;
  }
  std::string note;
  // The record's second list names the existing documents. One hidden document is enough for the
  // note, and without any the note stays empty and drops out of the message.
  for (uint64_t id : response.second_ids) {
    if (Results().Documents().DocIsDocumentHidden(id)) {
      note =
          "(Note that the existing document is marked as deleted and can be found in your "
          "Deleted Documents filter.)\n\n";
      break;
    }
  }
  frame_->ShowMessage(vaulder::StringPrintf(
      "You attempted to create a document with the same name and folders as an existing "
      "document.\n\n%sPlease choose a different name or folder for the document and try "
      "again.",
      note.c_str()));
}

// Turns the same action into one that reopens the user manager with the server's reply, so the
// user changes entered so far travel along with it.
void CCentralInterface::HandleUserManagerReply(Response& response) {
  Action& action = *response.action;
  if (action.type != kActionManageUsers || action.user_changes.empty()) Broken(kResponseHelper);
  response.RequireRecord();
  action.type = kActionReopenUserManager;
  action.reply_text = response.record->text;
  // Enqueueing needs ownership. An action found in the request map must be taken out first; one
  // that came from the queue is owned already.
  if (response.owned == nullptr) response.Unregister();
  // From here the queue owns the action, and `action` must not be used any more.
  EnqueueAction(std::move(response.owned), false);
}

// Start (4 and 5), abort (6), chunk mismatch (7), progress (8) and completion (9) of an upload.
// After kinds 4, 5, 7 and 8 the action stays in the request map; after 6 and 9 it leaves.
void CCentralInterface::HandleUploadResponse(Response& response) {
  Action& action = *response.action;
  const uint64_t type = response.Type();
  switch (response.info.kind) {
    case 4:
    case 5:
      response.RequireTransfer(kActionUploadVersion);
      response.RequireOne();
      if (type == kDocumentObject) {
        Results().Documents().DocObjectChanged(response.Object());
      } else if (type == kBackupJobObject) {
        Results().Backup().BackupRefreshJob(response.Object());
      } else {
        response.IllegalType();
      }
      // Only the first start response sets the tick, 0 meaning not yet set, so a later kind 4 or 5
      // does not shorten the duration shown at the end.
      if (action.transfer_tick == 0) action.transfer_tick = Now();
      response.KeepRegistered();
      return;
    case 6:
      response.RequireTransfer(kActionUploadVersion);
      if (type != kDocumentObject) response.IllegalType();
      response.RequireOne();
      Results().Documents().DocUploadAbort(response.Object());
      response.Unregister();
      return;
    case 7:
      response.RequireTransfer(kActionUploadVersion);
      if (type != kDocumentObject) response.IllegalType();
      response.RequireOne();
      frame_->ShowMessage(vaulder::StringPrintf(
          "Resume failed because of upload chunk mismatch:\n\n%s",
          Results().Documents().DocGetDocumentName(response.Object()).c_str()));
      // The action goes on waiting in the map after the message, so further responses with this
      // request id still find it.
      response.KeepRegistered();
      return;
    case 8:
      response.RequireRecord();
      // Registered before the throttle check: a dropped report returns at once, and the action
      // must still be in the map for the next one.
      response.KeepRegistered();
      if (ThrottleProgress(action, *response.record)) return;
      response.RequireOne();
      if (action.version_ids.size() != 1) Broken(kResponseHelper);
      response.RequireMatching();
      if (type == kBackupJobObject) {
        Results().Backup().BackupUploadProgress(response.Object(), action.version_ids.front());
      } else if (type == kDocumentObject) {
        Results().Documents().DocUploadProgress(response.Object(), action.version_ids.front(),
                                                response.record->progress);
      } else {
        response.IllegalType();
      }
      return;
    default:
      response.RequireRecord();
      response.RequireOne();
      response.RequireMatching();
      // Shown here and not in HandleSuccess, because a finished upload arrives as kind 9 and its
      // status line includes the duration.
      ShowDurationStatus(action);
      if (type == kBackupJobObject) {
        Results().Backup().BackupUploadDequeue(action);
      } else if (type == kDocumentObject) {
        Results().Documents().DocUploadDequeue(action);
      } else {
        response.IllegalType();
      }
      // Last, once the area has finished with the action.
      response.Unregister();
      return;
  }
}

// Start (10), abort (11), progress (12) and completion (13) of a download. Backup jobs are
// accepted throughout, but only their completion refreshes anything.
void CCentralInterface::HandleDownloadResponse(Response& response) {
  Action& action = *response.action;
  const uint64_t type = response.Type();
  switch (response.info.kind) {
    case 10:
      response.RequireTransfer(kActionDownloadVersions);
      response.RequireOne();
      // A foreground download brings the transaction display up when it starts, unless it is
      // already showing; EndTransactionDisplay leaves it alone for this kind.
      if (action.foreground && !Results().Frame().IsWaitingForServer()) {
        frame_->BeginTransaction();
      }
      if (type == kDocumentObject) {
        Results().Documents().DocObjectChanged(response.Object());
      } else if (type != kBackupJobObject && type != kMessageObject) {
        response.IllegalType();
      }
      // Set on each start response, so the duration shown at completion counts from the latest
      // start.
      action.transfer_tick = Now();
      response.KeepRegistered();
      return;
    case 11:
      response.RequireTransfer(kActionDownloadVersions);
      response.RequireOne();
      if (type == kDocumentObject) {
        Results().Documents().DocDownloadAbort(action);
      } else if (type == kMessageObject) {
        Results().Messages().MsgUpdateMessages(action.object_ids, false);
      } else if (type != kBackupJobObject) {
        response.IllegalType();
      }
      response.Unregister();
      return;
    case 12:
      response.RequireRecord();
      response.KeepRegistered();
      if (ThrottleProgress(action, *response.record)) return;
      // Unlike an upload's progress, this does not ask for exactly one object; the first ids must
      // still match.
      response.RequireMatching();
      if (type == kDocumentObject) {
        Results().Documents().DocObjectChanged(action.object_ids.front());
      } else if (type != kBackupJobObject && type != kMessageObject) {
        response.IllegalType();
      }
      return;
    default: {
      response.RequireRecord();
      response.RequireOne();
      response.RequireMatching();
      if (type == kBackupJobObject) {
        Results().Backup().BackupRefreshJob(response.Object());
      } else if (type == kDocumentObject) {
        Results().Documents().DocDownloadDequeue(action);
      } else if (type == kMessageObject) {
        // The message's content is here now: it leaves Download Messages, its row follows.
        Results().Messages().MsgUpdateMessages(action.object_ids, false);
      } else {
        response.IllegalType();
      }
      ShowDurationStatus(action);
      response.Unregister();
      // Follow-ups run before older queued work, in their own order.
      std::vector<std::unique_ptr<Action>> follow_ups = std::move(action.follow_ups);
      action.follow_ups.clear();
      // Each one goes to the head of the queue, so they are added in reverse: for A and B, B goes
      // in first and then A, which leaves A, B and then the older work.
      for (auto it = follow_ups.rbegin(); it != follow_ups.rend(); ++it) {
        queue_.AddHead(std::move(*it));
      }
      return;
    }
  }
}

// Offers the action to the account handler, then to creation, then to the object handler; the
// first that knows the type ends the search. The switch at the end takes what is left, and a type
// without a case needs nothing beyond its completion text.
void CCentralInterface::HandleSuccess(Action& action, vaulder_client_request_data* record,
                                      const std::vector<uint64_t>& ids) {
  if (!action.completion_text.empty()) frame_->SetStatusMessage(action.completion_text, {});
  if (HandleAccountSuccess(action, record, ids)) return;
  if (action.type == kActionCreateObjects) {
    HandleCreateSuccess(action, record, ids);
    return;
  }
  if (HandleObjectSuccess(action, record, ids)) return;
  switch (action.type) {
    case kActionUploadVersion:
    case kActionDownloadVersions:
      // Transfers finish through kinds 9 and 13, so a plain success for one breaks the contract.
      // Broken does not return, so control does not run on into the chat case.
      Broken(kResponseHelper);
    case kActionOpenChat:
      if (record == nullptr || record->first_value == 0) Broken(kResponseHelper);
      // The server's chat id is stored in the action before the chat area gets it; 0 is not a
      // valid id and has been refused above.
      action.chat_id = static_cast<uint64_t>(record->first_value);
      Results().Chat().ChatOpenChat(action, record->number);
      break;
    case kActionSendChatMessage:
      Results().Chat().ChatChatMessage(action);
      break;
    default:
      break;
  }
}

// The user's and the office's records, the user manager and the key-recovery material. False
// for any other kind of action.
bool CCentralInterface::HandleAccountSuccess(Action& action, vaulder_client_request_data* record,
                                             const std::vector<uint64_t>& ids) {
  switch (action.type) {
    case kActionModifyCurrentUser:
    case kActionModifyCurrentUserAndOfficeOptions:
    case kActionSetUserKeySignatures:
    case kActionRecoverUserKeys:
      Results().Frame().RefreshUserData();
      Results().Users().UsersRefreshList();
      return true;
    case kActionModifyUserOptions:
      Results().Frame().RefreshUserData();
      Results().Frame().UpdateFilters();
      return true;
    case kActionModifyOfficeOptions:
    case kActionDiscloseRecoverySplit:
      Results().Frame().RefreshUserData();
      return true;
    case kActionManageUsers:
      HandleManageUsersSuccess(action, ids);
      return true;
    case kActionGetPasswordResetMaterial:
    case kActionGetAccountRecoveryMaterial:
    case kActionGetDisclosureMaterial: {
      if (record == nullptr || record->object == nullptr) Broken(kResponseHelper);
      // Ownership passes from the record to the action, which the recovery dialogs then work on.
      // The cast is unchecked: the engine must deliver a user object for these three action types.
      action.user.reset(static_cast<vaulder_user*>(record->object.release()));
      KeyRecoveryResults& recovery = Results().KeyRecovery();
      if (action.type == kActionGetPasswordResetMaterial) recovery.DoPasswordResetWizard(action);
      if (action.type == kActionGetAccountRecoveryMaterial) recovery.DoAccountRecovery(action);
      if (action.type == kActionGetDisclosureMaterial) recovery.DoAccountRecoveryDisclose(action);
      return true;
    }
    default:
      return false;
  }
}

void CCentralInterface::HandleManageUsersSuccess(Action& action, const std::vector<uint64_t>& ids) {
  // User management must return exactly one id, a document or a message, which is then shown in
  // the area of its type.
  if (ids.size() != 1) Broken(kResponseHelper);
  Results().Frame().RefreshUserData();
  Results().Users().UsersRefreshList();
  uint32_t log_type = 0;
  // If the engine has no information on the object, the display step is skipped and the new users'
  // mail still goes out.
  if (GetObjectType(ids.front(), log_type)) {
    if (log_type == kDocumentObject) {
      if (!IsAreaActive(kActiveDocuments)) SetActiveType(kActiveDocuments, 0);
      Results().Documents().DocRefreshDocuments(ids, true);
    } else if (log_type == kMessageObject) {
      if (started_) SetActiveType(kActiveMessages, 201);
      Results().Messages().MsgUpdateMessages(ids, true);
    } else {
      Broken(kResponseHelper);
    }
  }
  SendNewUserMail(action);
}

void CCentralInterface::HandleCreateSuccess(Action& action, vaulder_client_request_data* record,
                                            const std::vector<uint64_t>& ids) {
  if (record == nullptr) Broken(kResponseHelper);
  const uint64_t type = action.object_type;
  // Hands the new ids to the queue under the action's group id before any area hears of the
  // creation, since queued actions of the same group may depend on them.
  queue_.SetCreatedObjectIds(ids, action.group_id);
  action.object_ids = ids;
  if (type == kDocumentObject) {
    // Runs before the new documents are shown, so documents that the server removed along the way
    // are dealt with first.
    RefreshRelatedDocuments(record);
    const size_t parameters = action.create_parameters ? action.create_parameters->size() : 0;
    // Ids, file names and create parameters belong together by position: three files need three
    // ids and three parameter entries. A missing parameter list counts as 0 and fails for any
    // created document.
    if (ids.size() != action.file_names.size() || ids.size() != parameters) {
      Broken(kResponseHelper);
    }
    Results().Documents().DocCreateSuccess(action);
  } else if (type == kMessageObject) {
    Results().Messages().MsgCreateSuccess(action);
  } else if (type == kBackupJobObject) {
    Results().Backup().BackupCreateSuccess(action);
  } else {
    IllegalObjectType(type);
  }
  // Walked from last to first, like a download's follow-ups. The list is cleared afterwards
  // because the moves leave null pointers behind.
  for (auto it = action.follow_ups.rbegin(); it != action.follow_ups.rend(); ++it) {
    EnqueueAction(std::move(*it), true);
  }
  action.follow_ups.clear();
}

// Changes to existing objects: private data, locks, metadata, share lists, versions,
// unsharing and deletion. False for any other kind of action.
bool CCentralInterface::HandleObjectSuccess(Action& action, vaulder_client_request_data* record,
                                            const std::vector<uint64_t>& ids) {
  const uint64_t type = action.object_type;
  switch (action.type) {
    case kActionSetPrivateData: {
      // The engine's answer to a private-data change carries only the new timestamps: the
      // objects are the action's own.
      const std::vector<uint64_t>& changed = ids.empty() ? action.object_ids : ids;
      if (changed.empty()) Broken(kResponseHelper);
      // Other object types are accepted here without any refresh, whereas most cases below stop on
      // a type they do not expect.
      if (type == kDocumentObject) Results().Documents().DocRefreshDocuments(changed, false);
      if (type == kMessageObject) Results().Messages().MsgUpdateMessages(changed, false);
      return true;
    }
    case kActionLockObjects:
      if (type == kDocumentObject) {
        Results().Documents().DocObjectsLocked(action.object_ids, action.continue_after_lock);
      } else if (type == kBackupJobObject) {
        Results().Backup().BackupUpdateJobs(action.object_ids);
      } else {
        IllegalObjectType(type);
      }
      return true;
    case kActionUnlockObjects:
      if (type != kDocumentObject) IllegalObjectType(type);
      Results().Documents().DocObjectsUnlocked(action);
      return true;
    case kActionModifyMetadata:
    case kActionModifySharelists:
    case kActionCreateVersion:
    case kActionModifyVersionMetadata:
    case kActionRollBackVersion:
      // These five kinds of change share one refresh path. A new version also has its id passed to
      // the queue first, under its group and document, which needs exactly one object and one
      // version.
      if (action.type == kActionCreateVersion) {
        if (action.object_ids.size() != 1 || action.version_ids.size() != 1) {
          Broken(kResponseHelper);
        }
        queue_.SetCreatedVersionId(action.group_id, action.object_ids.front(),
                                   action.version_ids.front());
      }
      if (type == kDocumentObject) {
        RefreshRelatedDocuments(record);
        Results().Documents().DocObjectsModified(action);
      } else if (type == kBackupJobObject) {
        Results().Backup().BackupModifySuccess(action);
      } else {
        IllegalObjectType(type);
      }
      return true;
    case kActionUnshareObjects:
      // The engine forgets a message the user no longer shares: its rows and filters go.
      if (type == kMessageObject) Results().Messages().MsgUpdateMessages(action.object_ids, false);
      return true;
    case kActionDeleteObjects:
      if (type == kDocumentObject) {
        Results().Documents().DocObjectsDeleted(action.object_ids);
      } else if (type == kMessageObject) {
        Results().Messages().MsgUpdateMessages(action.object_ids, false);
      } else if (type == kBackupJobObject) {
        Results().Backup().BackupUpdateJobs(action.object_ids);
      } else {
        IllegalObjectType(type);
      }
      return true;
    default:
      return false;
  }
}

void CCentralInterface::RefreshRelatedDocuments(const vaulder_client_request_data* record) {
  // Some changes are answered without a record, so null simply means there is nothing to refresh.
  if (record == nullptr) return;
  // The engine reports the documents the server removed with a create or a change (deleted by
  // another member, or the user taken off their share lists) in the second list: the documents
  // area refreshes them away.
  const std::vector<uint64_t> related = IdList(0, record->second_ids);
  if (!related.empty()) Results().Documents().DocRefreshDocuments(related, false);
}

// Mode 0 sends nothing, mode 2 sends the temporary passwords too, and other values send the mail
// without them.
void CCentralInterface::SendNewUserMail(Action& action) {
  if (action.new_user_mail_mode == 0 || action.user_changes.empty()) return;
  // The passwords are wiped from the action as soon as it is clear that no mail will carry them.
  if (action.new_user_mail_mode != 2) action.temporary_passwords.clear();
  // The four lists run in parallel: position i is the same new user in each, so they must be
  // filled together.
  std::vector<std::string> emails, names, offices, full_names;
  for (const auto& user : action.user_changes) {
    if (user == nullptr || user->get_change_mark() != kNewUserChange) continue;
    emails.push_back(user->get_email());
    names.push_back(user->get_username());
    offices.push_back(user->get_officename());
    full_names.push_back(user->get_full_name());
  }
  const bool with_passwords = action.new_user_mail_mode == 2;
  // Passwords are matched to new users by position, so the counts must agree: five changes with
  // two new users need two passwords, not five. A mismatch could send a password to the wrong
  // person.
  if (with_passwords && action.temporary_passwords.size() != names.size()) {
    Broken(kResponseHelper);
  }
  // Only when every mail went out (or is open in the mail program) is it said so: a failure the
  // officer passed over is not sent. The desktop's mail program only opens each mail.
  const bool mail_program = GetCurrentUserOptions().EmailTransport == 0;
  if (Results().Mailer().SendNewUserEmail(emails, names, offices, full_names,
                                          with_passwords ? &action.temporary_passwords : nullptr)) {
    frame_->SetStatusMessage(mail_program ? vaulder::kEmailOpenedStatus : "Email sent", {});
  }
}

void CCentralInterface::Popup(PopupKind kind, const std::string& text, int64_t first,
                              int64_t second) {
  // Nothing pops up while the frame is locked out. Callers write their log line separately, so the
  // event is still recorded.
  if (Results().Frame().IsLockedOut()) return;
  Results().Frame().ShowNotifierPopup(kind, text, first, second);
}

// Kind 0 is a user's status or connection, 1 and 2 refresh user data, 4 to 6 report created,
// modified and deleted objects, and 7 to 9 concern chats. Kind 3 is accepted without any effect.
void CCentralInterface::ServerNotificationHelper(const NotificationInfo& info) {
  if (info.kind < 0 || info.kind > 9) Broken(kNotificationHelper);
  std::unique_ptr<vaulder_client_notification_data> record;
  if (info.data_id != -1) {
    if (!engine_->pop_notification_data(info.data_id, record)) return;
    if (record == nullptr) Broken(kNotificationHelper, "notification data missing");
  }
  // Kinds 1 to 3 use no record; the others read it without a further null check, so its absence
  // stops the program here.
  const bool needs_record = info.kind == 0 || info.kind >= 4;
  if (needs_record && record == nullptr) Broken(kNotificationHelper);
  std::vector<uint64_t> ids;
  if (record != nullptr) ids = IdList(0, record->ids);
  const bool wait_cursor = ids.size() >= 2;
  if (wait_cursor) Results().Frame().BeginWaitCursor();

  switch (info.kind) {
    case 0: {
      const std::string& user = record->text;
      // The first flag marks a change of status text. Without it the notice is about connecting or
      // disconnecting, and the second flag says which.
      if (record->first_flag) {
        Results().Users().UsersUserStatus(user, record->second_text, record->values[0]);
        Results().Chat().ChatNotificationUserStatus(user, record->second_text);
        break;
      }
      const bool connected = record->second_flag;
      // The time-like value differs by case: index 1 of the values when connected, index 2 when
      // disconnected.
      Results().Users().UsersUserConnected(user, connected, record->second_text,
                                           connected ? record->values[1] : record->values[2]);
      // The user's own connection updates the user list but gives no log line or popup.
      if (user == GetUserName()) break;
      const std::string line = vaulder::StringPrintf(
          connected ? "%s has connected" : "%s has disconnected", user.c_str());
      Results().Frame().AddLogMessage(line);
      Popup(kPopupUserOnline, line, 0, 0);
      break;
    }
    case 1:
      Results().Frame().RefreshUserData();
      Results().Documents().DocDisplayCurrentFilter();
      Results().Users().UsersRefreshList();
      break;
    case 2:
      Results().Frame().RefreshUserData();
      break;
    case 3:
      break;
    case 4:
      ObjectsCreatedNotification(*record, ids);
      break;
    case 5:
      ObjectsModifiedNotification(*record, ids);
      break;
    case 6:
      Results().Documents().DocNotificationObjectsDeleted(ids, record->text);
      Results().Messages().MsgNotificationObjectsDeleted(ids, record->text);
      // Drops the throttle ticks of deleted objects, which would otherwise stay in the map.
      for (uint64_t id : ids) progress_map_.erase(id);
      break;
    case 7: {
      const uint64_t chat_id = static_cast<uint64_t>(record->values[0]);
      if (record->text.empty() || record->texts.empty() || chat_id == 0) {
        Broken(kNotificationHelper);
      }
      Results().Chat().ChatNotificationNewChat(chat_id, record->texts, record->text,
                                               record->values[1]);
      Popup(kPopupChat, vaulder::StringPrintf("New chat from %s", record->text.c_str()),
            static_cast<int64_t>(chat_id), static_cast<int64_t>(chat_id));
      break;
    }
    case 8: {
      const uint64_t chat_id = static_cast<uint64_t>(record->values[0]);
      if (record->text.empty() || record->object == nullptr || chat_id == 0) {
        Broken(kNotificationHelper);
      }
      // The record keeps ownership of the message object and goes away when this method returns,
      // so the pointer is good only for the duration of the call.
      Results().Chat().ChatNotificationChatMessage(chat_id, record->object.get(), record->text);
      break;
    }
    case 9: {
      const uint64_t chat_id = static_cast<uint64_t>(record->values[0]);
      if (record->text.empty() || chat_id == 0) Broken(kNotificationHelper);
      Results().Chat().ChatNotificationLeftChat(chat_id, record->text);
      break;
    }
    default:
      break;
  }
  if (wait_cursor) Results().Frame().EndWaitCursor();
}

void CCentralInterface::ObjectsCreatedNotification(const vaulder_client_notification_data& record,
                                                   const std::vector<uint64_t>& ids) {
  if (ids.empty()) Broken(kNotificationHelper);
  std::vector<uint64_t> documents, messages;
  for (uint64_t id : ids) {
    uint32_t type = 0;
    // An object the engine cannot describe is skipped, and the rest of the notice is still
    // handled.
    if (!GetObjectType(id, type)) continue;
    if (type == kDocumentObject) {
      documents.push_back(id);
    } else if (type == kMessageObject) {
      messages.push_back(id);
    } else {
      // Another member may share an object of a type this client does not list (a backup
      // job): skipped, not a reason to stop.
      vaulder::WriteLogLine(vaulder::StringPrintf(
          "CCentralInterface::ServerNotificationHelper: created object %llu of type %u skipped",
          static_cast<unsigned long long>(id), type));
    }
  }
  const std::string& user = record.text;
  if (!documents.empty()) {
    // The documents are refreshed together before the loop asks the area for their names. Each one
    // then gets its own log line and popup.
    Results().Documents().DocRefreshDocuments(documents, false);
    for (uint64_t id : documents) {
      const std::string line =
          vaulder::StringPrintf("Document created by %s: %s", user.c_str(),
                                Results().Documents().DocGetDocumentName(id).c_str());
      Results().Frame().AddLogMessage(line);
      Popup(kPopupDocument, line, 0, static_cast<int64_t>(id));
    }
  }
  if (!messages.empty()) {
    Results().Messages().MsgUpdateMessages(messages, false);
    // Messages share one line however many there are: one gives "New message from" the sender,
    // three give "3 new messages from" the sender.
    const std::string line =
        messages.size() == 1
            ? vaulder::StringPrintf("New message from %s", user.c_str())
            : vaulder::StringPrintf("%d new messages from %s", static_cast<int>(messages.size()),
                                    user.c_str());
    Results().Frame().AddLogMessage(line);
    Popup(kPopupMessage, line, 0, 0);
  }
}

// Messages are passed on at once, upload progress is throttled for each document, and other
// document changes are collected for a single refresh after the loop.
void CCentralInterface::ObjectsModifiedNotification(const vaulder_client_notification_data& record,
                                                    const std::vector<uint64_t>& ids) {
  if (ids.empty()) Broken(kNotificationHelper);
  const std::string& user = record.text;
  std::vector<uint64_t> refresh;
  for (size_t i = 0; i < ids.size(); ++i) {
    const uint64_t id = ids[i];
    // Change codes are matched to ids by position. An id without one gets 0: a document is then
    // still refreshed, but without a log line or popup.
    const uint32_t change = i < record.numbers.size() ? record.numbers[i] : 0;
    uint32_t type = 0;
    if (!GetObjectType(id, type)) continue;
    if (type == kMessageObject) {
      Results().Messages().MsgNotificationObjectModified(id, change);
      continue;
    }
    if (type != kDocumentObject) {
      vaulder::WriteLogLine(vaulder::StringPrintf(
          "CCentralInterface::ServerNotificationHelper: modified object %llu of type %u skipped",
          static_cast<unsigned long long>(id), type));
      continue;
    }
    // Compared as a whole value, unlike the bit tests further down: an upload flag combined with
    // other flags takes the refresh path.
    if (change == kChangeUploadVersion) {
      // The engine's notice carries the change codes only: the progress and the end of the
      // upload are the merged version's, read from the object's summary.
      double progress = 0.0;
      bool complete = false;
      if (!GetUploadState(id, progress, complete)) continue;
      if (complete) {
        // The upload is over, so its tick goes and a later upload of the same document shows its
        // first progress at once.
        progress_map_.erase(id);
        continue;
      }
      const uint32_t now = Now();
      auto shown = progress_map_.find(id);
      // At most one report a second for each document: after one at tick 5000, a report at 5999 is
      // skipped and one at 6000 is shown. The first report for a document has no entry and passes.
      if (shown != progress_map_.end() && now - shown->second < 1000) continue;
      progress_map_[id] = now;
      Results().Documents().DocNotificationUploadProgress(id, progress);
      continue;
    }
    refresh.push_back(id);
    // A rollback also ends any throttling for the document, so progress of its next upload shows
    // without delay.
    if ((change & kChangeRollbackVersion) != 0) progress_map_.erase(id);
    if ((change & kChangesShownAsModified) != 0) {
      const std::string line =
          vaulder::StringPrintf("Document modified by %s: %s", user.c_str(),
                                Results().Documents().DocGetDocumentName(id).c_str());
      Results().Frame().AddLogMessage(line);
      Popup(kPopupDocument, line, 1, static_cast<int64_t>(id));
    }
    if ((change & kChangeOverrideLock) != 0) {
      Results().Documents().DocNotificationLockOverridden(id, user);
    }
  }
  // One call covers all collected documents, so a notice about many of them does not refresh the
  // area again and again.
  if (!refresh.empty()) Results().Documents().DocRefreshDocuments(refresh, false);
}

// The session is marked as ending and the actions are cleared before any area stores its state.
// The documents area comes last and is told whether the connection was lost.
void CCentralInterface::StoreAllStates(bool connection_lost) {
  SetSessionEnding();
  ClearAllActions();
  Results().Chat().ChatStoreState();
  Results().Messages().MsgStoreState();
  Results().Backup().BackupStoreState();
  Results().Documents().DocOnClientDisconnect(connection_lost);
}

}  // namespace vaulder_app
