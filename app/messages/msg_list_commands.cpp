// The message list's commands: download, delete and unshare, mark for deletion and restore,
// empty the Deleted filter, mark read, flag, audit and the e-mail notification. Each reads the
// messages through their summaries and queues actions; nothing is sent before the central
// interface's pump runs them.
#include <algorithm>
#include <memory>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/email_notification_params.h"
#include "app/core/engine_port.h"
#include "app/core/object_info_parts.h"
#include "app/messages/msg_interface.h"
#include "app/records/message.h"
#include "engine/base/fatal_error.h"
#include "engine/base/string_printf.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"

namespace vaulder_app {
namespace {

using Info = vaulder_object_info;
using Ids = std::vector<uint64_t>;
using Changes = VaulderMessagePrivateDataChanges;

constexpr char kTitle[] = "Vaulder";
// The only answer from ConfirmMarkHidden that lets SetHiddenStatus go on; every other value
// cancels the marking.
constexpr int kAnswerYes = 1;
// Answers that FlagMessages accepts from its dialog: this one stores the flag state and text as
// they stand after the call, kClearFlag stores 0 and an empty text instead.
constexpr int kSetFlag = 1200;
constexpr int kClearFlag = 1241;
// The parts the audit page reads: share list and its signature, header signature, audits with
// their signatures, versions with their signatures.

const char* Plural(size_t count) { return count == 1 ? "" : "s"; }
// Narrows to int because the message texts print their counts with %d, which must not be handed a
// size_t.
int Count(size_t count) { return static_cast<int>(count); }

// Returns a borrowed pointer into the object that info holds, so it may be used only while info is
// alive. It is null when there is no private data or when it has another type, and callers test
// for that before reading a field.
const VaulderMessagePrivateData* PrivateDataIn(Info& info) {
  return dynamic_cast<const VaulderMessagePrivateData*>(info.get_private_data_object().get());
}

// Builds one action that covers the whole id list. The caller still has to set the progress and
// completion texts and enqueue it.
std::unique_ptr<Action> ObjectsAction(int32_t type, int32_t group, const Ids& ids) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = group;
  action->object_type = kMessageObject;
  action->object_ids = ids;
  return action;
}

// Every id behind index moves down one place, which is why the loops that call this run from the
// last index to the first: only ids already checked are shifted.
void Erase(Ids& ids, size_t index) { ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(index)); }

// Queues the private-data changes of `ids` (one change each, in step) with their texts; with
// group 0 the pump is posted too.
void QueuePrivateData(MsgCentral& central, int32_t group, const Ids& ids,
                      PrivateDataChangeList changes, std::string progress, std::string completion) {
  auto action = std::make_unique<Action>();
  action->InitSetPrivateData(group, kMessageObject, ids, std::move(changes));
  action->progress_text = std::move(progress);
  action->completion_text = std::move(completion);
  central.EnqueueAction(std::move(action), true);
  // With any other group the caller is still collecting actions and posts the pump itself, as
  // Delete does once after both of its steps.
  if (group == 0) central.PostPumpActions();
}

}  // namespace

// Reads the parts of a message named by mask. A false result has a side effect: the id is taken
// out of all filters, so a message that cannot be read also leaves the lists. Callers must not
// read info after a false result.
bool CMsgInterface::FetchInfo(uint64_t id, uint32_t mask, Info& info) {
  central_.BeginWaitCursor();
  const bool found = objects_.get_object_info(id, mask, info);
  // Ended before the result is looked at, so the wait cursor is balanced on success and on
  // failure.
  central_.EndWaitCursor();
  if (!found) RemoveFromAllFilters(id);
  return found;
}

std::vector<uint64_t> CMsgInterface::SelectedMessages() {
  // Without a list the selection counts as empty, and the commands then return without doing
  // anything.
  return list_ != nullptr ? list_->SelectedIds() : Ids{};
}

// ---- Download ----------------------------------------------------------------------------------

bool CMsgInterface::Download() {
  const Ids selected = SelectedMessages();
  // An explicit selection is downloaded without a question; DownloadAll covers a whole filter and
  // asks first.
  return !selected.empty() && DownloadAttachments(selected, false);
}

bool CMsgInterface::DownloadAll() {
  return DownloadAttachments(filters_.GetObjIDsInFilter(kFilterDownloadMessages), true);
}

bool CMsgInterface::DownloadAttachments(const Ids& given, bool confirm) {
  Ids ids = given;
  // Testing before decrementing lets an unsigned index count down to 0: for three ids it visits 2,
  // 1, 0, and for an empty list the body never runs.
  for (size_t i = ids.size(); i-- > 0;) {
    Info info;
    // Keeps only messages that can be read and are unsynchronized. The order of the tests matters,
    // since info is filled only when the fetch succeeds.
    if (!FetchInfo(ids[i], Info::kVersionSummary, info) || !info.get_is_unsynchronized()) {
      Erase(ids, i);
    }
  }
  if (ids.empty()) return false;
  // Asked after the filtering, so the number shown is the number of messages that will really be
  // queued.
  if (confirm &&
      !dialogs_.AskYesNo(nullptr,
                         vaulder::StringPrintf("If you choose to continue, the attachments of %d "
                                               "message%s will be downloaded.\n\nDo you wish to "
                                               "continue?",
                                               Count(ids.size()), Plural(ids.size())),
                         kTitle)) {
    return false;
  }
  for (const uint64_t id : ids) {
    auto action = std::make_unique<Action>();
    // Each message gets a group id of its own, unlike Delete, which puts its actions into one
    // shared group.
    action->InitDownloadVersions(central_.NewActionGroupId(), kMessageObject, id, false);
    central_.EnqueueAction(std::move(action), true);
  }
  central_.PostPumpActions();
  return true;
}

// ---- Delete, restore, empty deleted ------------------------------------------------------------

bool CMsgInterface::Delete(bool force) {
  const Ids selected = SelectedMessages();
  if (selected.empty()) return false;
  // Deleting has two stages. A message not yet hidden is only marked, one already hidden is
  // removed for good, and force sends the whole selection to the second stage. With three selected
  // messages of which one is hidden, mark receives two ids and permanent one.
  Ids mark, permanent;
  if (force) {
    permanent = selected;
  } else {
    for (const uint64_t id : selected) {
      Info info;
      if (!FetchInfo(id, Info::kPrivateData, info)) continue;
      const VaulderMessagePrivateData* data = PrivateDataIn(info);
      if (data == nullptr) continue;
      (data->Hidden ? permanent : mark).push_back(id);
    }
  }
  // Both steps share this group. Because they post the pump only for group 0, posting is left to
  // the end of this method.
  const int32_t group = central_.NewActionGroupId();
  const bool marked = SetHiddenStatus(mark, true, group);
  // Runs whatever the first step returned, so declining to mark messages does not stop the
  // question about permanent removal. Either step returns false at once for an empty list.
  const bool removed = DeleteOrUnshare(permanent, group);
  // One successful step is enough: actions it queued must be pumped even if the other step was
  // declined or had nothing to do.
  if (!marked && !removed) return false;
  central_.PostPumpActions();
  return true;
}

// Sorts the ids into messages the user may delete for everyone and messages that can only be
// unshared, asks once for both, then queues up to one action for each kind. Group 0 means the call
// stands alone and must take a group and post the pump itself. Returns true only if something was
// queued.
bool CMsgInterface::DeleteOrUnshare(const Ids& given, int32_t group) {
  if (given.empty()) return false;
  Ids deletes, unshares;
  for (const uint64_t id : given) {
    bool may_delete = false;
    // A message whose rights or lock state cannot be read is left out, and the others continue.
    if (!objects_.current_user_may_delete_object(id, may_delete)) continue;
    Info info;
    if (!FetchInfo(id, Info::kLock, info)) continue;
    // Tested before the lock, so a remote lock holds back only an unshare, not a delete.
    if (may_delete) {
      deletes.push_back(id);
    } else if (info.get_is_locked_remotely()) {
      // Nothing at all is queued: the user sees the whole selection refused.
      dialogs_.Warn(nullptr,
                    given.size() == 1 ? "This message is locked by another user and so cannot be "
                                        "unshared at this time."
                                      : "One or more of these messages is locked by another user "
                                        "and so cannot be unshared at this time.",
                    kTitle);
      return false;
    } else {
      unshares.push_back(id);
    }
  }
  if (deletes.empty() && unshares.empty()) return false;
  std::string question;
  // The wording depends on who is affected. With 2 deletes and 3 unshares the mixed text speaks of
  // 5 messages and explains both outcomes; otherwise one of the two texts below is used, in
  // singular or plural.
  if (!deletes.empty() && !unshares.empty()) {
    question = vaulder::StringPrintf(
        "Are you sure you want to permanently delete these %d messages?\n\nMessages that were "
        "sent by you will be deleted for everyone.\nMessages that were not sent by you will only "
        "be deleted for you.",
        Count(deletes.size() + unshares.size()));
  } else if (!deletes.empty()) {
    question = deletes.size() == 1
                   ? "Are you sure you want to permanently delete this message?\n\nThis message "
                     "was sent by you, and so will be deleted for everyone."
                   : vaulder::StringPrintf(
                         "Are you sure you want to permanently delete these %d "
                         "messages?\n\nThese messages were sent by you, and so "
                         "will be deleted for everyone.",
                         Count(deletes.size()));
  } else {
    question = unshares.size() == 1
                   ? "Are you sure you want to permanently delete this message?\n\nThis message "
                     "was not sent by you, and so will only be deleted for you."
                   : vaulder::StringPrintf(
                         "Are you sure you want to permanently delete these %d "
                         "messages?\n\nThese messages were not sent by you, "
                         "and so will only be deleted for you.",
                         Count(unshares.size()));
  }
  if (!dialogs_.AskYesNoWarning(nullptr, question, kTitle)) return false;
  // Remembered before group is overwritten, because afterwards the value 0 that marks a call
  // standing alone is gone.
  const bool own_group = group == 0;
  if (own_group) group = central_.NewActionGroupId();
  if (!deletes.empty()) {
    auto action = ObjectsAction(kActionDeleteObjects, group, deletes);
    action->progress_text = vaulder::StringPrintf("Deleting %d message%s...", Count(deletes.size()),
                                                  Plural(deletes.size()));
    action->completion_text = vaulder::StringPrintf("Message%s deleted", Plural(deletes.size()));
    central_.EnqueueAction(std::move(action), true);
  }
  if (!unshares.empty()) {
    auto action = ObjectsAction(kActionUnshareObjects, group, unshares);
    action->progress_text = vaulder::StringPrintf("Unsharing %d message%s...",
                                                  Count(unshares.size()), Plural(unshares.size()));
    action->completion_text = vaulder::StringPrintf("Message%s unshared", Plural(unshares.size()));
    central_.EnqueueAction(std::move(action), true);
  }
  if (own_group) central_.PostPumpActions();
  return true;
}

bool CMsgInterface::RestoreDeleted() {
  const Ids selected = SelectedMessages();
  // Group 0 makes QueuePrivateData post the pump, as no other step follows.
  return !selected.empty() && SetHiddenStatus(selected, false, 0);
}

// Sets or clears the hidden mark on those messages whose state differs from the one wanted. Only
// hiding asks for confirmation; restoring starts straight away. Returns false when offline,
// declined or left with nothing to change.
bool CMsgInterface::SetHiddenStatus(const Ids& given, bool hidden, int32_t group) {
  Ids ids = given;
  if (ids.empty() || !IsOnline(true)) return false;
  if (hidden && dialogs_.ConfirmMarkHidden(nullptr) != kAnswerYes) return false;
  PrivateDataChangeList changes;
  for (size_t i = ids.size(); i-- > 0;) {
    Info info;
    if (!FetchInfo(ids[i], Info::kPrivateData, info)) {
      // A vanished message is reported and dropped while the rest continue; MarkAsRead gives up
      // the whole command in the same case.
      dialogs_.Warn(nullptr, "One of the message you have selected no longer exists.", kTitle);
      Erase(ids, i);
      continue;
    }
    const VaulderMessagePrivateData* data = PrivateDataIn(info);
    if (data == nullptr || data->Hidden == hidden) {
      Erase(ids, i);
      continue;
    }
    auto change = std::make_unique<Changes>();
    change->ChangeBits = Changes::kHidden;
    change->NewHidden = hidden;
    // The loop runs backwards, so inserting at the front keeps changes in the order of ids. For
    // ids 10, 20, 30 with 20 already in the wanted state, the change for 30 goes in first, 20 is
    // erased, and the change for 10 goes before it, leaving 10 and 30 with two changes in step.
    changes.insert(changes.begin(), std::move(change));
  }
  if (ids.empty()) return false;
  // Changes are matched to ids by position, so a difference in length would put changes on the
  // wrong messages; stopping is preferred to queuing them.
  if (changes.size() != ids.size()) VAULDER_FATAL("CMsgInterface::SetHiddenStatus");
  const size_t count = ids.size();
  if (hidden) {
    QueuePrivateData(
        central_, group, ids, std::move(changes),
        vaulder::StringPrintf("Marking %d message%s for delete...", Count(count), Plural(count)),
        "Mark-for-delete complete");
  } else {
    QueuePrivateData(
        central_, group, ids, std::move(changes),
        vaulder::StringPrintf("Restoring %d deleted message%s...", Count(count), Plural(count)),
        "Restore complete");
  }
  return true;
}

bool CMsgInterface::EmptyDeletedFilter(int32_t group) {
  Ids ids = filters_.GetObjIDsInFilter(kFilterDeletedMessages);
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    Info info;
    bool may_delete = false;
    // Stays null when the fetch fails, so the single null test below covers a missing message as
    // well as missing private data, and info is not read in either case.
    const VaulderMessagePrivateData* data = nullptr;
    if (FetchInfo(id, Info::kPrivateData | Info::kLock, info)) data = PrivateDataIn(info);
    // Messages that could only be unshared but are locked elsewhere are dropped here, because a
    // single one of them would make DeleteOrUnshare refuse the entire list.
    if (data == nullptr || !data->Hidden ||
        !objects_.current_user_may_delete_object(id, may_delete) ||
        (!may_delete && info.get_is_locked_remotely())) {
      Erase(ids, i);
    }
  }
  if (ids.empty()) {
    dialogs_.Inform(nullptr, "There are no message that can be permanently destroyed at this time.",
                    kTitle);
    return false;
  }
  // Rights and locks are read again there, and the user is asked before anything is queued.
  return DeleteOrUnshare(ids, group);
}

// ---- Read marks ---------------------------------------------------------------------------------

bool CMsgInterface::MarkSelectedAsRead(int32_t group) {
  const Ids selected = SelectedMessages();
  return !selected.empty() && MarkAsRead(selected, group);
}

bool CMsgInterface::MarkAllAsRead(int32_t group) {
  const Ids unread = filters_.GetObjIDsInFilter(kFilterUnreadMessages);
  // An empty filter returns before the question is asked.
  if (unread.empty() ||
      !dialogs_.AskYesNo(nullptr, "Are you sure you want to mark all messages as read?", kTitle)) {
    return false;
  }
  return MarkAsRead(unread, group);
}

bool CMsgInterface::MarkAsRead(const Ids& given, int32_t group) {
  Ids ids = given;
  if (ids.empty()) return false;
  PrivateDataChangeList changes;
  for (size_t i = ids.size(); i-- > 0;) {
    // Messages that are not in the unread filter need no change. If that holds for the whole
    // selection, both lists end up empty and the method returns false without queuing.
    if (!filters_.IsObjIDInFilter(ids[i], kFilterUnreadMessages)) {
      Erase(ids, i);
      continue;
    }
    Info info;
    if (!FetchInfo(ids[i], Info::kPrivateData, info)) {
      dialogs_.Warn(nullptr, "One of the messages you have selected no longer exists.", kTitle);
      // Nothing has been queued yet, so leaving here changes no message.
      return false;
    }
    auto change = std::make_unique<Changes>();
    change->ChangeBits = Changes::kUnread;
    change->NewUnread = false;
    // Inserted at the front for the same reason as in SetHiddenStatus: the ids are walked from the
    // end.
    changes.insert(changes.begin(), std::move(change));
  }
  if (changes.size() != ids.size()) VAULDER_FATAL("CMsgInterface::MarkAsRead");
  if (ids.empty()) return false;
  QueuePrivateData(central_, group, ids, std::move(changes),
                   vaulder::StringPrintf("Marking %d message%s as read...", Count(ids.size()),
                                         Plural(ids.size())),
                   "Mark-as-read complete");
  return true;
}

// ---- Flag ---------------------------------------------------------------------------------------

bool CMsgInterface::Flag(int32_t group) {
  const Ids selected = SelectedMessages();
  return !selected.empty() && FlagMessages(selected, group);
}

// Opens the flag dialog with the state the messages have in common and then writes one result to
// all of them. A message that cannot be read ends the command before the dialog appears.
bool CMsgInterface::FlagMessages(const Ids& ids, int32_t group) {
  if (ids.empty()) return false;
  int32_t flag = 0;
  std::string note;
  bool mixed = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    Info info;
    if (!FetchInfo(ids[i], Info::kPrivateData, info)) {
      dialogs_.Warn(nullptr, "One of the messages you have selected no longer exists.", kTitle);
      return false;
    }
    const VaulderMessagePrivateData* data = PrivateDataIn(info);
    if (data == nullptr) continue;
    // The first message sets the values the others are compared with. States 3, 3, 5 stop at the
    // third message with mixed set, and the dialog then starts from 0 and an empty text.
    if (i == 0) {
      flag = data->FlagState;
      note = data->FlagText;
    } else if (data->FlagState != flag || data->FlagText != note) {
      mixed = true;
      flag = 0;
      note.clear();
      break;
    }
  }
  const bool read_only = !IsOnline(true);
  // Offline the dialog can only display, and a flag of 0 leaves nothing to display. Differing
  // messages are caught by this test too, since they were reset to 0 above.
  if (read_only && flag == 0) {
    dialogs_.Inform(
        nullptr,
        "The flag data for the messages you have selected cannot be displayed.\n\nThis is because "
        "either:\n  a) you have selected a message with no flag set; or\n  b) you have selected "
        "multiple messages with non-identical flag data.\n\nBecause you are currently not "
        "online, you can only view the flag data in read-only mode.\n\nSelect a single message "
        "which is already flagged,\nor select multiple messages with identical flag data,\nor go "
        "online, and try again.\n",
        kTitle);
    return false;
  }
  const int answer = dialogs_.FlagMessages(nullptr, flag, note, mixed, read_only);
  if (answer == kClearFlag) {
    flag = 0;
    note.clear();
  } else if (answer != kSetFlag) {
    // 2 and -2 leave the flags untouched; an answer other than these and the two constants is
    // treated as a fatal error.
    if (answer == 2 || answer == -2) return false;
    VAULDER_FATAL("CMsgInterface::FlagMessages");
  }
  PrivateDataChangeList changes;
  // No id is removed in this method, so a forward loop with push_back keeps changes and ids in
  // step.
  for (size_t i = 0; i < ids.size(); ++i) {
    auto change = std::make_unique<Changes>();
    change->ChangeBits = Changes::kFlag;
    change->NewFlagState = flag;
    change->NewFlagText = note;
    changes.push_back(std::move(change));
  }
  QueuePrivateData(central_, group, ids, std::move(changes),
                   vaulder::StringPrintf("Updating flag for %d message%s...", Count(ids.size()),
                                         Plural(ids.size())),
                   "Flag update complete");
  return true;
}

// ---- Audit and e-mail notification -------------------------------------------------------------

void CMsgInterface::ShowAudit(uint64_t id) {
  Info info;
  if (!FetchInfo(id, kPartsAudit, info)) {
    dialogs_.Inform(nullptr, "Message no longer exists", kTitle);
    return;
  }
  std::unique_ptr<vaulder_user_info> users;
  // Returns without a message of its own; the audit page needs the user information, which is
  // dereferenced below.
  if (!ReadUserInfo(users) || users == nullptr) return;
  dialogs_.ShowAudit(nullptr, info, *users);
}

// Collects the subjects of the selected messages that are shared, and each other user on their
// share lists once, then opens the notification dialog with them. Nothing is shown if a message or
// user cannot be read, apart from the warning for a missing message.
void CMsgInterface::SendEmailNotification() {
  const Ids selected = SelectedMessages();
  if (selected.empty()) return;
  EMAIL_NOTIFICATION_PARAMS params;
  params.automatic = false;
  params.kind = EMAIL_NOTIFICATION_PARAMS::kMessages;
  const std::string me = GetUserName();
  for (const uint64_t id : selected) {
    Info info;
    if (!FetchInfo(id, Info::kHeader | Info::kShareList, info)) {
      dialogs_.Warn(nullptr, "One of the selected messages no longer exists.", kTitle);
      return;
    }
    const auto* header = dynamic_cast<const VaulderMessage*>(info.get_header_object().get());
    const vaulder_object_share_list& list = info.get_share_list();
    // A share list with one entry or none offers nobody else to notify. Skipping before the
    // subject is added keeps params.names a list of shared messages only.
    if (header == nullptr || list.get_share_count() <= 1) continue;
    params.names.push_back(header->Subject);
    // Chosen stay only those who share every shared message so far.
    for (auto& recipient : params.recipients) {
      uint32_t permissions = 0;
      // Only the success of the lookup counts here: failure means the user is not on this list.
      // The permissions value itself is not used.
      if (!list.get_permissions(recipient.user_name, &permissions)) {
        recipient.on_every_share_list = false;
      }
    }
    // get_next_share moves position forward, and -1 ends the walk.
    for (int32_t position = list.get_first_share_position(); position != -1;) {
      std::string name;
      uint32_t permissions = 0;
      list.get_next_share(&position, &name, &permissions);
      if (name == me || std::any_of(params.recipients.begin(), params.recipients.end(),
                                    [&name](const EMAIL_NOTIFICATION_PARAMS::RECIP& r) {
                                      return r.user_name == name;
                                    })) {
        continue;
      }
      std::unique_ptr<vaulder_user> user;
      if (!users_.get_user(name, user) || user == nullptr) return;
      // The last argument is true only during the first shared message, since its subject was
      // added just before. If the first message is shared with B and C and the second with B and
      // D, C loses its mark at the second message and D is added with false, as it was missing
      // from the first.
      params.AddRecipient(name, user->get_full_name(), user->get_email(), params.names.size() == 1);
    }
  }
  if (!params.recipients.empty() && !params.names.empty()) {
    dialogs_.EmailNotification(params);
  } else {
    dialogs_.Inform(nullptr, "None of the selected messages are shared with other users.", kTitle);
  }
}

}  // namespace vaulder_app
