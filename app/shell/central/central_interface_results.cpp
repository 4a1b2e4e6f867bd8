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
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/client/client_result_records.h"
#include "engine/records/user.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app {
namespace {

constexpr const char* kResponseHelper = "CCentralInterface::ServerRequestResponseHelper";
constexpr const char* kNotificationHelper = "CCentralInterface::ServerNotificationHelper";
constexpr int32_t kNewUserChange = 2;

// An id list filled from its single id when the list is empty.
std::vector<uint64_t> IdList(int64_t single, const std::vector<int64_t>& list) {
  std::vector<uint64_t> ids(list.begin(), list.end());
  if (single != 0 && ids.empty()) ids.push_back(static_cast<uint64_t>(single));
  return ids;
}

[[noreturn]] void Broken(const char* where, const char* text = nullptr) {
  if (text != nullptr) vaulder::WriteLogLine(std::string(where) + ": " + text);
  VAULDER_FATAL(where);
}

}  // namespace

void CCentralInterface::InitializeResults(ResultPort* results, ResultHandlers* handlers,
                                          NewUserMailer* mailer) {
  if (handlers == nullptr) VAULDER_FATAL("CCentralInterface::InitializeResults");
  results_ = results;
  handlers_ = handlers;
  mailer_ = mailer;
}

ResultHandlers& CCentralInterface::Handlers() {
  if (handlers_ == nullptr) VAULDER_FATAL("CCentralInterface::Handlers");
  return *handlers_;
}

uint32_t CCentralInterface::Now() const {
  if (tick_) return tick_();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void CCentralInterface::ServerRequestResponse(int32_t kind, int32_t request_id, int32_t data_id) {
  responses_.push_back({kind, request_id, data_id});
  if (responses_.size() > 1) return;
  while (!responses_.empty()) {
    ServerRequestResponseHelper(responses_.front());
    responses_.pop_front();
  }
  PostPumpActions();
}

void CCentralInterface::ServerNotification(int32_t kind, int32_t parameter, int32_t data_id) {
  notifications_.push_back({kind, parameter, data_id});
  if (notifications_.size() > 1) return;
  while (!notifications_.empty()) {
    ServerNotificationHelper(notifications_.front());
    notifications_.pop_front();
  }
}

bool CCentralInterface::ThrottleProgress(Action& action,
                                         const vaulder_client_request_data& record) {
  const uint32_t now = Now();
  if (record.progress != 1.0 && now - action.progress_tick <= 1000) return true;
  action.progress_tick = now;
  return false;
}

void CCentralInterface::ShowDurationStatus(Action& action) {
  const uint32_t now = Now();
  const uint32_t elapsed = now - action.transfer_tick;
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

void CCentralInterface::ServerRequestResponseHelper(const ResponseInfo& info) {
  const int32_t kind = info.kind;
  if (kind < 0 || kind > 13) Broken(kResponseHelper, "illegal/unknown server response");
  std::unique_ptr<vaulder_client_request_data> record;
  if (info.data_id != -1) {
    if (results_ == nullptr || !results_->pop_request_data(info.data_id, record)) return;
    if (record == nullptr) Broken(kResponseHelper, "ServerRequestResponse: request data missing");
  }
  const ConnectionState state = frame_->GetConnectionState();
  const bool open =
      engine_->is_session_ready() && ((state == kOnline && engine_->is_online_session()) ||
                                      (state == kOffline && engine_->is_offline_session()));
  if (!open) return;

  // Find the action; `owned` holds it unless it stays registered in the request map.
  std::unique_ptr<Action> owned;
  Action* action = nullptr;
  if (kind == 6 || kind == 11) {
    Action* current = queue_.GetCurrentAction();
    const int32_t abort_type = kind == 6 ? kActionAbortUploadVersion : kActionAbortDownloadVersions;
    if (current != nullptr && current->type == abort_type) queue_.DeleteCurrentAction();
  }
  auto found = request_map_.find(info.request_id);
  if (found != request_map_.end()) {
    action = found->second.get();
  } else if (kind == 6 || kind == 11) {
    Broken(kResponseHelper);
  } else {
    Action* current = queue_.GetCurrentAction();
    if (current == nullptr || current->request_id != info.request_id) Broken(kResponseHelper);
    owned = queue_.TakeCurrentAction();
    action = owned.get();
  }

  // The transaction display stays while another foreground transfer runs.
  bool stays = false;
  for (const auto& [id, entry] : request_map_) {
    if (id != info.request_id && entry->foreground) stays = true;
  }
  if (action->foreground && (kind == 10 || kind == 12)) stays = true;
  if ((kind == 11 || kind == 13) && !action->last_of_batch) stays = true;
  if (!stays && Handlers().IsWaitingForServer()) frame_->EndTransaction();

  std::vector<uint64_t> ids, second_ids;
  if (record != nullptr) {
    ids = IdList(record->object_id, record->first_ids);
    second_ids = IdList(0, record->second_ids);
  }
  const bool wait_cursor =
      action->object_ids.size() >= 2 || ids.size() >= 2 || second_ids.size() >= 2;
  if (wait_cursor) Handlers().BeginWaitCursor();

  const uint64_t type = action->object_type;
  const bool one_object = action->object_ids.size() == 1;
  auto require_one = [&] {
    if (!one_object) Broken(kResponseHelper);
  };
  auto require_matching = [&] {
    if (record == nullptr || ids.empty() || action->object_ids.empty() ||
        ids.front() != action->object_ids.front()) {
      Broken(kResponseHelper);
    }
  };
  auto require_record = [&] {
    if (record == nullptr) Broken(kResponseHelper);
  };
  auto illegal_type = [&] {
    if (type != kDocumentObject && type != kMessageObject && type != kBackupJobObject) {
      Broken(kResponseHelper, "illegal object type value");
    }
    Broken(kResponseHelper);
  };
  auto unregister = [&] {
    auto entry = request_map_.find(info.request_id);
    if (entry != request_map_.end()) {
      owned = std::move(entry->second);
      request_map_.erase(entry);
    }
  };
  auto keep_registered = [&] {
    if (owned != nullptr) request_map_[info.request_id] = std::move(owned);
  };
  auto require_transfer = [&](int32_t wanted) {
    if (action->type != wanted) Broken(kResponseHelper, "mismatched response");
  };

  switch (kind) {
    case 0:
      HandleSuccess(*action, record.get(), ids);
      break;
    case 1:
      unregister();
      frame_->ShowMessage(vaulder::StringPrintf("%s failed.", ActionTypeToName(action->type)));
      if (type == kMessageObject && action->type == kActionCreateObjects) {
        Handlers().MsgCreateFailure(*action);
      } else if (type == kDocumentObject && action->type == kActionUploadVersion) {
        Handlers().DocUploadAbort(action->object_ids.empty() ? 0 : action->object_ids.front());
      } else if (type == kDocumentObject && action->type == kActionDownloadVersions) {
        Handlers().DocDownloadAbort(*action);
      }
      CancelActionGroup(action->group_id);
      break;
    case 2: {
      if (type != kDocumentObject) Broken(kResponseHelper);
      if (action->copy_job_id != 0) {
        frame_->SetStatusMessage("Duplicate copy document found, skipping", {});
        break;
      }
      std::string note;
      for (uint64_t id : second_ids) {
        if (Handlers().DocIsDocumentHidden(id)) {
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
      break;
    }
    case 3: {
      if (action->type != kActionManageUsers || action->user_changes.empty()) {
        Broken(kResponseHelper);
      }
      require_record();
      action->type = kActionReopenUserManager;
      action->reply_text = record->text;
      if (owned == nullptr) unregister();
      EnqueueAction(std::move(owned), false);
      break;
    }
    case 4:
    case 5:
      require_transfer(kActionUploadVersion);
      require_one();
      if (type == kDocumentObject) {
        Handlers().DocObjectChanged(action->object_ids.front());
      } else if (type == kBackupJobObject) {
        Handlers().BackupRefreshJob(action->object_ids.front());
      } else {
        illegal_type();
      }
      if (action->transfer_tick == 0) action->transfer_tick = Now();
      keep_registered();
      break;
    case 6:
      require_transfer(kActionUploadVersion);
      if (type != kDocumentObject) illegal_type();
      require_one();
      Handlers().DocUploadAbort(action->object_ids.front());
      unregister();
      break;
    case 7:
      require_transfer(kActionUploadVersion);
      if (type != kDocumentObject) illegal_type();
      require_one();
      frame_->ShowMessage(
          vaulder::StringPrintf("Resume failed because of upload chunk mismatch:\n\n%s",
                                Handlers().DocGetDocumentName(action->object_ids.front()).c_str()));
      keep_registered();
      break;
    case 8:
      require_record();
      keep_registered();
      if (ThrottleProgress(*action, *record)) break;
      require_one();
      if (action->version_ids.size() != 1) Broken(kResponseHelper);
      require_matching();
      if (type == kBackupJobObject) {
        Handlers().BackupUploadProgress(action->object_ids.front(), action->version_ids.front());
      } else if (type == kDocumentObject) {
        Handlers().DocUploadProgress(action->object_ids.front(), action->version_ids.front(),
                                     record->progress);
      } else {
        illegal_type();
      }
      break;
    case 9:
      require_record();
      require_one();
      require_matching();
      ShowDurationStatus(*action);
      if (type == kBackupJobObject) {
        Handlers().BackupUploadDequeue(*action);
      } else if (type == kDocumentObject) {
        Handlers().DocUploadDequeue(*action);
      } else {
        illegal_type();
      }
      unregister();
      break;
    case 10:
      require_transfer(kActionDownloadVersions);
      require_one();
      if (action->foreground && !Handlers().IsWaitingForServer()) frame_->BeginTransaction();
      if (type == kDocumentObject) {
        Handlers().DocObjectChanged(action->object_ids.front());
      } else if (type != kBackupJobObject && type != kMessageObject) {
        illegal_type();
      }
      action->transfer_tick = Now();
      keep_registered();
      break;
    case 11:
      require_transfer(kActionDownloadVersions);
      require_one();
      if (type == kDocumentObject) {
        Handlers().DocDownloadAbort(*action);
      } else if (type == kMessageObject) {
        Handlers().MsgUpdateMessages(action->object_ids, false);
      } else if (type != kBackupJobObject) {
        illegal_type();
      }
      unregister();
      break;
    case 12:
      require_record();
      keep_registered();
      if (ThrottleProgress(*action, *record)) break;
      require_matching();
      if (type == kDocumentObject) {
        Handlers().DocObjectChanged(action->object_ids.front());
      } else if (type != kBackupJobObject && type != kMessageObject) {
        illegal_type();
      }
      break;
    case 13: {
      require_record();
      require_one();
      require_matching();
      if (type == kBackupJobObject) {
        Handlers().BackupRefreshJob(action->object_ids.front());
      } else if (type == kDocumentObject) {
        Handlers().DocDownloadDequeue(*action);
      } else if (type == kMessageObject) {
        // The message's content is here now: it leaves Download Messages, its row follows.
        Handlers().MsgUpdateMessages(action->object_ids, false);
      } else {
        illegal_type();
      }
      ShowDurationStatus(*action);
      unregister();
      // Follow-ups run before older queued work, in their own order.
      std::vector<std::unique_ptr<Action>> follow_ups = std::move(action->follow_ups);
      action->follow_ups.clear();
      for (auto it = follow_ups.rbegin(); it != follow_ups.rend(); ++it) {
        queue_.AddHead(std::move(*it));
      }
      break;
    }
    default:
      break;
  }
  if (wait_cursor) Handlers().EndWaitCursor();
}

void CCentralInterface::HandleSuccess(Action& action, vaulder_client_request_data* record,
                                      const std::vector<uint64_t>& ids) {
  if (!action.completion_text.empty()) frame_->SetStatusMessage(action.completion_text, {});
  const uint64_t type = action.object_type;
  auto illegal_type = [&] {
    if (type != kDocumentObject && type != kMessageObject && type != kBackupJobObject) {
      Broken(kResponseHelper, "illegal object type value");
    }
    Broken(kResponseHelper);
  };
  auto refresh_related = [&] {
    if (record == nullptr) return;
    // The engine reports the documents the server removed with a create or a change (deleted
    // by another member, or the user taken off their share lists) in the second list: the
    // documents area refreshes them away.
    const std::vector<uint64_t> related = IdList(0, record->second_ids);
    if (!related.empty()) Handlers().DocRefreshDocuments(related, false);
  };
  switch (action.type) {
    case kActionModifyCurrentUser:
    case kActionModifyCurrentUserAndOfficeOptions:
    case kActionSetUserKeySignatures:
    case kActionRecoverUserKeys:
      Handlers().RefreshUserData();
      Handlers().UsersRefreshList();
      break;
    case kActionModifyUserOptions:
      Handlers().RefreshUserData();
      Handlers().UpdateFilters();
      break;
    case kActionModifyOfficeOptions:
    case kActionDiscloseRecoverySplit:
      Handlers().RefreshUserData();
      break;
    case kActionManageUsers: {
      if (ids.size() != 1) Broken(kResponseHelper);
      Handlers().RefreshUserData();
      Handlers().UsersRefreshList();
      uint32_t log_type = 0;
      if (results_ != nullptr && results_->get_object_type(ids.front(), log_type)) {
        if (log_type == kDocumentObject) {
          if (!IsAreaActive(kActiveDocuments)) SetActiveType(kActiveDocuments, 0);
          Handlers().DocRefreshDocuments(ids, true);
        } else if (log_type == kMessageObject) {
          if (started_) SetActiveType(kActiveMessages, 201);
          Handlers().MsgUpdateMessages(ids, true);
        } else {
          Broken(kResponseHelper);
        }
      }
      SendNewUserMail(action);
      break;
    }
    case kActionSetPrivateData: {
      // The engine's answer to a private-data change carries only the new timestamps: the
      // objects are the action's own.
      const std::vector<uint64_t>& changed = ids.empty() ? action.object_ids : ids;
      if (changed.empty()) Broken(kResponseHelper);
      if (type == kDocumentObject) Handlers().DocRefreshDocuments(changed, false);
      if (type == kMessageObject) Handlers().MsgUpdateMessages(changed, false);
      break;
    }
    case kActionCreateObjects:
      if (record == nullptr) Broken(kResponseHelper);
      queue_.SetCreatedObjectIds(ids, action.group_id);
      action.object_ids = ids;
      if (type == kDocumentObject) {
        refresh_related();
        const size_t parameters = action.create_parameters ? action.create_parameters->size() : 0;
        if (ids.size() != action.file_names.size() || ids.size() != parameters) {
          Broken(kResponseHelper);
        }
        Handlers().DocCreateSuccess(action);
      } else if (type == kMessageObject) {
        Handlers().MsgCreateSuccess(action);
      } else if (type == kBackupJobObject) {
        Handlers().BackupCreateSuccess(action);
      } else {
        illegal_type();
      }
      for (auto it = action.follow_ups.rbegin(); it != action.follow_ups.rend(); ++it) {
        EnqueueAction(std::move(*it), true);
      }
      action.follow_ups.clear();
      break;
    case kActionLockObjects:
      if (type == kDocumentObject) {
        Handlers().DocObjectsLocked(action.object_ids, action.continue_after_lock);
      } else if (type == kBackupJobObject) {
        Handlers().BackupUpdateJobs(action.object_ids);
      } else {
        illegal_type();
      }
      break;
    case kActionUnlockObjects:
      if (type != kDocumentObject) illegal_type();
      Handlers().DocObjectsUnlocked(action);
      break;
    case kActionModifyMetadata:
    case kActionModifySharelists:
    case kActionCreateVersion:
    case kActionModifyVersionMetadata:
    case kActionRollBackVersion:
      if (action.type == kActionCreateVersion) {
        if (action.object_ids.size() != 1 || action.version_ids.size() != 1) {
          Broken(kResponseHelper);
        }
        queue_.SetCreatedVersionId(action.group_id, action.object_ids.front(),
                                   action.version_ids.front());
      }
      if (type == kDocumentObject) {
        refresh_related();
        Handlers().DocObjectsModified(action);
      } else if (type == kBackupJobObject) {
        Handlers().BackupModifySuccess(action);
      } else {
        illegal_type();
      }
      break;
    case kActionUnshareObjects:
      // The engine forgets a message the user no longer shares: its rows and filters go.
      if (type == kMessageObject) Handlers().MsgUpdateMessages(action.object_ids, false);
      break;
    case kActionDeleteObjects:
      if (type == kDocumentObject) {
        Handlers().DocObjectsDeleted(action.object_ids);
      } else if (type == kMessageObject) {
        Handlers().MsgUpdateMessages(action.object_ids, false);
      } else if (type == kBackupJobObject) {
        Handlers().BackupUpdateJobs(action.object_ids);
      } else {
        illegal_type();
      }
      break;
    case kActionUploadVersion:
    case kActionDownloadVersions:
      Broken(kResponseHelper);
    case kActionOpenChat:
      if (record == nullptr || record->first_value == 0) Broken(kResponseHelper);
      action.chat_id = static_cast<uint64_t>(record->first_value);
      Handlers().ChatOpenChat(action, record->number);
      break;
    case kActionSendChatMessage:
      Handlers().ChatChatMessage(action);
      break;
    case kActionGetPasswordResetMaterial:
    case kActionGetAccountRecoveryMaterial:
    case kActionGetDisclosureMaterial: {
      if (record == nullptr || record->object == nullptr) Broken(kResponseHelper);
      action.user.reset(static_cast<vaulder_user*>(record->object.release()));
      if (action.type == kActionGetPasswordResetMaterial) Handlers().DoPasswordResetWizard(action);
      if (action.type == kActionGetAccountRecoveryMaterial) Handlers().DoAccountRecovery(action);
      if (action.type == kActionGetDisclosureMaterial) Handlers().DoAccountRecoveryDisclose(action);
      break;
    }
    default:
      break;
  }
}

void CCentralInterface::SendNewUserMail(Action& action) {
  if (action.new_user_mail_mode == 0 || action.user_changes.empty()) return;
  if (action.new_user_mail_mode != 2) action.temporary_passwords.clear();
  std::vector<std::string> emails, names, offices, full_names;
  for (const auto& user : action.user_changes) {
    if (user == nullptr || user->get_change_mark() != kNewUserChange) continue;
    emails.push_back(user->get_email());
    names.push_back(user->get_username());
    offices.push_back(user->get_officename());
    full_names.push_back(user->get_full_name());
  }
  const bool with_passwords = action.new_user_mail_mode == 2;
  if (with_passwords && action.temporary_passwords.size() != names.size()) {
    Broken(kResponseHelper);
  }
  // Only when every mail went out (or is open in the mail program) is it said so: a failure the
  // officer passed over is not sent. The desktop's mail program only opens each mail.
  const bool mail_program = GetCurrentUserOptions().EmailTransport == 0;
  if (mailer_ != nullptr &&
      mailer_->SendNewUserEmail(emails, names, offices, full_names,
                                with_passwords ? &action.temporary_passwords : nullptr)) {
    frame_->SetStatusMessage(mail_program ? vaulder::kEmailOpenedStatus : "Email sent", {});
  }
}

void CCentralInterface::Popup(PopupKind kind, const std::string& text, int64_t first,
                              int64_t second) {
  if (Handlers().IsLockedOut()) return;
  Handlers().ShowNotifierPopup(kind, text, first, second);
}

void CCentralInterface::ServerNotificationHelper(const NotificationInfo& info) {
  if (info.kind < 0 || info.kind > 9) Broken(kNotificationHelper);
  std::unique_ptr<vaulder_client_notification_data> record;
  if (info.data_id != -1) {
    if (results_ == nullptr || !results_->pop_notification_data(info.data_id, record)) return;
    if (record == nullptr) Broken(kNotificationHelper, "notification data missing");
  }
  const bool needs_record = info.kind == 0 || info.kind >= 4;
  if (needs_record && record == nullptr) Broken(kNotificationHelper);
  std::vector<uint64_t> ids;
  if (record != nullptr) ids = IdList(0, record->ids);
  const bool wait_cursor = ids.size() >= 2;
  if (wait_cursor) Handlers().BeginWaitCursor();

  switch (info.kind) {
    case 0: {
      const std::string& user = record->text;
      if (record->first_flag) {
        Handlers().UsersUserStatus(user, record->second_text, record->values[0]);
        Handlers().ChatNotificationUserStatus(user, record->second_text);
        break;
      }
      const bool connected = record->second_flag;
      Handlers().UsersUserConnected(user, connected, record->second_text,
                                    connected ? record->values[1] : record->values[2]);
      if (user == GetUserName()) break;
      const std::string line = vaulder::StringPrintf(
          connected ? "%s has connected" : "%s has disconnected", user.c_str());
      Handlers().AddLogMessage(line);
      Popup(kPopupUserOnline, line, 0, 0);
      break;
    }
    case 1:
      Handlers().RefreshUserData();
      Handlers().DocDisplayCurrentFilter();
      Handlers().UsersRefreshList();
      break;
    case 2:
      Handlers().RefreshUserData();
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
      Handlers().DocNotificationObjectsDeleted(ids, record->text);
      Handlers().MsgNotificationObjectsDeleted(ids, record->text);
      for (uint64_t id : ids) progress_map_.erase(id);
      break;
    case 7: {
      const uint64_t chat_id = static_cast<uint64_t>(record->values[0]);
      if (record->text.empty() || record->texts.empty() || chat_id == 0) {
        Broken(kNotificationHelper);
      }
      Handlers().ChatNotificationNewChat(chat_id, record->texts, record->text, record->values[1]);
      Popup(kPopupChat, vaulder::StringPrintf("New chat from %s", record->text.c_str()),
            static_cast<int64_t>(chat_id), static_cast<int64_t>(chat_id));
      break;
    }
    case 8: {
      const uint64_t chat_id = static_cast<uint64_t>(record->values[0]);
      if (record->text.empty() || record->object == nullptr || chat_id == 0) {
        Broken(kNotificationHelper);
      }
      Handlers().ChatNotificationChatMessage(chat_id, record->object.get(), record->text);
      break;
    }
    case 9: {
      const uint64_t chat_id = static_cast<uint64_t>(record->values[0]);
      if (record->text.empty() || chat_id == 0) Broken(kNotificationHelper);
      Handlers().ChatNotificationLeftChat(chat_id, record->text);
      break;
    }
    default:
      break;
  }
  if (wait_cursor) Handlers().EndWaitCursor();
}

void CCentralInterface::ObjectsCreatedNotification(const vaulder_client_notification_data& record,
                                                   const std::vector<uint64_t>& ids) {
  if (ids.empty()) Broken(kNotificationHelper);
  std::vector<uint64_t> documents, messages;
  for (uint64_t id : ids) {
    uint32_t type = 0;
    if (results_ == nullptr || !results_->get_object_type(id, type)) continue;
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
    Handlers().DocRefreshDocuments(documents, false);
    for (uint64_t id : documents) {
      const std::string line = vaulder::StringPrintf("Document created by %s: %s", user.c_str(),
                                                     Handlers().DocGetDocumentName(id).c_str());
      Handlers().AddLogMessage(line);
      Popup(kPopupDocument, line, 0, static_cast<int64_t>(id));
    }
  }
  if (!messages.empty()) {
    Handlers().MsgUpdateMessages(messages, false);
    const std::string line =
        messages.size() == 1
            ? vaulder::StringPrintf("New message from %s", user.c_str())
            : vaulder::StringPrintf("%d new messages from %s", static_cast<int>(messages.size()),
                                    user.c_str());
    Handlers().AddLogMessage(line);
    Popup(kPopupMessage, line, 0, 0);
  }
}

void CCentralInterface::ObjectsModifiedNotification(const vaulder_client_notification_data& record,
                                                    const std::vector<uint64_t>& ids) {
  if (ids.empty()) Broken(kNotificationHelper);
  const std::string& user = record.text;
  std::vector<uint64_t> refresh;
  for (size_t i = 0; i < ids.size(); ++i) {
    const uint64_t id = ids[i];
    const uint32_t change = i < record.numbers.size() ? record.numbers[i] : 0;
    uint32_t type = 0;
    if (results_ == nullptr || !results_->get_object_type(id, type)) continue;
    if (type == kMessageObject) {
      Handlers().MsgNotificationObjectModified(id, change);
      continue;
    }
    if (type != kDocumentObject) {
      vaulder::WriteLogLine(vaulder::StringPrintf(
          "CCentralInterface::ServerNotificationHelper: modified object %llu of type %u skipped",
          static_cast<unsigned long long>(id), type));
      continue;
    }
    if (change == 0x80) {
      // The engine's notice carries the change codes only: the progress and the end of the
      // upload are the merged version's, read from the object's summary.
      double progress = 0.0;
      bool complete = false;
      if (!results_->get_upload_state(id, progress, complete)) continue;
      if (complete) {
        progress_map_.erase(id);
        continue;
      }
      const uint32_t now = Now();
      auto shown = progress_map_.find(id);
      if (shown != progress_map_.end() && now - shown->second < 1000) continue;
      progress_map_[id] = now;
      Handlers().DocNotificationUploadProgress(id, progress);
      continue;
    }
    refresh.push_back(id);
    if ((change & 0x200) != 0) progress_map_.erase(id);
    if ((change & 0x58) != 0) {
      const std::string line = vaulder::StringPrintf("Document modified by %s: %s", user.c_str(),
                                                     Handlers().DocGetDocumentName(id).c_str());
      Handlers().AddLogMessage(line);
      Popup(kPopupDocument, line, 1, static_cast<int64_t>(id));
    }
    if ((change & 0x04) != 0) Handlers().DocNotificationLockOverridden(id, user);
  }
  if (!refresh.empty()) Handlers().DocRefreshDocuments(refresh, false);
}

void CCentralInterface::StoreAllStates(bool connection_lost) {
  SetSessionEnding();
  ClearAllActions();
  Handlers().ChatStoreState();
  Handlers().MsgStoreState();
  Handlers().BackupStoreState();
  Handlers().DocOnClientDisconnect(connection_lost);
}

}  // namespace vaulder_app
