// The versions page under the lock: the descriptions and read-receipt requests of versions,
// and the roll-back to an earlier version.
#include <QMessageBox>
#include <QString>
#include <memory>
#include <utility>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/core/object_info_parts.h"
#include "app/documents/doc_action_group.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_command_host.h"
#include "app/documents/doc_interface.h"
#include "app/documents/edits/doc_edit_lock.h"
#include "app/documents/edits/doc_edit_pages.h"
#include "app/documents/edits/doc_edit_workflow.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

DocEditWorkflow::DocEditWorkflow(CDocInterface& docs, DocumentsCentral& central,
                                 DocumentFilters& filters, DocumentList& list,
                                 DocumentActions& actions, ObjectsPort& objects,
                                 UsersKeysPort& users, DocCommandHost& host, DocEditPages& pages,
                                 DocPrivateData* read_marks, ClearWorkFiles clear_work_files,
                                 QWidget* parent)
    : docs_(docs),
      central_(central),
      filters_(filters),
      list_(list),
      actions_(actions),
      objects_(objects),
      users_(users),
      host_(host),
      pages_(pages),
      read_marks_(read_marks),
      clear_work_files_(std::move(clear_work_files)),
      parent_(parent) {
  // The member is tested, not the parameter, which the initialiser above has moved from. An empty
  // function stops the program here, at construction, instead of throwing later when a read-only
  // copy has to be removed.
  if (!clear_work_files_) VAULDER_FATAL("DocEditWorkflow::DocEditWorkflow");
}

bool DocEditWorkflow::Ask(const std::string& text) {
  return vaulder_gui::MessageBoxes().Show(parent_, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void DocEditWorkflow::Inform(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(parent_, QStringLiteral("Vaulder"), QString::fromStdString(text),
                                   QMessageBox::Information, QMessageBox::Ok);
}

// Takes the first selected row when several are selected. Zero stands for an empty selection, so
// callers test for it before using the result as an id.
uint64_t DocEditWorkflow::SelectedRow() {
  const std::vector<int64_t> rows = list_.GetSelectedIds();
  return rows.empty() ? 0 : static_cast<uint64_t>(rows.front());
}

bool DocEditWorkflow::OnVersions() {
  const uint64_t id = SelectedRow();
  if (id == 0) return false;
  return EditDocumentVersions(id, false, nullptr);
}

// An edit runs in two passes. Without a local lock it queues the lock and the versions action and
// returns; called again once the lock is held, it finds the document locked locally and opens the
// page. A missing right or a foreign lock can be turned into a read-only view by the user's Yes.
bool DocEditWorkflow::EditDocumentVersions(uint64_t id, bool read_only, const bool* locked_before) {
  if (host_.IsLockedOut() || id == 0) return false;
  const DocConnectionState state = central_.GetConnectionState();
  // An online session that is closing matches neither branch and falls through to the final false.
  if (state == kDocOnline && !central_.IsClosing()) {
    if (!read_only) {
      bool may_lock = false;
      vaulder_object_info info;
      if (!objects_.current_user_may_lock_object(id, may_lock) ||
          !docs_.GetObjectInfo(info, id, kPartsDefaultCommand, false)) {
        return false;
      }
      const char* refusal = nullptr;
      // A missing right is named before a foreign lock, so one question is asked even when both
      // apply. A local lock is no obstacle: it is the state in which the second pass arrives.
      if (!may_lock) {
        refusal = "You cannot lock this document because you do not have sufficient permissions.";
      } else if (info.get_is_locked() && !info.get_is_locked_locally()) {
        refusal = info.get_lock_username() == central_.GetUserName()
                      ? "You cannot lock this document because you have it locked non-locally."
                      : "You cannot lock this document because it is locked by another user.";
      }
      if (refusal != nullptr) {
        const bool yes =
            Ask(std::string(refusal) + "\n\nDo you wish to view the versions in read-only mode?");
        // The connection can drop while the question is open, so a Yes counts only after the
        // session has been checked again.
        if (!yes || !IsSessionOnlineOrOffline(central_)) return false;
        read_only = true;
      }
    }
    bool may_edit = false;
    bool may_roll_back = false;
    if (!objects_.current_user_has_share_bits_64_128_256(id, may_edit) ||
        !objects_.current_user_has_share_bit_512(id, may_roll_back)) {
      return false;
    }
    // A user who already accepted read-only mode above is not asked a second time.
    if (!may_edit && !read_only) {
      const bool yes =
          Ask("You do not have sufficient permissions to edit the versions of this document.\n\nDo "
              "you wish to continue in read-only mode?");
      if (!yes || !IsSessionOnlineOrOffline(central_)) return false;
      read_only = true;
    }
    vaulder_object_info lock;
    // The lock is read afresh, because a question may have stayed open for a while and the earlier
    // record may no longer be true.
    if (!docs_.GetObjectInfo(lock, id, kPartsLock, false)) return false;
    if (read_only || lock.get_is_locked_locally()) {
      return ShowVersionsPage(id, read_only, read_only ? nullptr : locked_before);
    }
    auto edit = std::make_unique<Action>();
    edit->type = kActionDocumentVersions;
    edit->object_type = kDocumentObjectType;
    edit->object_ids = {id};
    edit->read_only = false;
    // One flag for the one id: false records that the document was not locked before, so the
    // second pass knows the lock is its own to release.
    edit->lock_before = {false};
    return QueueLockThenEdit(actions_, {id}, "Locking document...", "Document locked",
                             std::move(edit));
  }
  if (state == kDocOffline) {
    if (!read_only) {
      const bool yes =
          Ask("You are currently in offline mode and so cannot edit the versions.\n\nIf you choose "
              "to continue, the versions will be read-only.\n\nDo you wish to continue?\n");
      if (!yes || !IsSessionOnlineOrOffline(central_)) return false;
    }
    return ShowVersionsPage(id, true, nullptr);
  }
  return false;
}

// The page works directly on `info` and `params`, and both are read again after it closes, so they
// must outlive the call to the page.
bool DocEditWorkflow::ShowVersionsPage(uint64_t id, bool read_only, const bool* locked_before) {
  vaulder_object_info info;
  VersionsPageParams params;
  {
    vaulder_gui::WaitCursor wait;
    if (!docs_.GetObjectInfo(info, id, kPartsVersionsPage, false)) return false;
    bool may_roll_back = false;
    // A failed query counts as no roll-back right; the page still opens.
    if (!objects_.current_user_has_share_bit_512(id, may_roll_back)) may_roll_back = false;
    params.docs = &docs_;
    params.object_id = id;
    params.info = &info;
    params.read_only = read_only;
    params.may_roll_back = may_roll_back && !read_only;
  }
  const int result = pages_.RunVersionsPage(params);
  // A killed page leaves at once: no request is queued and the lock stays as it is.
  if (result == kPageKilled) return false;
  // A page shown read-only, or for a lock held before, keeps every lock as it was.
  const bool keep = read_only || KeepsLock(locked_before, docs_.IsBeingEdited(id));
  const uint32_t target = params.roll_back_to;
  std::vector<uint32_t> kept;
  // Changes above the roll-back target are dropped. With changes {2, 5} and target 3 just 2 is
  // kept; target 0 means no roll-back and keeps both.
  for (const uint32_t version : params.changed_versions) {
    if (target == 0 || version <= target) kept.push_back(version);
  }
  // OK without anything to send is handled like Cancel. No request would then carry the release of
  // the lock, so a lock taken for this edit needs its own unlock.
  if (result != kPageOk || (kept.empty() && target == 0)) {
    if (keep) return false;
    DocActionGroup group(actions_, 0);
    return group.Finish(actions_.EnqueueAction(
        UnlockAction(group.id(), {id}, "Unlocking document...", "Document unlocked"), true));
  }
  if (read_only) VAULDER_FATAL("CDocInterface::EditDocumentVersions");
  DocActionGroup group(actions_, 0);
  bool queued = false;
  if (!kept.empty()) {
    SerializedObjectList metadata;
    for (const uint32_t version : kept) {
      int32_t index = -1;
      if (!CDocInterface::FindVersionIndex(info, version, index)) {
        VAULDER_FATAL("CDocInterface::EditDocumentVersions");
      }
      // The metadata is moved out of `info`, so the version entries used here hold none
      // afterwards.
      metadata.push_back(std::move(info.get_versions().GetAt(index)->metadata_object));
    }
    auto modify = std::make_unique<Action>();
    // The lock goes with the last request of the group: the roll-back when one follows.
    modify->InitModifyVersionMetadata(group.id(), kDocumentObjectType, id,
                                      static_cast<int64_t>(info.get_timestamp()),
                                      keep || target != 0, kept, std::move(metadata), nullptr);
    modify->progress_text = "Updating version metadata...";
    modify->completion_text = "Version metadata update complete";
    queued = actions_.EnqueueAction(std::move(modify), true);
    if (!queued) return false;
  }
  if (target != 0) {
    auto roll_back = std::make_unique<Action>();
    roll_back->InitRollBackVersion(group.id(), kDocumentObjectType, id, keep, target, nullptr);
    roll_back->progress_text = "Rolling back versions...";
    roll_back->completion_text = "Version rollback complete";
    if (!actions_.EnqueueAction(std::move(roll_back), true)) {
      // The metadata request queued before keeps the lock for the roll-back to release, so the
      // group is dropped rather than finished without it.
      group.Drop();
      return false;
    }
    queued = true;
  }
  return group.Finish(queued);
}

}  // namespace vaulder_app
