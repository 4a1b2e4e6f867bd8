/*
 * Offers a document's other share members to the notification wizard, and turns the automatic
 * notification flag in document headers on or off. Sending goes from the chosen targets through
 * BuildParams, which reads headers and share lists, to the host's wizard. Changing the flag first
 * drops documents that cannot change, then either queues a lock action with a follow-up that
 * re-enters AutomaticEmailNotification, or asks and queues a metadata change or an unlock. The ids
 * and the was-locked flags are matched by index, so a step that drops an id must drop its flag
 * too.
 */
#include "app/documents/doc_email_notification.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <memory>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_targets.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "gui_components/path/folder_name_validator.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

// An entry can still be in the share list while carrying this mark, so being listed does not by
// itself make someone a recipient.
constexpr uint32_t kRemoved = vaulder_object_share_list::kRemovedMark;

// Shows the box through the replaceable MessageBoxes() object, which is how the tests script
// answers and read the texts.
QMessageBox::StandardButton Ask(QWidget* parent, const std::string& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons) {
  return vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), icon, buttons);
}

// Zero gives no suffix, but the callers here return early on empty lists, so they pass at least
// one.
std::string Plural(size_t count) { return count > 1 ? "s" : ""; }

// The share list's members and whether each is being removed.
std::vector<std::pair<std::string, bool>> Members(vaulder_object_info& info) {
  std::vector<std::pair<std::string, bool>> members;
  for (const auto& entry : info.get_share_list().get_entries()) {
    if (entry != nullptr) {
      // Marked entries are kept, with true, so BuildParams can tell "being removed" from "not
      // listed" where it needs to.
      members.emplace_back(entry->get_user_name(), (entry->get_permissions() & kRemoved) != 0);
    }
  }
  return members;
}

}  // namespace

DocEmailNotification::DocEmailNotification(CDocInterface& docs, DocumentsCentral& central,
                                           DocumentFilters& filters, DocumentList& list,
                                           DocumentActions& actions, ObjectsPort& objects,
                                           UsersKeysPort& users, DocCommandHost& host,
                                           QWidget* parent)
    : docs_(docs),
      central_(central),
      filters_(filters),
      list_(list),
      actions_(actions),
      objects_(objects),
      users_(users),
      host_(host),
      parent_(parent) {}

// The outputs are written after the record was obtained, so on false they keep their earlier
// values.
bool DocEmailNotification::LookUpUser(const std::string& user_name, std::string& full_name,
                                      std::string& email) {
  std::unique_ptr<vaulder_user> user;
  if (!users_.get_user(user_name, user) || user == nullptr) return false;
  full_name = user->get_full_name();
  email = user->get_email();
  return true;
}

bool DocEmailNotification::IsReadySession() { return docs_.IsSessionReady(true); }

void DocEmailNotification::OnSendEmailNotification() {
  if (actions_.IsFrameBusy()) return;
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  // False ends the command without a message from here.
  if (!GetTargetDocuments(parent_, filters_, list_, docs_.GetCurrentFilter(),
                          "Do you wish to send an email notification for all sub-folders as well?",
                          ids)) {
    return;
  }
  // Started by hand, so the user is told when nothing is shared, and unflagged documents take part
  // as well.
  static_cast<void>(SendEmailNotification(ids, true, false, false));
}

// Walks the documents in order, adding new recipients and clearing on_every_share_list once a
// shared document lacks one. With the lists {u, a, b} and {u, a} and u as the current user, a ends
// with the mark and b without it. After kVanished or kFailed, params may be partly filled, so use
// it only on kReady.
DocEmailNotification::Built DocEmailNotification::BuildParams(const std::vector<uint64_t>& ids,
                                                              bool only_flagged,
                                                              EMAIL_NOTIFICATION_PARAMS& params) {
  params.kind = EMAIL_NOTIFICATION_PARAMS::kDocuments;
  const std::string me = central_.GetUserName();
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    // A single unreadable document ends the build for the whole selection.
    if (!docs_.GetObjectInfo(
            info, id, vaulder_object_info::kHeader | vaulder_object_info::kShareList, false)) {
      return Built::kVanished;
    }
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    if (header == nullptr) continue;
    if (only_flagged && !header->AutomaticEmailNotification) continue;
    const auto members = Members(info);
    // Skipped before the marks are touched: an unshared document must not clear
    // on_every_share_list for recipients of the shared ones.
    if (members.size() <= 1) continue;
    // Must be read before the name is added below. It is true for the first document that counts;
    // a member first met later was missing from an earlier one and so starts without the mark.
    const bool first = params.names.empty();
    params.names.push_back(header->GetLeadingString());
    params.folders.push_back(vaulder_gui::ShownFolderPath(header->GetPathFolders()));
    // Checks the recipients gathered so far, before this document's own members join them. Being
    // absent and being removed both clear the mark, and nothing sets it again.
    for (auto& recipient : params.recipients) {
      const auto found = std::find_if(members.begin(), members.end(), [&](const auto& member) {
        return member.first == recipient.user_name;
      });
      if (found == members.end() || found->second) recipient.on_every_share_list = false;
    }
    for (const auto& member : members) {
      const std::string& name = member.first;
      if (member.second || name == me) continue;
      // A member of several share lists is added once, at the place where they were first met.
      const bool known = std::any_of(
          params.recipients.begin(), params.recipients.end(),
          [&](const EMAIL_NOTIFICATION_PARAMS::RECIP& r) { return r.user_name == name; });
      if (known) continue;
      EMAIL_NOTIFICATION_PARAMS::RECIP recipient;
      recipient.user_name = name;
      // One member who cannot be read stops the build, and SendEmailNotification then returns 0
      // without a message.
      if (!LookUpUser(name, recipient.full_name, recipient.email_address)) return Built::kFailed;
      recipient.on_every_share_list = first;
      params.recipients.push_back(recipient);
    }
  }
  // Names can be filled while recipients are empty, for example when the only other member is
  // being removed, so both are tested.
  return !params.names.empty() && !params.recipients.empty() ? Built::kReady : Built::kNoneShared;
}

// Opens the wizard for kReady alone. A vanished document is reported whatever the arguments, the
// none-shared case on request, and each of these paths returns 0.
int DocEmailNotification::SendEmailNotification(const std::vector<uint64_t>& ids,
                                                bool report_none_shared, bool automatic,
                                                bool only_flagged) {
  vaulder_gui::WaitCursor wait;
  EMAIL_NOTIFICATION_PARAMS params;
  params.automatic = automatic;
  const Built built = BuildParams(ids, only_flagged, params);
  if (built == Built::kReady) return host_.RunEmailNotificationWizard(params);
  if (built == Built::kVanished) {
    Ask(parent_, "One of the selected documents no longer exists.", QMessageBox::Warning,
        QMessageBox::Ok);
  } else if (built == Built::kNoneShared && report_none_shared) {
    Ask(parent_, "None of the selected documents are shared with other users.",
        QMessageBox::Information, QMessageBox::Ok);
  }
  return 0;
}

void DocEmailNotification::OnAutomatic(bool on) {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  const std::string question = std::string("Do you wish to turn ") + (on ? "on" : "off") +
                               " automatic email notification for documents in all sub-folders "
                               "as well?";
  if (!GetTargetDocuments(parent_, filters_, list_, docs_.GetCurrentFilter(), question, ids)) {
    return;
  }
  // Null flags mark the first round: no locks have been taken by the command yet.
  static_cast<void>(AutomaticEmailNotification(ids, on, nullptr));
}

// Runs either round, depending on given_flags. With ids {1, 2, 3} and only 1 locked locally, the
// first call queues a lock for {2, 3} and a follow-up with flags {true, false, false}. If the user
// already holds all the locks, the first call goes straight to the question and no second round is
// needed.
bool DocEmailNotification::AutomaticEmailNotification(const std::vector<uint64_t>& given, bool on,
                                                      const std::vector<bool>* given_flags) {
  if (actions_.IsFrameBusy()) return false;
  if (!IsReadySession()) {
    Ask(parent_, "This action requires you to be online.", QMessageBox::Information,
        QMessageBox::Ok);
    return false;
  }
  std::vector<uint64_t> ids = given;
  std::vector<bool> was_locked;
  if (given_flags != nullptr) {
    // The flags are matched to the ids by index; a different length would tie a lock to the wrong
    // document, so it is fatal.
    if (given_flags->size() != ids.size()) {
      VAULDER_FATAL("CDocInterface::AutomaticEmailNotification");
    }
    was_locked = *given_flags;
  }
  // Runs in both rounds, as a document's state may have changed while the locks were being taken.
  // It shrinks the local copies, not the caller's vectors.
  if (!SelectChangeable(ids, was_locked, on)) return false;

  // The locks: documents not locked here are locked first, and the follow-up comes back here.
  std::vector<uint64_t> to_lock;
  for (size_t i = 0; i < ids.size(); ++i) {
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, ids[i], vaulder_object_info::kLock, false)) return false;
    // In the first round was_locked is still empty and is filled here in step with ids. In the
    // second round the flags passed in must stay: the new locks now read as local and would look
    // like the user's earlier ones.
    if (given_flags == nullptr) was_locked.push_back(info.get_is_locked_locally());
    if (!info.get_is_locked_locally()) to_lock.push_back(ids[i]);
  }
  if (!to_lock.empty()) {
    const int32_t group = actions_.NewActionGroupId();
    auto lock = std::make_unique<Action>();
    lock->InitLockObjects(group, kDocumentObjectType, to_lock);
    lock->progress_text =
        "Locking " + std::to_string(to_lock.size()) + " document" + Plural(to_lock.size()) + "...";
    lock->completion_text = "Documents locked";
    lock->continue_after_lock = true;
    auto follow = std::make_unique<Action>();
    follow->type = on ? kActionEmailNotificationOn : kActionEmailNotificationOff;
    follow->group_id = group;
    follow->object_type = kDocumentObjectType;
    // The follow-up gets the full list, not just to_lock, so documents the user had already locked
    // are changed too.
    follow->object_ids = ids;
    follow->lock_before = was_locked;
    // The lock goes in ahead of the follow-up, which expects to find the locks held.
    static_cast<void>(actions_.EnqueueAction(std::move(lock), true));
    static_cast<void>(actions_.EnqueueAction(std::move(follow), true));
    actions_.PostPumpActions();
    return true;
  }

  const char* on_off = on ? "on" : "off";
  const std::string question = std::string("Do you wish to turn automatic email notification ") +
                               on_off + " for the " + std::to_string(ids.size()) + " document" +
                               Plural(ids.size()) + " selected?";
  const bool yes = Ask(parent_, question, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  // The session may end while the question is open, so it is tested again before the state object
  // is used.
  if (!docs_.IsSessionUsable()) return false;
  CDocState& state = docs_.GetStateObject();
  if (!yes) {
    // No in the first round: the command took no locks, so there is nothing to give back.
    if (given_flags == nullptr) return false;
    std::vector<uint64_t> release;
    for (size_t i = 0; i < ids.size(); ++i) {
      // Locks from before the command stay, and so do those of documents with a pending upload.
      // With flags {true, false, false} and an upload for the third, only the second is released.
      if (!was_locked[i] && !state.HasUpload(ids[i])) release.push_back(ids[i]);
    }
    if (release.empty()) return false;
    auto unlock = std::make_unique<Action>();
    unlock->InitUnlockObjects(actions_.NewActionGroupId(), kDocumentObjectType, release);
    unlock->progress_text = "Unlocking " + std::to_string(release.size()) + " document" +
                            Plural(release.size()) + "...";
    unlock->completion_text = "Documents unlocked";
    static_cast<void>(actions_.EnqueueAction(std::move(unlock), true));
    actions_.PostPumpActions();
    // True although the user said No, because the result tells whether actions were queued.
    return true;
  }

  // Without given flags the locks were all the user's own before the command, so the change must
  // not release them.
  return QueueNotificationChange(ids, was_locked, on, given_flags == nullptr);
}

// The documents whose setting can change (last to first checked), the others told about;
// false when none can or the user stopped.
bool DocEmailNotification::SelectChangeable(std::vector<uint64_t>& ids,
                                            std::vector<bool>& was_locked, bool on) {
  const char* on_off = on ? "on" : "off";
  // Taken before anything is erased, so the wording follows the number of documents chosen: one
  // dropped out of three still reads "they are".
  const bool one = ids.size() == 1;
  bool already = false;
  bool locked = false;
  bool permissions = false;
  size_t dropped = 0;
  // Going backwards, an erase at i does not shift the indices still to be visited. The test before
  // the decrement ends the loop at zero without wrapping the unsigned index.
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    vaulder_object_info info;
    bool may = false;
    bool keep = false;
    // A document that fails either read is dropped too, but it adds no reason and does not count
    // in dropped.
    if (docs_.GetObjectInfo(info, id, vaulder_object_info::kHeader | vaulder_object_info::kLock,
                            false) &&
        objects_.current_user_has_share_bit_8(id, may)) {
      const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
      // A missing header reads as off. Turning off then reports it as already off; turning on
      // keeps it here, and QueueNotificationChange skips it.
      const bool flag = header != nullptr && header->AutomaticEmailNotification;
      // Each document counts under one reason: a remote lock comes first, then an already matching
      // flag if the user has the permission, otherwise the missing permission.
      if (info.get_is_locked_remotely()) {
        locked = true;
        ++dropped;
      } else if (may && flag == on) {
        already = true;
        ++dropped;
      } else if (!may) {
        permissions = true;
        ++dropped;
      } else {
        keep = true;
      }
    }
    if (!keep) {
      ids.erase(ids.begin() + static_cast<long>(i));
      // Empty in the first round, where the flags are collected after this selection; in the
      // second it must shrink with ids.
      if (!was_locked.empty()) was_locked.erase(was_locked.begin() + static_cast<long>(i));
    }
  }
  if (already || locked || permissions) {
    std::string reasons;
    if (already) {
      reasons += std::string("  - ") + (one ? "it already has" : "they already have") +
                 " automatic email notification turned " + on_off + "\n";
    }
    if (locked) {
      reasons += std::string("  - ") + (one ? "it is" : "they are") +
                 " locked by other users (or locked by you non-locally)\n";
    }
    if (permissions) {
      reasons += std::string("  - you do not have sufficient permissions for ") +
                 (one ? "it" : "them") + "\n";
    }
    // With some documents left the user may go on without the others; with none left there is only
    // the explanation.
    if (!ids.empty()) {
      const std::string text = "You cannot change automatic email notification state of " +
                               std::to_string(dropped) + " of these documents because:\n" +
                               reasons + "\nDo you wish to continue without these documents?";
      if (Ask(parent_, text, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel) !=
          QMessageBox::Ok) {
        return false;
      }
      if (!docs_.IsSessionUsable()) return false;
    } else {
      Ask(parent_,
          std::string("You cannot turn ") + on_off + " automatic email notification for " +
              (one ? "this document" : "any of these documents") + " because:\n" + reasons,
          QMessageBox::Warning, QMessageBox::Ok);
      return false;
    }
  }
  // Can be empty here without any message, when the dropped documents were all unreadable and so
  // gave no reason.
  return !ids.empty();
}

// The new setting in each document's header, one request; `keep_locks` when the command took
// no locks of its own.
bool DocEmailNotification::QueueNotificationChange(const std::vector<uint64_t>& ids,
                                                   const std::vector<bool>& was_locked, bool on,
                                                   bool keep_locks) {
  CDocState& state = docs_.GetStateObject();
  std::vector<uint64_t> changed;
  std::vector<int64_t> timestamps;
  std::vector<vaulder_client_modify_object_metadata_parameters> parameters;
  // Skipped documents add nothing to changed, timestamps or parameters, which therefore stay in
  // step with one another, while i still indexes was_locked.
  for (size_t i = 0; i < ids.size(); ++i) {
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(
            info, ids[i], vaulder_object_info::kHeader | vaulder_object_info::kMetadata, false)) {
      continue;
    }
    auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
    if (header == nullptr) continue;
    header->AutomaticEmailNotification = on;
    vaulder_client_modify_object_metadata_parameters entry;
    entry.object_id = ids[i];
    std::vector<std::string> key;
    // Built while info still owns the header, which is moved into the request a few lines below.
    VaulderDocument::BuildUniqueID(header->GetLeadingString(), header->GetPathFolders(), key);
    // A failure here abandons the whole request before anything is queued.
    if (!objects_.make_object_unique_id(key, entry.unique_id)) return false;
    // With flags {true, false, false}, an upload for the third document and keep_locks false, the
    // result is true, false, true: only the second lock goes with the change.
    entry.keep_lock = keep_locks || was_locked[i] || state.HasUpload(ids[i]);
    entry.header = std::move(info.get_header_object());
    entry.metadata = std::move(info.get_metadata_object());
    changed.push_back(ids[i]);
    timestamps.push_back(static_cast<int64_t>(info.get_timestamp()));
    parameters.push_back(std::move(entry));
  }
  if (changed.empty()) return false;
  auto modify = std::make_unique<Action>();
  modify->InitModifyMetadata(actions_.NewActionGroupId(), kDocumentObjectType, changed, timestamps,
                             std::move(parameters));
  modify->progress_text = "Updating properties for " + std::to_string(changed.size()) +
                          " document" + Plural(changed.size()) + "...";
  modify->completion_text = "Properties update complete";
  static_cast<void>(actions_.EnqueueAction(std::move(modify), true));
  actions_.PostPumpActions();
  return true;
}

}  // namespace vaulder_app
