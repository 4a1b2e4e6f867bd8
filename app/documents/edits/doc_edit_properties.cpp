// The properties pages of one document under its lock (basic information, tasks, notes), their
// result as one modify-metadata request, and the audit page.
#include <QMessageBox>
#include <QString>
#include <memory>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/core/object_info_parts.h"
#include "app/documents/doc_action_group.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_command_host.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/edits/doc_edit_lock.h"
#include "app/documents/edits/doc_edit_pages.h"
#include "app/documents/edits/doc_edit_workflow.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/user_info.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

// Must stay the exact inverse of ConvertActionTypeToPropertiesMode: a queued edit carries only its
// action type, and the page to open is recovered from that when the action comes back.
int32_t DocEditWorkflow::ConvertPropertiesModeToActionType(int32_t mode) {
  switch (mode) {
    case PropertiesPageParams::kBasicInformation:
      return kActionDocumentProperties;
    case PropertiesPageParams::kTasks:
      return kActionDocumentTasks;
    case PropertiesPageParams::kNotes:
      return kActionDocumentNotes;
    default:
      VAULDER_FATAL("CDocInterface::ConvertPropertiesModeToActionType");
  }
}

int32_t DocEditWorkflow::ConvertActionTypeToPropertiesMode(int32_t type) {
  switch (type) {
    case kActionDocumentProperties:
      return PropertiesPageParams::kBasicInformation;
    case kActionDocumentTasks:
      return PropertiesPageParams::kTasks;
    case kActionDocumentNotes:
      return PropertiesPageParams::kNotes;
    default:
      VAULDER_FATAL("CDocInterface::ConvertActionTypeToPropertiesMode");
  }
}

// Exact words are matched first; any other word is logged and then reduced to the highest level
// whose bits it contains in full.
int32_t DocEditWorkflow::AccessLevel(uint32_t permissions) {
  if (permissions == vaulder_object_share_list::kReader) return PropertiesPageParams::kReader;
  if (permissions == vaulder_object_share_list::kAuthor) return PropertiesPageParams::kAuthor;
  if (permissions == vaulder_object_share_list::kManager) return PropertiesPageParams::kManager;
  // Another member's share list can hold any word: the largest level it holds, as the list
  // shows it.
  vaulder::WriteLogLine(
      "CDocInterface::EditDocumentProperties: info.get_share_list().get_share returned illegal "
      "permission value " +
      std::to_string(permissions));
  const uint32_t manager = vaulder_object_share_list::kManager;
  const uint32_t author = vaulder_object_share_list::kAuthor;
  // Tested from the highest level down, so a word holding both sets of bits yields Manager. A word
  // that completes neither falls to Reader.
  if ((permissions & manager) == manager) return PropertiesPageParams::kManager;
  if ((permissions & author) == author) return PropertiesPageParams::kAuthor;
  return PropertiesPageParams::kReader;
}

// Settles what stands in the way of a name or path change before the common edit path starts. A
// document being edited only brings a notice, while one on disk for viewing must be cleared or is
// shown read-only.
void DocEditWorkflow::OnProperties(const std::string& start_text) {
  const uint64_t id = SelectedRow();
  if (id == 0) return;
  bool read_only = false;
  if (docs_.IsBeingEdited(id)) {
    Inform(
        "This document is currently being edited, and so you will not be able to change the "
        "name or path at this time.");
    if (!IsSessionOnlineOrOffline(central_)) return;
  } else if (docs_.IsOnDiskForViewing(id)) {
    const auto answer = vaulder_gui::MessageBoxes().Show(
        parent_, QStringLiteral("Vaulder"),
        QStringLiteral("This document is currently on disk for viewing.\nIt must be removed from "
                       "disk before the name or path can be changed.\nIf it is not removed, you "
                       "will only be able to view the properties in read-only mode.\n\nDo you "
                       "wish to remove this document from disk?"),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The connection is checked again after the box closes, because the session can change while
    // the user is deciding.
    if (!IsSessionOnlineOrOffline(central_) || answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes) {
      // If the copy cannot be cleared, the command ends here instead of falling back to read-only.
      if (!clear_work_files_({id})) return;
    } else {
      read_only = true;
    }
  }
  static_cast<void>(EditDocumentProperties(id, PropertiesPageParams::kBasicInformation, start_text,
                                           read_only, nullptr));
}

void DocEditWorkflow::OnNotes() {
  const uint64_t id = SelectedRow();
  if (id != 0) {
    static_cast<void>(EditDocumentProperties(id, PropertiesPageParams::kNotes, "", false, nullptr));
  }
}

void DocEditWorkflow::OnTasks() {
  const uint64_t id = SelectedRow();
  if (id != 0) {
    static_cast<void>(EditDocumentProperties(id, PropertiesPageParams::kTasks, "", false, nullptr));
  }
}

// Runs twice for an edit that needs a lock. The first pass has no lock-before flag, finds the
// document not locked here, queues the lock and a follow-up action, and returns true with no page
// shown. The second pass, called with the flag from that action, finds the lock held here and
// opens the page. A document already locked here, or a read-only view, reaches the page in one
// pass.
bool DocEditWorkflow::EditDocumentProperties(uint64_t id, int32_t mode,
                                             const std::string& start_text, bool read_only,
                                             const bool* locked_before) {
  if (host_.IsLockedOut() || id == 0) return false;
  const int32_t action_type = ConvertPropertiesModeToActionType(mode);
  const DocConnectionState state = central_.GetConnectionState();
  if (state == kDocOnline && !central_.IsClosing()) {
    if (!read_only) {
      bool may_lock = false;
      vaulder_object_info lock;
      if (!objects_.current_user_may_lock_object(id, may_lock) ||
          !docs_.GetObjectInfo(lock, id, kPartsLock, false)) {
        return false;
      }
      // A lock held here does not stand in the way. Locked but not locally gives !(true && !false)
      // = false, so the document is not lockable; locked locally gives !(true && !true) = true,
      // leaving may_lock to decide.
      const bool lockable = may_lock && !(lock.get_is_locked() && !lock.get_is_locked_locally());
      bool right = false;
      // Basic information needs a different right from tasks and notes, so an Author can be
      // refused the first and still edit the other two.
      const bool read = mode == PropertiesPageParams::kBasicInformation
                            ? objects_.current_user_has_share_bit_8(id, right)
                            : objects_.current_user_has_share_bits_16_32(id, right);
      if (!read) return false;
      const char* question = nullptr;
      // A missing right is reported ahead of a lock, so a user who lacks it sees that message even
      // when the document is also locked elsewhere.
      if (!right) {
        question =
            "You do not have sufficient permissions for this operation on the selected "
            "document.\n\nDo you wish to view it in read-only mode?";
      } else if (!lockable) {
        question =
            "The selected document is currently locked by another user, and so cannot "
            "be edited at this time.\n\nDo you wish to view it in read-only mode?";
      }
      if (question != nullptr) {
        if (!Ask(question) || !IsSessionOnlineOrOffline(central_)) return false;
        // Accepting the offer skips the locking branch and falls through to the page, so no lock
        // is taken for a view.
        read_only = true;
      } else if (!lock.get_is_locked_locally()) {
        auto edit = std::make_unique<Action>();
        edit->type = action_type;
        edit->object_type = kDocumentObjectType;
        edit->object_ids = {id};
        edit->read_only = false;
        // This branch is reached only when the document is not locked here, hence false. The value
        // comes back as the lock-before flag and lets the second pass release the lock.
        edit->lock_before = {false};
        edit->start_text = start_text;
        return QueueLockThenEdit(actions_, {id}, "Locking document...", "Document locked",
                                 std::move(edit));
      }
    }
    // A read-only page gets no flag, which KeepsLock treats as keep, so closing it never unlocks
    // anything.
    return ShowPropertiesPage(id, mode, start_text, read_only, read_only ? nullptr : locked_before);
  }
  if (state == kDocOffline) {
    // Someone who already accepted read-only viewing is not asked again; offline the page is
    // read-only either way.
    if (!read_only) {
      const bool yes = Ask(
          "You are currently in offline mode and so cannot edit the properties.\n\nIf you choose "
          "to continue, the properties will be read-only.\n\nDo you wish to continue?\n");
      if (!yes || !IsSessionOnlineOrOffline(central_)) return false;
    }
    return ShowPropertiesPage(id, mode, start_text, true, nullptr);
  }
  return false;
}

// Loads the record, runs the page over it, then queues the outcome: after OK, one modify request
// that also settles the lock; otherwise an unlock if this edit took the lock, plus read marks for
// notes and tasks.
bool DocEditWorkflow::ShowPropertiesPage(uint64_t id, int32_t mode, const std::string& start_text,
                                         bool read_only, const bool* locked_before) {
  vaulder_object_info info;
  std::unique_ptr<vaulder_user_info> users;
  PropertiesPageParams params;
  {
    // Scoped to the loading, so the wait cursor is gone before the modal page opens.
    vaulder_gui::WaitCursor wait;
    const uint32_t parts =
        mode == PropertiesPageParams::kBasicInformation ? kPartsBasicInformation : kPartsNotesTasks;
    if (!docs_.GetObjectInfo(info, id, parts, false)) return false;
    if (!users_.get_user_info(users) || users == nullptr) return false;
    params.docs = &docs_;
    params.mode = mode;
    params.info = &info;
    params.users = users.get();
    params.access_level = AccessLevel(info.get_current_user_permissions());
    params.read_only = read_only;
    params.start_text = start_text;
    params.folders = filters_.GetFolderPaths();
  }
  const int result = pages_.RunPropertiesPage(params);
  users.reset();
  // A page closed by the end of the session queues nothing, neither a change nor an unlock.
  if (result == kPageKilled) return false;
  // Worked out after the page closes, because the document may have been opened for editing
  // meanwhile. A flag of false with the document now being edited still keeps the lock.
  const bool keep = KeepsLock(locked_before, docs_.IsBeingEdited(id));

  if (result == kPageOk) {
    // A read-only page must not return OK, since there is no lock to save under.
    if (read_only) VAULDER_FATAL("CDocInterface::EditDocumentProperties");
    auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
    if (header == nullptr) return false;
    std::vector<std::string> key;
    // The id is built from the header as the page left it, so a changed name or path goes into the
    // request.
    VaulderDocument::BuildUniqueID(header->GetLeadingString(), header->GetPathFolders(), key);
    vaulder_client_modify_object_metadata_parameters change;
    if (key.empty() || !objects_.make_object_unique_id(key, change.unique_id)) {
      vaulder::WriteLogLine("CDocInterface::EditDocumentProperties: no unique id");
      return false;
    }
    if (mode != PropertiesPageParams::kBasicInformation) {
      auto* private_data =
          dynamic_cast<VaulderDocumentPrivateData*>(info.get_private_data_object().get());
      const std::string user = central_.GetUserName();
      bool marked = false;
      // Saving notes or tasks also marks them seen for this user, but only when something was
      // unseen.
      if (private_data != nullptr && mode == PropertiesPageParams::kNotes &&
          header->HasUnseenNotes(*private_data, user)) {
        header->MarkNotesSeen(*private_data);
        marked = true;
      }
      if (private_data != nullptr && mode == PropertiesPageParams::kTasks &&
          header->HasUnseenTasks(*private_data, user)) {
        header->MarkTasksSeen(*private_data);
        marked = true;
      }
      // Private data goes along only if it was marked; otherwise the request leaves it unset.
      if (marked) change.private_data = std::move(info.get_private_data_object());
    }
    change.object_id = id;
    change.keep_lock = keep;
    // Ownership passes to the request here, so everything that reads the header through the raw
    // pointer must come before this.
    change.header = std::move(info.get_header_object());
    change.metadata = std::move(info.get_metadata_object());
    std::vector<vaulder_client_modify_object_metadata_parameters> changes;
    changes.push_back(std::move(change));
    auto modify = std::make_unique<Action>();
    // With keep_lock false the request itself releases the lock, so no separate unlock is queued
    // after OK.
    modify->InitModifyMetadata(0, kDocumentObjectType, {id},
                               {static_cast<int64_t>(info.get_timestamp())}, std::move(changes));
    modify->progress_text = "Updating document...";
    modify->completion_text = "Document update complete";
    if (!actions_.EnqueueAction(std::move(modify), true)) return false;
    actions_.PostPumpActions();
    return true;
  }

  // Anything but OK ends here. The unlock and the read marks share this group, and Finish is told
  // whether at least one was queued.
  DocActionGroup group(actions_, 0);
  bool queued = false;
  if (!keep && !read_only) {
    queued = actions_.EnqueueAction(
        UnlockAction(group.id(), {id}, "Unlocking document...", "Document unlocked"), true);
  }
  // Closing the notes or tasks page without OK still counts as having read them. After OK this is
  // not needed, as the modify request carries the marks.
  if (read_marks_ != nullptr && mode != PropertiesPageParams::kBasicInformation &&
      docs_.IsSessionReady(true)) {
    const int32_t selector = mode == PropertiesPageParams::kNotes ? kReadNotes : kReadTasks;
    // MarkAsRead stands on the left of the || so that it runs even when the unlock was already
    // queued; swapped, it would be skipped.
    queued = read_marks_->MarkAsRead(parent_, {id}, selector, group.id()) || queued;
  }
  return group.Finish(queued);
}

// Takes no lock and queues nothing, as the page only shows the record.
void DocEditWorkflow::OnAudit(uint64_t id) {
  if (host_.IsLockedOut() || id == 0) return;
  vaulder_object_info info;
  std::unique_ptr<vaulder_user_info> users;
  {
    vaulder_gui::WaitCursor wait;
    if (!docs_.GetObjectInfo(info, id, kPartsAudit, false)) {
      Inform("Document no longer exists");
      return;
    }
    if (!users_.get_user_info(users) || users == nullptr) return;
  }
  AuditPageParams params;
  params.info = &info;
  // Both pointers refer to locals of this method, which outlive the modal page.
  params.users = users.get();
  static_cast<void>(pages_.RunAuditPage(params));
}

}  // namespace vaulder_app
