/*
 * Moves documents to another folder by rewriting the folder path in their headers, either for the
 * selected documents or for the contents of a whole folder. Both entry points lead to one routine
 * that drops the documents that cannot move, makes sure the rest are locked here, asks for the
 * destination and queues the metadata changes. When locks are needed, the command is queued behind
 * them with its ids, paths and earlier lock states, so it can run a second time with those states
 * passed in. The id list and the lock list are parallel by position, and every step has to keep
 * them so.
 */
#include "app/documents/edits/doc_move.h"

#include <QMessageBox>
#include <QString>
#include <memory>
#include <utility>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_command_host.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_targets.h"
#include "app/documents/edits/doc_edit_lock.h"
#include "app/documents/edits/doc_edit_pages.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

// QueueRun sends both parts back in the change request, so it has to load both, although the move
// itself alters only the header.
constexpr uint32_t kPartsHeaderMetadata =
    vaulder_object_info::kHeader | vaulder_object_info::kMetadata;

constexpr const char* kClash =
    "The changes you have attempted to make will result in multiple\ndocuments with the same "
    "folder and name. This is not allowed.\n\nYou will have to resolve this conflict before "
    "moving these documents.";

// Adds a reason once, however many documents share it. The substring test is enough because each
// reason is a full line with its own bullet and line end, so none is contained in another.
void AddReason(std::string& reasons, const std::string& reason) {
  if (reasons.find(reason) == std::string::npos) reasons += reason;
}

}  // namespace

DocMove::DocMove(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
                 DocumentList& list, DocumentActions& actions, SessionPort& session,
                 ObjectsPort& objects, DocCommandHost& host, DocEditPages& pages,
                 ClearWorkFiles clear_work_files, QWidget* parent)
    : docs_(docs),
      central_(central),
      filters_(filters),
      list_(list),
      actions_(actions),
      session_(session),
      objects_(objects),
      host_(host),
      pages_(pages),
      clear_work_files_(std::move(clear_work_files)),
      parent_(parent) {
  // Tests the member, not the parameter, which has been moved from by this point. An empty
  // callback stops construction here rather than failing later, when SelectMovable has to take
  // files off the disk.
  if (!clear_work_files_) VAULDER_FATAL("DocMove::DocMove");
}

void DocMove::Inform(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(parent_, QStringLiteral("Vaulder"), QString::fromStdString(text),
                                   QMessageBox::Information, QMessageBox::Ok);
}

// Starts the command from the current target: a folder if one is targeted, otherwise the selected
// rows. A false result means nothing was queued.
bool DocMove::OnMove() {
  if (docs_.IsFolderTarget(true)) {
    std::vector<std::string> source;
    if (!GetFolderPath(filters_, docs_.GetCurrentFilter(), source)) return false;
    // The empty destination makes MoveFolderToFolder use the source, so the dialog opens on the
    // folder being moved.
    return MoveFolderToFolder({}, source);
  }
  std::vector<uint64_t> ids;
  for (const int64_t id : list_.GetSelectedIds()) ids.push_back(static_cast<uint64_t>(id));
  if (ids.empty()) return false;
  return MoveDocuments(ids, nullptr, {}, {});
}

bool DocMove::MoveFolderToFolder(const std::vector<std::string>& destination,
                                 const std::vector<std::string>& source) {
  if (host_.IsLockedOut()) return false;
  if (source.empty()) VAULDER_FATAL("CDocInterface::MoveFolderToFolder");
  // An empty destination means none has been chosen yet. The dialog still runs either way and may
  // change this path.
  const std::vector<std::string>& target = destination.empty() ? source : destination;
  std::vector<int64_t> members;
  const uint32_t folder = filters_.GetPathID(source);
  // Id 0 stands for a path with no folder. The member list then stays empty and the user gets the
  // same message as for an empty folder.
  if (folder != 0) filters_.GetObjIDsInFilter(folder, members, true);
  if (members.empty()) {
    Inform("There are no documents in this folder.");
    return false;
  }
  return MoveDocuments(std::vector<uint64_t>(members.begin(), members.end()), nullptr, target,
                       source);
}

// Runs once or twice for a command. On the first run given_lock_before is null and the lock states
// are read here; on the run after locking it holds the states from before. A non-empty source
// marks a folder move. True means that something was queued, which may be only the unlocking after
// a cancelled dialog.
bool DocMove::MoveDocuments(const std::vector<uint64_t>& given,
                            const std::vector<bool>* given_lock_before,
                            const std::vector<std::string>& destination,
                            const std::vector<std::string>& source) {
  if (host_.IsLockedOut()) return false;
  if (!IsOnlineForEdits(central_, session_)) {
    Inform("This action requires you to be online.");
    return false;
  }
  // SelectMovable reads both lists with the same index, so a length mismatch would pair documents
  // with the wrong lock states or read past the end.
  if (given_lock_before != nullptr && given_lock_before->size() != given.size()) {
    VAULDER_FATAL("CDocInterface::MoveDocuments");
  }
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  std::vector<bool> lock_before;
  if (!SelectMovable(given, given_lock_before, ids, lock_before)) return false;

  // Locking: the documents not yet locked here first, then this operation again.
  std::vector<bool> locked_here;
  std::vector<uint64_t> to_lock;
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    // One unreadable document stops the whole command here, since its lock state could not be
    // recorded.
    if (!docs_.GetObjectInfo(info, id, kPartsLock, false)) return false;
    locked_here.push_back(info.get_is_locked_locally());
    if (!info.get_is_locked_locally()) to_lock.push_back(id);
  }
  // Only the first run may take the current states. With one document already locked and a second
  // not, it records true, false. After locking, both read as locked, and only the passed-in list
  // still tells which lock belongs to this command.
  if (given_lock_before == nullptr) lock_before = locked_here;
  // The dialog is not shown until every document is locked here. The queued action carries the
  // full id list, not just to_lock, so documents that were already locked stay in the move.
  if (!to_lock.empty()) {
    auto move = std::make_unique<Action>();
    move->type = kActionMoveDocuments;
    move->object_type = kDocumentObjectType;
    move->object_ids = ids;
    move->folder_path = destination;
    move->source_folder_path = source;
    move->lock_before = lock_before;
    return QueueLockThenEdit(actions_, to_lock, "Locking " + DocumentCount(to_lock.size()) + "...",
                             "Documents locked", std::move(move));
  }

  MoveDialogParams params;
  params.folders = filters_.GetFolderPaths();
  params.folder_move = !source.empty();
  params.path = destination;
  const int result = pages_.RunMoveDialog(params);
  // A killed page ends the command at once. Only a dialog that was dismissed goes on to release
  // locks.
  if (result == kPageKilled) return false;
  if (result != kPageOk) {
    // After a cancel, the earlier states decide which locks to give back, so a document the user
    // had locked beforehand is not unlocked.
    const std::vector<uint64_t> taken = LocksTakenForEdit(docs_, ids, &lock_before);
    if (taken.empty()) return false;
    const int32_t group = actions_.NewActionGroupId();
    if (!actions_.EnqueueAction(
            UnlockAction(group, taken, "Unlocking " + DocumentCount(taken.size()) + "...",
                         "Documents unlocked"),
            true)) {
      return false;
    }
    actions_.PostPumpActions();
    return true;
  }
  // The path is read back from params, because the dialog may have replaced the one it was opened
  // with.
  return QueueMoves(ids, lock_before, params.path, source);
}

// The documents that can move, last to first checked, with their locks before the command;
// false when none can or the user stopped.
bool DocMove::SelectMovable(const std::vector<uint64_t>& given,
                            const std::vector<bool>* given_lock_before, std::vector<uint64_t>& ids,
                            std::vector<bool>& lock_before) {
  const bool one = given.size() == 1;
  const std::string it_is = one ? "it is" : "they are";
  const std::string it = one ? "it" : "them";

  // Checks, last to first: what stays, what is only on disk for viewing, and why others go.
  std::vector<bool> stays(given.size(), false);
  std::vector<bool> viewing(given.size(), false);
  std::string reasons;
  size_t viewing_count = 0;
  // The index is unsigned, so it is tested before it is decremented: three documents give 2, 1, 0,
  // and an empty list skips the body. The direction also sets the order in which reasons are
  // listed.
  for (size_t i = given.size(); i-- > 0;) {
    const uint64_t id = given[i];
    vaulder_object_info info;
    // A document without readable info, or whose permission query fails below, is left out without
    // a reason, though it still counts in the number reported as not movable.
    if (!docs_.GetObjectInfo(info, id, kPartsLock, false)) {
      continue;
    }
    bool right = false;
    if (!objects_.current_user_has_share_bit_8(id, right)) continue;
    // The order of the tests picks the one reason given for a document. A lock held elsewhere
    // comes first, and the disk states count only with the permission, so a user without it is
    // told about the permission instead.
    if (info.get_is_locked() && !info.get_is_locked_locally()) {
      AddReason(reasons,
                "  - " + it_is + " locked by other users (or locked by you non-locally)\n");
    } else if (right && docs_.IsBeingEdited(id)) {
      AddReason(reasons, "  - " + it_is + " currently on disk for editing\n");
    } else if (right && docs_.IsOnDiskForViewing(id)) {
      // Neither accepted nor refused yet; the user's answer below decides for this whole set at
      // once.
      viewing[i] = true;
      ++viewing_count;
    } else if (!right) {
      AddReason(reasons, "  - you do not have sufficient permissions to move " + it + "\n");
    } else {
      stays[i] = true;
    }
  }

  bool asked_viewing = false;
  if (viewing_count > 0) {
    asked_viewing = true;
    std::string text;
    if (one) {
      text =
          "This document is currently on disk for viewing.\nIt must be removed from disk before "
          "it can be moved.\n\nDo you wish to remove this document from disk?";
    } else {
      const bool single = viewing_count == 1;
      text = std::to_string(viewing_count) + " of these documents " + (single ? "is" : "are") +
             " currently on disk for viewing.\n" + (single ? "It" : "They") +
             " must be removed from disk before " + (single ? "it" : "they") +
             " can be moved.\n\nDo you wish to remove " + (single ? "it" : "them") + " from disk?";
    }
    const auto answer = vaulder_gui::MessageBoxes().Show(
        parent_, QStringLiteral("Vaulder"), QString::fromStdString(text), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The session is checked again because its state can change while the message box is open.
    if (!IsSessionOnlineOrOffline(central_) || answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) {
      std::vector<uint64_t> cleared;
      for (size_t i = 0; i < given.size(); ++i) {
        if (viewing[i]) cleared.push_back(given[i]);
      }
      // If the files cannot be cleared, the whole command stops, including for documents that were
      // never on disk.
      if (!clear_work_files_(cleared)) return false;
      // Example: of three documents the first is free, the second is on disk for viewing and the
      // third is locked elsewhere. Yes turns stays from true, false, false into true, true, false,
      // so two ids go on and the message below reports one that cannot move.
      for (size_t i = 0; i < given.size(); ++i) stays[i] = stays[i] || viewing[i];
    } else {
      AddReason(reasons, "  - " + it_is + " currently on disk for viewing\n");
    }
  }

  // Walks forward again, so ids keeps the caller's order. The lock state is pushed in the same
  // step to stay aligned; without given states lock_before stays empty and the caller fills it.
  for (size_t i = 0; i < given.size(); ++i) {
    if (!stays[i]) continue;
    ids.push_back(given[i]);
    if (given_lock_before != nullptr) lock_before.push_back((*given_lock_before)[i]);
  }
  if ((!reasons.empty() || asked_viewing) && ids.size() < given.size()) {
    if (!ids.empty()) {
      const std::string text = "You cannot move " + std::to_string(given.size() - ids.size()) +
                               " of these documents because:\n" + reasons +
                               "\nDo you wish to continue without these documents?";
      const auto answer = vaulder_gui::MessageBoxes().Show(
          parent_, QStringLiteral("Vaulder"), QString::fromStdString(text), QMessageBox::Question,
          QMessageBox::Ok | QMessageBox::Cancel);
      if (answer != QMessageBox::Ok || !IsSessionOnlineOrOffline(central_)) return false;
    } else {
      Inform(std::string("You cannot move ") + (one ? "this document" : "any of these documents") +
             " because:\n" + reasons);
      return false;
    }
  }
  return !ids.empty();
}

// The moves in one group: all to the chosen folder, or a folder's documents each below it as
// in the folder moved, one request a run of documents from the same folder.
bool DocMove::QueueMoves(const std::vector<uint64_t>& ids, const std::vector<bool>& lock_before,
                         const std::vector<std::string>& path,
                         const std::vector<std::string>& source) {
  // All requests of the move share this group, so a failure in a later run can remove the ones
  // queued before it.
  const int32_t group = actions_.NewActionGroupId();
  bool queued = false;
  if (source.empty()) {
    std::vector<size_t> positions;
    std::vector<std::vector<std::string>> paths;
    for (size_t i = 0; i < ids.size(); ++i) {
      positions.push_back(i);
      // QueueRun expects one path for each position, so the single chosen folder is repeated.
      paths.push_back(path);
    }
    const RunResult run = QueueRun(ids, &lock_before, positions, paths, group, true);
    // No group has to be removed here: this is the only request, and a clash is found before
    // anything is enqueued.
    if (run == RunResult::kClash) Inform(kClash);
    queued = run == RunResult::kQueued;
  } else {
    // Runs of documents from the same folder, each one request.
    std::vector<size_t> positions;
    std::vector<std::vector<std::string>> paths;
    std::vector<std::string> run_folder;
    // Sends the collected run and empties both lists so that the next run can start. With nothing
    // collected it reports kNothing, which callers do not treat as an error.
    const auto flush = [&](bool last) {
      if (positions.empty()) return RunResult::kNothing;
      const RunResult run = QueueRun(ids, &lock_before, positions, paths, group, last);
      positions.clear();
      paths.clear();
      return run;
    };
    for (size_t i = 0; i < ids.size(); ++i) {
      vaulder_object_info info;
      if (!docs_.GetObjectInfo(info, ids[i], vaulder_object_info::kHeader, false)) continue;
      const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
      if (header == nullptr) continue;
      const std::vector<std::string>& folders = header->GetPathFolders();
      // Only neighbours are joined. Documents in folders A, A, B, A give three requests: two
      // documents, then one, then one. This run is not the last, since the current document still
      // follows.
      if (!positions.empty() && !SameFolderPath(folders, run_folder)) {
        const RunResult run = flush(false);
        if (run == RunResult::kClash || run == RunResult::kFailed) {
          // Takes back the runs already queued, so a folder is not moved in part.
          actions_.RemoveGroup(group);
          if (run == RunResult::kClash) Inform(kClash);
          return false;
        }
        queued = queued || run == RunResult::kQueued;
      }
      run_folder = folders;
      std::vector<std::string> moved = path;
      // Replaces the source prefix by the destination and keeps the rest. With source A/B and
      // destination X, a document in A/B/C goes to X/C, and one directly in A/B goes to X.
      for (size_t k = source.size(); k < folders.size(); ++k) moved.push_back(folders[k]);
      positions.push_back(i);
      paths.push_back(moved);
    }
    const RunResult run = flush(true);
    if (run == RunResult::kClash || run == RunResult::kFailed) {
      actions_.RemoveGroup(group);
      if (run == RunResult::kClash) Inform(kClash);
      return false;
    }
    queued = queued || run == RunResult::kQueued;
  }
  // The queue is started once, after every run has been accepted, which leaves room to remove the
  // group before that.
  if (queued) actions_.PostPumpActions();
  return queued;
}

// Builds one metadata request for a run. Each entry of positions is an index into ids and
// lock_before, while new_paths is indexed like positions itself. Any clash or failure returns
// before the enqueue, so a run is queued whole or not at all.
DocMove::RunResult DocMove::QueueRun(const std::vector<uint64_t>& ids,
                                     const std::vector<bool>* lock_before,
                                     const std::vector<size_t>& positions,
                                     const std::vector<std::vector<std::string>>& new_paths,
                                     int32_t group, bool last) {
  std::vector<vaulder_client_modify_object_metadata_parameters> changes;
  std::vector<uint64_t> changed;
  std::vector<int64_t> timestamps;
  std::vector<std::vector<std::string>> keys;
  for (size_t k = 0; k < positions.size(); ++k) {
    const size_t i = positions[k];
    const uint64_t id = ids[i];
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kPartsHeaderMetadata, false)) continue;
    auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
    if (header == nullptr || new_paths[k].empty()) continue;
    header->SetPathFolders(new_paths[k]);
    std::vector<std::string> key;
    // The key must be built after the new folders are set, so that it describes the document at
    // its destination.
    VaulderDocument::BuildUniqueID(header->GetLeadingString(), header->GetPathFolders(), key);
    // Compares with the keys already accepted in this run. Two documents from different folders
    // with the same leading string get equal keys once both are given the same folder, and the run
    // is refused.
    for (const auto& other : keys) {
      if (other == key) return RunResult::kClash;
    }
    vaulder_client_modify_object_metadata_parameters change;
    if (key.empty() || !objects_.make_object_unique_id(key, change.unique_id)) {
      vaulder::WriteLogLine("CDocInterface::MoveDocuments: no unique id");
      return RunResult::kFailed;
    }
    keys.push_back(key);
    change.object_id = id;
    // Uses i, the index in the full list, not k: skipped documents can make the two differ.
    change.keep_lock = KeepsListLock(docs_, lock_before, i, id);
    // The parts are moved out of info, so this has to follow all the work on the header above.
    change.header = std::move(info.get_header_object());
    change.metadata = std::move(info.get_metadata_object());
    changes.push_back(std::move(change));
    changed.push_back(id);
    timestamps.push_back(static_cast<int64_t>(info.get_timestamp()));
  }
  if (changes.empty()) return RunResult::kNothing;
  // Taken before changes is moved into the action, since its size cannot be relied on afterwards.
  const size_t count = changes.size();
  auto modify = std::make_unique<Action>();
  modify->InitModifyMetadata(group, kDocumentObjectType, changed, timestamps, std::move(changes));
  modify->progress_text = "Updating properties for " + DocumentCount(count) + "...";
  // Only the final run carries the completion text, so a folder split into several requests does
  // not announce completion for each one.
  if (last) modify->completion_text = "Properties update complete";
  return actions_.EnqueueAction(std::move(modify), true) ? RunResult::kQueued : RunResult::kFailed;
}

// Opens the folder that holds the first selected document; further selected rows are ignored.
// Nothing changes if its header cannot be read or its path has no folder id.
void DocMove::OnJumpToFolder() {
  const std::vector<int64_t> rows = list_.GetSelectedIds();
  if (rows.empty()) return;
  const uint64_t id = static_cast<uint64_t>(rows.front());
  vaulder_object_info info;
  if (!docs_.GetObjectInfo(info, id, vaulder_object_info::kHeader, false)) return;
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  if (header == nullptr) return;
  const uint32_t folder = filters_.GetPathID(header->GetPathFolders());
  if (folder == 0) return;
  central_.SetActiveType(1, folder);
  // Selects after the switch, so that the document is picked in the folder now active. The id was
  // copied earlier and does not depend on the old selection.
  list_.SelectOnly(static_cast<int64_t>(id));
}

}  // namespace vaulder_app
