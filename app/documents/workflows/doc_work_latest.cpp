/*
 * Brings the on-disk work files of chosen documents up to the current version, and deletes them
 * again on request. A run first narrows the ids to the available documents, then either ends in a
 * download offer or fills one WorkPlan that the later steps read and change. Sorting only
 * classifies; the questions follow, and no old copy is deleted until they have been answered, so
 * the steps must keep their order. Work entries in the document state link a document to its file,
 * version and lock flag, and are updated along with the files. Clearing works from the same
 * entries and leaves locked ones alone.
 */
#include "app/documents/workflows/doc_work_latest.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <string>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/doc_seams.h"
#include "app/documents/doc_targets.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr int32_t kWorkWarning = 4;
constexpr char kGone[] = "One of the selected documents no longer exists.";

void Erase(std::vector<uint64_t>& ids, uint64_t id) { std::erase(ids, id); }

// A file prompt's answer under the pass's "all" choices: kPromptKeep, kPromptAbort, or the
// prompt's own answer (Cancel, killed) that stops the workflow.
int FilePromptAnswer(QWidget* parent, const std::string& path, bool stale, bool several,
                     bool changed_form, int& all) {
  // Zero means no "all" choice has been made yet, so both stored answers have to be non-zero. Once
  // one is stored, the remaining files of the pass get it without a prompt.
  if (all != 0) return all;
  CEditDocViewFileChangedDialog prompt(parent, FileNameOfPath(path), stale, true, several,
                                       changed_form);
  const int answer = prompt.RunModal();
  switch (answer) {
    // The "all" answers are reduced to their single form, so callers only have to tell keep and
    // abort from everything else, which stops the run.
    case kPromptKeepAll:
      all = kPromptKeep;
      return kPromptKeep;
    case kPromptAbortAll:
      all = kPromptAbort;
      return kPromptAbort;
    case kPromptKeep:
    case kPromptAbort:
    case kPromptCancel:
    case vaulder_gui::kPopupKilled:
      return answer;
    default:
      VAULDER_FATAL("CDocInterface::WorkWithDocuments");
  }
}

}  // namespace

bool DocWorkLatest::OnWorkWithLatestVersion() {
  std::vector<uint64_t> ids;
  if (!GetTargetDocuments(p_.frame, p_.filters, p_.list, p_.docs.GetCurrentFilter(),
                          "Do you wish to work with all sub-folders as well?", ids)) {
    return false;
  }
  // Tested after the sub-folder question, because the session can close while a question is open.
  if (!WorkflowSessionOpen(p_)) return false;
  return WorkWithDocuments(std::move(ids), nullptr, nullptr);
}

// The run's sorting of the chosen documents: what is written, what is already up to date, which
// tracked copies are checked for changes, which are replaced, and which unknown files stand at a
// document's path.
struct DocWorkLatest::WorkPlan {
  // Starts as the full list and shrinks as documents are settled or left out; what remains at the
  // end is written.
  std::vector<uint64_t> write;
  std::vector<uint64_t> up_to_date;
  // Runs parallel to check_stale: the same index means the same document, and true there means the
  // copy's version is not the current one.
  std::vector<uint64_t> check_ids;
  std::vector<bool> check_stale;
  std::vector<std::string> replace_paths;
  std::vector<uint64_t> replace_ids;
  // Runs parallel to untracked_ids. Entries still here after the questions are deleted from disk
  // before the writes.
  std::vector<std::string> untracked_paths;
  std::vector<uint64_t> untracked_ids;

  // Takes the document out of the writes, so its copy is only looked at again by the rename step.
  void Settle(uint64_t id) {
    up_to_date.push_back(id);
    Erase(write, id);
  }
  // The id deliberately stays in the write list: the old copy is deleted first and a new one is
  // then written for the same document.
  void Replace(const std::string& path, uint64_t id) {
    replace_paths.push_back(path);
    replace_ids.push_back(id);
  }
};

bool DocWorkLatest::WorkWithDocuments(std::vector<uint64_t> ids, std::unique_ptr<Action>* follow_up,
                                      bool* follow_up_taken) {
  // Cleared before the first early return, so that on every path without a queued download the
  // caller knows it still owns its follow-up.
  if (follow_up_taken != nullptr) *follow_up_taken = false;
  if (WorkflowLockedOut(p_)) return false;
  {
    vaulder_gui::WaitCursor wait;
    std::vector<uint64_t> available;
    p_.docs.SelectAvailableDocuments(ids, available, true, false);
    ids = std::move(available);
  }
  if (ids.empty()) return false;

  const bool online = WorkflowOnline(p_) && !p_.central.IsClosing();
  const Availability found = CheckAvailability(p_.docs, ids, online, false);
  const AvailabilityWords words = {"work with",    "work with", "worked with",
                                   "working with", true,        "Work cancelled"};
  if (online) {
    if (!ConfirmAvailability(p_.frame, p_.central, found, true, words)) return false;
    if (ids.empty()) return false;
    // With content still to be fetched, the run ends at the offer and writes nothing itself; the
    // queued action carries the ids for a later run.
    if (found.total > 0) return OfferWorkDownload(ids, found.total, follow_up, follow_up_taken);
  } else if (WorkflowOffline(p_)) {
    if (!ConfirmAvailability(p_.frame, p_.central, found, false, words)) return false;
  } else {
    return false;
  }

  WorkPlan plan;
  plan.write = ids;
  if (!SortWorkEntries(ids, online, plan)) return false;
  if (!SettleUntrackedFiles(plan)) return false;
  // Documents awaiting a check are still in the write list, so this stops only when nothing is
  // left to do. For example, if one document is locked and the other's untracked file was kept,
  // both lists are empty.
  if (plan.write.empty() && plan.up_to_date.empty()) return false;
  if (!SettleTrackedCopies(plan)) return false;
  ClearReplacedFiles(plan);
  if (!RenameKeptCopies(plan.up_to_date)) return false;
  // False here is not a failure: the kept copies are in order, but no follow-up work was queued.
  if (plan.write.empty()) return false;
  return WriteWorkFiles(plan.write);
}

bool DocWorkLatest::OfferWorkDownload(const std::vector<uint64_t>& ids, uint64_t total,
                                      std::unique_ptr<Action>* follow_up, bool* follow_up_taken) {
  const bool carries = follow_up != nullptr && *follow_up != nullptr;
  auto action = std::make_unique<Action>();
  action->type = kActionWorkWithDocuments;
  action->object_type = kDocumentObjectType;
  action->object_ids = ids;
  if (carries) action->follow_ups.push_back(std::move(*follow_up));
  const bool started = OfferDownload(p_, ids, "worked with", "Work", total, action);
  // The follow-up was moved into the action before the offer, so ownership has to be sorted out
  // afterwards. An action that is still set was not queued and gives the follow-up back; a null
  // one has gone, and the follow-up with it.
  if (carries) {
    if (action != nullptr && !action->follow_ups.empty()) {
      // Not queued: the caller keeps its action.
      *follow_up = std::move(action->follow_ups.front());
    } else if (action == nullptr && follow_up_taken != nullptr) {
      *follow_up_taken = true;
    }
  }
  return started;
}

// Work-entry pass, last to first.
bool DocWorkLatest::SortWorkEntries(const std::vector<uint64_t>& ids, bool online, WorkPlan& plan) {
  CDocState& state = p_.docs.GetStateObject();
  QWidget* const frame = p_.frame;
  // The index is tested before it is decremented, which lets an unsigned counter reach 0 and stop.
  // The plan's lists are therefore filled in reverse: ids A, B, C that all have untracked files
  // give C, B, A.
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    std::string file;
    int32_t version = 0;
    bool locked = false;
    if (state.GetWorkInfo(id, file, version, locked)) {
      // A locked entry is dropped from the writes and enters no other list, so no later step
      // deletes, renames or overwrites its file.
      if (locked) {
        Erase(plan.write, id);
        continue;
      }
      // Only the entry is removed. The id stays in the write list, so the missing file is written
      // anew.
      if (!PathExists(file)) {
        state.RemoveWork(id);
        continue;
      }
      vaulder_object_info info;
      if (!p_.docs.GetObjectInfo(info, id, kPartsWorkflow, true)) {
        Erase(plan.write, id);
        continue;
      }
      // Online the target is the last complete version, offline the last synchronized one, so the
      // same copy can be current in one mode and stale in the other.
      const uint32_t current =
          online ? info.get_last_complete_version_id() : info.get_last_synchronized_version_id();
      bool cancelled = false;
      if (static_cast<uint32_t>(version) == current) {
        // Copies are written read-only unless locked, so a current read-only one is accepted
        // without comparing its content. Only a writable one goes on to the change check.
        if (IsReadOnlyPath(file)) {
          plan.Settle(id);
          continue;
        }
        const std::string reason =
            "It must be closed in order to check the status of the file "
            "on disk.";
        // Three outcomes: an accessible file is queued for the check, a cancel stops the whole
        // run, and a file that cannot be opened is kept as it is.
        if (p_.responses.CanOpenFile(DocumentFileAccess::kRead, file, &reason, &cancelled)) {
          plan.check_ids.push_back(id);
          plan.check_stale.push_back(false);
        } else if (cancelled) {
          return false;
        } else {
          plan.Settle(id);
        }
        continue;
      }
      // A copy of another version may have to be deleted, hence the exclusive access. With version
      // 3 recorded and 5 current, a read-only copy is replaced without a question, while a
      // writable one is first checked for changes.
      const std::string reason = "It must be closed in order to update the file on disk.";
      if (p_.responses.CanOpenFile(DocumentFileAccess::kExclusive, file, &reason, &cancelled)) {
        if (IsReadOnlyPath(file)) {
          plan.Replace(file, id);
        } else {
          plan.check_ids.push_back(id);
          plan.check_stale.push_back(true);
        }
      } else if (cancelled) {
        return false;
      } else {
        plan.Settle(id);
      }
      continue;
    }
    vaulder_object_info info;
    const VaulderDocument* header = nullptr;
    // Without a work entry the header is needed to work out where the file belongs, so a document
    // without one ends the run here.
    if (!p_.docs.GetObjectInfo(info, id, vaulder_object_info::kHeader, true) ||
        (header = DocumentHeaderOf(info)) == nullptr) {
      ShowBox(frame, kGone, true);
      return false;
    }
    std::string path;
    if (!p_.working.CreateWorkingFileName(frame, path, header->GetLeadingString(),
                                          header->GetPathFolders())) {
      return false;
    }
    // The path is occupied by a file that no entry of this document accounts for. The id stays in
    // the write list until the user chooses to keep that file.
    if (PathExists(path)) {
      plan.untracked_paths.push_back(path);
      plan.untracked_ids.push_back(id);
    }
  }
  if (plan.untracked_paths.size() != plan.untracked_ids.size()) {
    VAULDER_FATAL("CDocInterface::WorkWithDocuments");
  }
  return true;
}

// Untracked files: kept as the document's copy, or wiped and written anew.
bool DocWorkLatest::SettleUntrackedFiles(WorkPlan& plan) {
  CDocState& state = p_.docs.GetStateObject();
  std::vector<uint64_t> refresh;
  int all = 0;
  const bool several_untracked = plan.untracked_paths.size() > 1;
  // Going backwards keeps the erases below from shifting entries not yet visited. It also undoes
  // the reversed filling, so the questions come in the order of the chosen ids.
  for (size_t i = plan.untracked_paths.size(); i-- > 0;) {
    const int answer =
        FilePromptAnswer(p_.frame, plan.untracked_paths[i], false, several_untracked, false, all);
    // Left in the untracked lists on purpose: the file is deleted later and the document written
    // to its path.
    if (answer == kPromptAbort) continue;
    if (answer != kPromptKeep) {
      // Files kept earlier in this loop already have their entries, so their documents are
      // refreshed even though the run stops.
      p_.docs.RefreshDocuments(refresh, false);
      return false;
    }
    const uint64_t id = plan.untracked_ids[i];
    Erase(plan.write, id);
    vaulder_object_info info;
    if (!p_.docs.GetObjectInfo(info, id, kPartsWorkflow, true)) {
      ShowBox(p_.frame, kGone, true);
      p_.docs.RefreshDocuments(refresh, false);
      return false;
    }
    ClearExecuteBits(plan.untracked_paths[i]);
    // Records the existing file as the document's copy at the usable version, with an empty
    // checksum list because nothing was written here.
    state.SetWorkInfo(id, static_cast<int32_t>(UsableVersion(info)), info.get_is_locked_locally(),
                      plan.untracked_paths[i], {});
    // Must leave both lists together; a path left behind would be deleted by ClearReplacedFiles
    // although the user kept it.
    plan.untracked_paths.erase(plan.untracked_paths.begin() + static_cast<std::ptrdiff_t>(i));
    plan.untracked_ids.erase(plan.untracked_ids.begin() + static_cast<std::ptrdiff_t>(i));
    refresh.push_back(id);
  }
  p_.docs.RefreshDocuments(refresh, false);
  return true;
}

// Tracked writable copies: changed ones are asked about, unchanged ones kept or replaced.
bool DocWorkLatest::SettleTrackedCopies(WorkPlan& plan) {
  if (!plan.check_ids.empty()) {
    CDocState& state = p_.docs.GetStateObject();
    std::vector<bool> changed;
    bool cancelled = false;
    state.IsWorkFilesChanged(plan.check_ids, p_.checker, changed, cancelled, nullptr);
    if (cancelled) return false;
    // Documents without a result count as changed, so the user is asked before such a copy is
    // replaced. Three ids with two results give the third one true.
    changed.resize(plan.check_ids.size(), true);
    int all = 0;
    for (size_t i = 0; i < plan.check_ids.size(); ++i) {
      const uint64_t id = plan.check_ids[i];
      std::string file;
      if (!state.GetWorkFilename(id, file)) VAULDER_FATAL("CDocInterface::WorkWithDocuments");
      if (changed[i]) {
        const int answer = FilePromptAnswer(p_.frame, file, plan.check_stale[i],
                                            plan.check_ids.size() > 1, true, all);
        if (answer == kPromptAbort) {
          plan.Replace(file, id);
        } else if (answer == kPromptKeep) {
          plan.Settle(id);
        } else {
          return false;
        }
      } else if (plan.check_stale[i]) {
        // Stale but unchanged, so nothing of the user's is lost and no question is needed.
        plan.Replace(file, id);
      } else {
        // The copy is current and unchanged but writable; making it read-only again lets the next
        // run accept it without a content check.
        SetWorkFileReadOnly(file, true);
        plan.Settle(id);
      }
    }
  }
  if (plan.replace_paths.size() != plan.replace_ids.size()) {
    VAULDER_FATAL("CDocInterface::WorkWithDocuments");
  }
  return true;
}

// Clean-up before the writes: the replaced copies and the untracked files not kept.
void DocWorkLatest::ClearReplacedFiles(const WorkPlan& plan) {
  // The entries go together with their files, and WriteWorkFiles records new ones. Untracked files
  // have no entry, so for them only the deletion is needed.
  if (!plan.replace_paths.empty()) {
    p_.files.SecureDeleteFiles(plan.replace_paths, false);
    p_.docs.GetStateObject().RemoveWorks(plan.replace_ids);
    p_.docs.RefreshDocuments(plan.replace_ids, false);
  }
  if (!plan.untracked_paths.empty()) p_.files.SecureDeleteFiles(plan.untracked_paths, false);
}

// Copies kept under an old name follow their document's current name and folder. False when
// the session closed after a failed move.
bool DocWorkLatest::RenameKeptCopies(const std::vector<uint64_t>& up_to_date) {
  CDocState& state = p_.docs.GetStateObject();
  for (const uint64_t id : up_to_date) {
    std::string file;
    vaulder_object_info info;
    const VaulderDocument* header = nullptr;
    if (!state.GetWorkFilename(id, file) ||
        !p_.docs.GetObjectInfo(info, id, vaulder_object_info::kHeader, true) ||
        (header = DocumentHeaderOf(info)) == nullptr) {
      continue;
    }
    std::string path;
    if (!p_.working.CreateWorkingFileName(p_.frame, path, header->GetLeadingString(),
                                          header->GetPathFolders()) ||
        path == file) {
      continue;
    }
    const std::string reason = "It must be closed in order to rename the file on disk.";
    // No cancel flag is passed: a refusal or a cancel just leaves this copy under its old name,
    // and the loop goes on.
    if (!p_.responses.CanOpenFile(DocumentFileAccess::kExclusive, file, &reason, nullptr)) {
      continue;
    }
    // The entry takes the new path only after the move has succeeded, so until then it keeps
    // naming the file's old place.
    if (MoveWithoutReplacing(file, path)) {
      state.SetWorkFilename(id, path);
      continue;
    }
    ShowBox(p_.frame, "Failed to move file to new name", true);
    if (!WorkflowSessionOpen(p_)) return false;
  }
  return true;
}

// The missing and stale copies, written in one run and recorded as work entries.
bool DocWorkLatest::WriteWorkFiles(const std::vector<uint64_t>& write) {
  QWidget* const frame = p_.frame;
  WorkflowWarning(p_, kWorkWarning, frame);
  if (!WorkflowSessionOpen(p_)) return false;
  VersionWriteList list;
  list.container = false;
  list.secure_folder = true;
  std::vector<bool> locked_flags;
  // Names, versions and lock flags are all collected before the first write, so a vanished
  // document or a failed name stops the run with no new file written. The lists share one index,
  // which the recording loop below relies on.
  for (const uint64_t id : write) {
    vaulder_object_info info;
    const VaulderDocument* header = nullptr;
    if (!p_.docs.GetObjectInfo(info, id, kPartsWorkflow, true) ||
        (header = DocumentHeaderOf(info)) == nullptr) {
      ShowBox(frame, kGone, true);
      return false;
    }
    std::string path;
    if (!p_.working.CreateWorkingFileName(frame, path, header->GetLeadingString(),
                                          header->GetPathFolders())) {
      return false;
    }
    list.object_ids.push_back(id);
    list.version_ids.push_back(UsableVersion(info));
    list.files.push_back(path);
    locked_flags.push_back(info.get_is_locked_locally());
  }
  p_.central.SetStatusMessage("Preparing documents for working...");
  VersionWriteResult result;
  {
    vaulder_gui::WaitCursor wait;
    result = p_.working.WriteDocumentToDisk(frame, list, true);
  }
  // Every failure returns before any entry is recorded. A cancel is told apart first, so that it
  // shows no error box.
  if (!result.success) {
    if (result.cancelled) {
      p_.central.SetStatusMessage("Work preparation aborted");
    } else if (result.content_missing) {
      ShowBox(frame,
              "Work preparation failed.\n\nOne or more of the selected documents needs to be "
              "downloaded.",
              true);
    } else {
      vaulder::WriteLogLine(
          "CDocInterface::WorkWithDocuments - WriteDocumentToDisk returned false - "
          "GetLastError = " +
          std::to_string(errno));
      ShowBox(frame,
              "Error: Unable to write document data to file.\n\nWork preparation will not "
              "continue.",
              true);
      p_.central.SetStatusMessage("Work preparation failed");
    }
    return false;
  }
  CDocState& state = p_.docs.GetStateObject();
  for (size_t i = 0; i < list.files.size(); ++i) {
    // Locked documents get a writable file, all others a read-only one, which is what
    // SortWorkEntries later relies on.
    SetWorkFileReadOnly(list.files[i], !locked_flags[i]);
    // A file without a checksum result is recorded with an empty list instead of reading past the
    // end.
    state.SetWorkInfo(list.object_ids[i], static_cast<int32_t>(list.version_ids[i]),
                      locked_flags[i], list.files[i],
                      i < result.checksums.size() ? result.checksums[i] : std::vector<uint32_t>());
  }
  p_.docs.RefreshDocuments(list.object_ids, false);
  p_.central.SetStatusMessage("Work preparation complete");
  // Read marks and receipts need the connection. Offline the files are just as complete, but false
  // is returned because nothing was queued.
  if (WorkflowOnline(p_) && !p_.central.IsClosing()) {
    return MarkReadAndSendReceipts(p_, frame, list.object_ids, list.version_ids);
  }
  return false;
}

bool DocWorkLatest::ClearWorkFiles(std::vector<uint64_t> ids) {
  CDocState& state = p_.docs.GetStateObject();
  std::vector<std::string> paths;
  // Walking backwards makes the erases harmless, and inserting paths at the front keeps them
  // aligned with ids. With ids 10, 11, 12 and 11 locked, the paths of 12 and then 10 are added,
  // matching the remaining 10, 12.
  for (size_t i = ids.size(); i-- > 0;) {
    std::string file;
    int32_t version = 0;
    bool locked = false;
    if (!state.GetWorkInfo(ids[i], file, version, locked) || locked) {
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const std::string reason = "It must be closed so that it can be cleared from disk.";
    bool cancelled = false;
    // A file that is already gone still counts, so that its leftover entry is removed too.
    if (p_.responses.CanOpenFile(DocumentFileAccess::kExclusive, file, &reason, &cancelled) ||
        (!cancelled && !PathExists(file))) {
      paths.insert(paths.begin(), file);
      continue;
    }
    // Deletion starts only after this loop, so a cancel leaves all files and entries as they were.
    if (cancelled) return false;
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (ids.size() != paths.size()) VAULDER_FATAL("CDocInterface::ClearWorkFiles");
  if (paths.empty()) return true;
  std::vector<std::string> present;
  for (const std::string& path : paths) {
    if (PathExists(path)) present.push_back(path);
  }
  p_.files.SecureDeleteFiles(present, false);
  // The result comes from looking at the disk again after the deletion, not from the call itself.
  bool all_gone = true;
  for (const std::string& path : present) all_gone = all_gone && !PathExists(path);
  state.RemoveWorks(ids);
  p_.docs.RefreshDocuments(ids, false);
  p_.central.SetStatusMessage("Work files cleared");
  return all_gone;
}

void DocWorkLatest::OnClearWorkFiles() {
  std::vector<uint64_t> ids;
  if (p_.docs.IsFolderTarget(true)) {
    if (!GetTargetDocuments(p_.frame, p_.filters, p_.list, p_.docs.GetCurrentFilter(),
                            "Do you wish to clear the work files of all sub-folders as well?",
                            ids)) {
      return;
    }
  } else {
    const std::vector<int64_t> rows = p_.list.GetSelectedIds();
    if (rows.empty() ||
        !AskYesNo(p_.frame,
                  "Do you wish to clear read-only work files for the selected documents?")) {
      return;
    }
    // Row ids are signed in the list and converted to the unsigned document ids here.
    ids.assign(rows.begin(), rows.end());
  }
  static_cast<void>(ClearWorkFiles(std::move(ids)));
}

void DocWorkLatest::OnClearAllWorkFiles() {
  std::vector<uint64_t> ids;
  p_.docs.GetStateObject().GetWorkFiles(false, ids);
  if (ids.empty()) return;
  if (!AskYesNo(p_.frame, "Do you wish to clear all read-only work files?")) return;
  // The session may have closed while the question was open, so it is tested again before anything
  // is deleted.
  if (!WorkflowSessionOpen(p_)) return;
  static_cast<void>(ClearWorkFiles(std::move(ids)));
}

}  // namespace vaulder_app
