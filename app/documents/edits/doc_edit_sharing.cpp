// The share lists of one or several documents under their locks: the combined list edited on
// the sharing page, then one modify-share-list request per changed document (per folder run
// for a folder with its sub-folders).
#include <QMessageBox>
#include <QString>
#include <memory>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_group.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_command_host.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_targets.h"
#include "app/documents/edits/doc_edit_lock.h"
#include "app/documents/edits/doc_edit_pages.h"
#include "app/documents/edits/doc_edit_workflow.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

// Edits the share lists of a document selection or of a folder in two passes around the sharing
// page. The first pass gathers ids, sorts out permissions and foreign locks, and may fall back to
// read-only; if local locks are missing, it queues a lock request with the edit attached instead
// of opening the page. The second pass merges the lists into one, lets the page change it, then
// applies the result to each document's own list. Requests sent after the page share one action
// group, and a per-document record of earlier locks decides which locks are released at the end.
constexpr uint32_t kPartsHeaderShareList =
    vaulder_object_info::kHeader | vaulder_object_info::kShareList;

// Yields null when the object has no header or the header is not a document, so callers must test
// the result. The pointer is borrowed and is used only while the info object is alive.
const VaulderDocument* HeaderOf(vaulder_object_info& info) {
  return dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
}

// Puts a backslash between names but not at the ends: {"A", "B"} gives A\B, and an empty list
// gives an empty string.
std::string JoinedPath(const std::vector<std::string>& folders) {
  std::string out;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) out += '\\';
    out += folders[i];
  }
  return out;
}

using ShareListParameters = vaulder_client_modify_object_share_list_parameters;

}  // namespace

// Returns false, leaving the three flags untouched, when the object info cannot be fetched;
// callers then drop the document. A failed permission query counts as not editable. The two lock
// flags are never both true, because a lock held locally is excluded from locked_elsewhere.
bool DocEditWorkflow::ShareListFacts(uint64_t id, bool& editable, bool& locked_here,
                                     bool& locked_elsewhere) {
  vaulder_object_info info;
  if (!docs_.GetObjectInfo(info, id, kPartsLock, false)) return false;
  bool may = false;
  if (!objects_.current_user_may_modify_share_list(id, may)) may = false;
  locked_here = info.get_is_locked_locally();
  locked_elsewhere = info.get_is_locked() && !info.get_is_locked_locally();
  editable = may;
  return true;
}

// Turns the current selection into ids and a mode: 0 for one document, 1 for several, 2 for a
// folder alone, 3 for a folder with its sub-folders. Documents that cannot be edited are settled
// here with the user before the common edit path starts.
void DocEditWorkflow::OnSharing() {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  int32_t mode = 0;
  if (docs_.IsFolderTarget(true)) {
    const uint32_t folder = docs_.GetCurrentFilter();
    bool with_children = false;
    if (HasSubFolders(filters_, folder)) {
      const auto answer = vaulder_gui::MessageBoxes().Show(
          parent_, QStringLiteral("Vaulder"),
          QStringLiteral("Do you wish to edit the share lists of documents in all sub-folders as "
                         "well?"),
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // The session can end while a message box is open, so its state is checked again after each
      // question before anything else is used.
      if (!IsSessionOnlineOrOffline(central_) || answer == QMessageBox::Cancel) return;
      with_children = answer == QMessageBox::Yes;
    }
    mode = with_children ? 3 : 2;
    std::vector<int64_t> members;
    filters_.GetObjIDsInFilter(folder, members, with_children);
    ids.assign(members.begin(), members.end());
  } else {
    for (const int64_t id : list_.GetSelectedIds()) ids.push_back(static_cast<uint64_t>(id));
    mode = ids.size() == 1 ? 0 : 1;
  }
  if (ids.empty()) {
    Inform("There are no documents in the selected folder(s).");
    return;
  }
  std::vector<uint64_t> present;
  std::vector<uint64_t> editable_ids;
  for (const uint64_t id : ids) {
    bool editable = false;
    bool locked_here = false;
    bool locked_elsewhere = false;
    if (!ShareListFacts(id, editable, locked_here, locked_elsewhere)) continue;
    // Ids whose facts could not be read are in neither list, so they do not count as refused. With
    // five documents present and three editable, refused is 2 and the prompt appears; with none
    // editable, only read-only viewing is offered.
    present.push_back(id);
    if (editable && !locked_elsewhere) editable_ids.push_back(id);
  }
  if (present.empty()) return;
  const size_t refused = present.size() - editable_ids.size();
  bool read_only = false;
  if (refused == present.size()) {
    const bool yes = Ask(
        "You cannot change the share lists of any of the selected documents\nbecause either you "
        "do not have sufficient permissions or because they are\ncurrently locked by other "
        "users.\n\nDo you wish to proceed in read-only mode?");
    if (!yes || !IsSessionOnlineOrOffline(central_)) return;
    read_only = true;
  } else if (refused > 0) {
    SharingModePromptDialog prompt(parent_, static_cast<int>(refused));
    const int answer = host_.RunPrompt(prompt);
    if (!IsSessionOnlineOrOffline(central_)) return;
    if (answer == kPromptView) {
      read_only = true;
    } else if (answer == kPromptEdit) {
      // Editing goes on with the permitted documents only. The mode is not worked out again, so a
      // selection of three cut down to one still runs as mode 1.
      present = editable_ids;
    } else {
      return;
    }
  }
  static_cast<void>(EditDocumentShareList(present, mode, read_only, nullptr));
}

// Checks permissions and locks itself, whatever the caller found, since both can change between
// calls. given_lock_before runs parallel to given and tells which documents were already locked
// before an edit took locks; null means no such record exists.
bool DocEditWorkflow::EditDocumentShareList(const std::vector<uint64_t>& given, int32_t mode,
                                            bool read_only,
                                            const std::vector<bool>* given_lock_before) {
  if (host_.IsLockedOut() || given.empty()) return false;
  if (mode < 0 || mode > 3) VAULDER_FATAL("CDocInterface::EditDocumentShareList");
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  std::vector<bool> lock_before_kept;
  const DocConnectionState state = central_.GetConnectionState();
  if (state == kDocOnline && !central_.IsClosing()) {
    bool all_editable = true;
    bool all_locked_here = true;
    bool any_locked_elsewhere = false;
    std::vector<bool> locked_here_of;
    for (size_t i = 0; i < given.size(); ++i) {
      bool editable = false;
      bool locked_here = false;
      bool locked_elsewhere = false;
      if (!ShareListFacts(given[i], editable, locked_here, locked_elsewhere)) continue;
      ids.push_back(given[i]);
      if (given_lock_before != nullptr) {
        // The flag is copied only for documents that are kept, so lock_before_kept stays parallel
        // to ids when a document is skipped. An index past the end of the given record counts as
        // not locked before.
        lock_before_kept.push_back(i < given_lock_before->size() && (*given_lock_before)[i]);
      }
      locked_here_of.push_back(locked_here);
      all_editable = all_editable && editable;
      all_locked_here = all_locked_here && locked_here;
      any_locked_elsewhere = any_locked_elsewhere || locked_elsewhere;
    }
    if (ids.empty()) return false;
    // Permission is tested before locks, and once read_only is set the later tests are passed
    // over, so the user gets at most one of these questions and no lock is requested for mere
    // viewing.
    if (!read_only && !all_editable) {
      const bool yes = Ask(
          "You do not have sufficient permissions (Manager access) to change the share list of at "
          "least one of the selected documents.\n\nDo you wish to view the share list in "
          "read-only mode?");
      if (!yes || !IsSessionOnlineOrOffline(central_)) return false;
      read_only = true;
    }
    if (!read_only && any_locked_elsewhere) {
      const bool yes =
          Ask("At least one of the selected documents is currently locked by another user, and so "
              "cannot be edited at this time.\n\nDo you wish to view the share list in read-only "
              "mode?");
      if (!yes || !IsSessionOnlineOrOffline(central_)) return false;
      read_only = true;
    }
    if (!read_only && !all_locked_here) {
      std::vector<uint64_t> to_lock;
      for (size_t i = 0; i < ids.size(); ++i) {
        if (!locked_here_of[i]) to_lock.push_back(ids[i]);
      }
      // The page is not opened in this call. The action carries the ids, mode and lock record that
      // the edit needs once the locks are held.
      auto edit = std::make_unique<Action>();
      edit->type = kActionDocumentShareLists;
      edit->object_type = kDocumentObjectType;
      edit->object_ids = ids;
      edit->sharing_mode = mode;
      edit->read_only = false;
      // An existing record is passed on; otherwise the lock state from before this request is
      // stored. For ids 7 and 8 with only 7 locked here, to_lock is {8} and the record is {true,
      // false}, so 8 can later be told apart as locked for this edit.
      edit->lock_before = given_lock_before != nullptr ? lock_before_kept : locked_here_of;
      const size_t count = to_lock.size();
      return QueueLockThenEdit(actions_, to_lock,
                               "Locking " + DocumentCount(count) + " for sharelist editing...",
                               "Document" + PluralS(count) + " locked", std::move(edit));
    }
  } else if (state == kDocOffline) {
    if (!read_only) {
      const bool yes = Ask(
          "You are currently in offline mode and so cannot edit share list(s).\n\nIf you choose "
          "to continue, the share list(s) will be read-only.\n\nDo you wish to continue?\n");
      if (!yes || !IsSessionOnlineOrOffline(central_)) return false;
    }
    read_only = true;
    // Offline ids are taken as given, without the checks above. lock_before_kept stays empty,
    // which does not matter because a read-only page returns before the record is consulted.
    ids = given;
  } else if (state == kDocOnline) {
    return false;  // past the end-of-session store
  } else {
    VAULDER_FATAL("CDocInterface::EditDocumentShareList");
  }
  return ShowSharingPage(ids, mode, read_only,
                         given_lock_before != nullptr ? &lock_before_kept : nullptr);
}

// Queues one unlock request for the locks that LocksTakenForEdit attributes to this edit. Returns
// false when there are none, so callers combine the result with what they have queued already.
bool DocEditWorkflow::UnlockTaken(const std::vector<uint64_t>& ids,
                                  const std::vector<bool>* lock_before, int32_t group) {
  const std::vector<uint64_t> taken = LocksTakenForEdit(docs_, ids, lock_before);
  if (taken.empty()) return false;
  const size_t count = taken.size();
  return actions_.EnqueueAction(
      UnlockAction(group, taken, "Unlocking " + DocumentCount(count) + "...",
                   "Document" + PluralS(count) + " unlocked"),
      true);
}

// Runs the page on the combined list, then queues what follows from it. lock_before, when not
// null, must be parallel to ids, because the loop below looks it up by index.
bool DocEditWorkflow::ShowSharingPage(const std::vector<uint64_t>& ids, int32_t mode,
                                      bool read_only, const std::vector<bool>* lock_before) {
  vaulder_object_share_list combined;
  if (!objects_.get_common_share_list(ids, combined)) {
    Inform("One of the selected documents no longer exists.");
    return false;
  }
  // The page works on combined through a pointer, so a copy is needed to tell afterwards whether
  // the user changed anything.
  const vaulder_object_share_list before(combined);
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  if (!users_.get_user_info(users) || users == nullptr || !users_.get_share_groups(groups) ||
      groups == nullptr) {
    return false;
  }
  SharingPageParams params;
  params.docs = &docs_;
  params.mode = mode;
  params.read_only = read_only;
  params.object_ids = ids;
  // The page gets raw pointers to combined, users and groups; all three must outlive the call to
  // RunSharingPage.
  params.share_list = &combined;
  params.users = users.get();
  params.share_groups = groups.get();
  // Modes 0 and 2 concern a single folder, so the first document supplies the path. Mode 1 sets a
  // path only if the folders agree, and mode 3 sets none.
  if (mode == 0 || mode == 2) {
    vaulder_object_info first;
    if (!docs_.GetObjectInfo(first, ids.front(), vaulder_object_info::kHeader, false)) {
      return false;
    }
    if (const VaulderDocument* header = HeaderOf(first)) {
      params.folder_path = JoinedPath(header->GetPathFolders());
    }
  } else if (mode == 1) {
    std::vector<std::string> common;
    bool same = true;
    for (size_t i = 0; i < ids.size() && same; ++i) {
      vaulder_object_info info;
      if (!docs_.GetObjectInfo(info, ids[i], vaulder_object_info::kHeader, false)) continue;
      const VaulderDocument* header = HeaderOf(info);
      if (header == nullptr) continue;
      if (i == 0) {
        common = header->GetPathFolders();
      } else {
        same = SameFolderPath(common, header->GetPathFolders());
      }
    }
    if (same) params.folder_path = JoinedPath(common);
  }
  const int result = pages_.RunSharingPage(params);
  // Leaves at once, before the group is created and before anything is queued.
  if (result == kPageKilled) return false;
  // Must be read before users is released; it goes into every change as the user data the edit was
  // based on.
  const int64_t user_timestamp = users->get_newest_timestamp();
  users.reset();
  groups.reset();

  // From here on, every exit goes through Finish, which is told whether anything was queued under
  // this group.
  DocActionGroup group(actions_, 0);
  bool queued = false;
  // Done before the result is examined, so viewing read-only or cancelling also marks the share
  // lists as read.
  if (read_marks_ != nullptr && docs_.IsSessionReady(true)) {
    queued = read_marks_->MarkAsRead(parent_, ids, kReadShareList, group.id());
  }
  if (read_only) return group.Finish(queued);
  if (result != kPageOk) {
    // The call stands left of the "or" on purpose: with queued first, a true value would
    // short-circuit it and the unlock would never be sent. The same order is used below.
    queued = UnlockTaken(ids, lock_before, group.id()) || queued;
    return group.Finish(queued);
  }
  // Signatures are queued before the lists are compared, so they are stored even if the share list
  // itself was left alone, but not after a cancel.
  if (!params.key_signatures.empty()) {
    auto signatures = std::make_unique<Action>();
    signatures->type = kActionSetUserKeySignatures;
    signatures->group_id = group.id();
    signatures->key_signatures = std::move(params.key_signatures);
    signatures->progress_text = "Updating key signatures...";
    signatures->completion_text = "Key signatures updated";
    queued = actions_.EnqueueAction(std::move(signatures), true) || queued;
  }
  if (combined.equals(before)) {
    Inform("The share list was not changed. The selected documents will not be modified.");
    if (IsSessionOnlineOrOffline(central_)) {
      queued = UnlockTaken(ids, lock_before, group.id()) || queued;
    }
    return group.Finish(queued);
  }

  // Each document's own list brought in line with the combined one.
  std::vector<uint64_t> changed_ids;
  std::vector<int64_t> timestamps;
  std::vector<std::vector<std::string>> folders;
  std::vector<ShareListParameters> changes;
  std::vector<uint64_t> unchanged_taken;
  // Builds parallel vectors with one entry per changed document. If 7 and 9 change and 8 does not,
  // changed_ids is {7, 9}, and 8 goes to unchanged_taken unless its lock is to be kept.
  for (size_t i = 0; i < ids.size(); ++i) {
    const uint64_t id = ids[i];
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kPartsHeaderShareList, false)) continue;
    vaulder_object_share_list list(info.get_share_list());
    const bool keep = KeepsListLock(docs_, lock_before, i, id);
    // Works on a copy of the document's own list; a false result means there is nothing to send
    // for it. Such a document gets no modify request to carry keep_lock, so its lock needs a
    // separate unlock.
    if (!list.update_from(combined)) {
      if (!keep) unchanged_taken.push_back(id);
      continue;
    }
    ShareListParameters change;
    change.last_known_user_timestamp = user_timestamp;
    change.object_id = id;
    change.keep_lock = keep;
    change.share_list = list;
    changes.push_back(std::move(change));
    changed_ids.push_back(id);
    timestamps.push_back(static_cast<int64_t>(info.get_timestamp()));
    const VaulderDocument* header = HeaderOf(info);
    // A missing header still adds an empty path, as folders must stay in step with changes.
    folders.push_back(header != nullptr ? header->GetPathFolders() : std::vector<std::string>());
  }
  const auto unlock_unchanged = [&]() {
    if (unchanged_taken.empty()) return false;
    const size_t count = unchanged_taken.size();
    return actions_.EnqueueAction(UnlockAction(group.id(), unchanged_taken,
                                               "Unlocking " + std::to_string(count) +
                                                   " unchanged document" + PluralS(count) + "...",
                                               "Unlock complete"),
                                  true);
  };
  // Sends the half-open range from..to as one request. The entries of changes are moved out, so no
  // range may be sent twice; the vector keeps its size, which the loop below relies on. Only the
  // last request carries the completion text.
  const auto modify = [&](size_t from, size_t to, bool last) {
    std::vector<ShareListParameters> run;
    for (size_t k = from; k < to; ++k) run.push_back(std::move(changes[k]));
    auto action = std::make_unique<Action>();
    action->InitModifySharelists(
        group.id(), kDocumentObjectType,
        std::vector<uint64_t>(changed_ids.begin() + static_cast<long>(from),
                              changed_ids.begin() + static_cast<long>(to)),
        std::vector<int64_t>(timestamps.begin() + static_cast<long>(from),
                             timestamps.begin() + static_cast<long>(to)),
        std::move(run));
    action->progress_text = "Updating sharelist for " + DocumentCount(to - from) + "...";
    if (last) action->completion_text = "Sharelist update complete";
    return actions_.EnqueueAction(std::move(action), true);
  };
  if (mode != 3) {
    queued = unlock_unchanged() || queued;
    if (!changes.empty()) queued = modify(0, changes.size(), true) || queued;
  } else {
    size_t start = 0;
    // Only neighbours are compared. Folders A, A, B, A give the ranges 0-2, 2-3 and 3-4, so three
    // requests. The extra step at k equal to the size closes the final run, and with no changes
    // the loop does not run at all.
    for (size_t k = 1; k <= changes.size(); ++k) {
      if (k < changes.size() && SameFolderPath(folders[k], folders[start])) continue;
      queued = modify(start, k, k == changes.size()) || queued;
      start = k;
    }
    queued = unlock_unchanged() || queued;
  }
  return group.Finish(queued);
}

}  // namespace vaulder_app
