/*
 * Carries server answers and notices over into the document state, the files on disk and the rows
 * on show. The handlers look up a document's work or upload entry in the state object shared
 * through `docs_`, and the entry's lock flag decides whether its file counts as the user's own
 * edit or as a viewing copy. File names are read before their entries are removed, because the
 * wipe and the messages still need them. An upload spans several calls: a create-version answer
 * stores the entry, progress and abort touch it, and the dequeue answer consumes it and may start
 * the job's next step.
 */
#include "app/documents/doc_responses.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QString>
#include <cerrno>
#include <cstdio>

#include "app/core/action.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

// The header supplies the name and folders for the working path, the version summary the last
// complete version id.
constexpr uint32_t kPartsHeaderVersions =
    vaulder_object_info::kHeader | vaulder_object_info::kVersionSummary;

// `lstat` does not follow links, so a dangling symbolic link counts as existing. Any failure of
// the call, such as a folder that may not be searched, reads as missing.
bool FileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Looks at the mode bits alone: 0444 is read-only, 0464 is not, because one write bit for anybody
// is enough. A file that cannot be examined answers false.
bool IsReadOnlyFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

// A failure is only logged. Callers go on to set the entry's lock flag, so flag and file mode can
// differ afterwards.
void MakeWritable(const std::string& path, bool writable) {
  if (!vaulder::SetFileReadOnly(path, !writable)) {
    vaulder::WriteLogLine("CDocInterface: read-only state not changed: " + path);
  }
}

// Never over another file: the document's new place may hold one the user made.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  // The kernel tests for the target and renames in one step, so no file can appear in between. The
  // call also fails across file systems, and callers must handle false.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

std::string Activity(bool uploading) { return uploading ? "uploading" : "editing"; }

// Removes the document's upload entry; the file it was uploading.
std::string TakeUploadFile(CDocState& state, uint64_t id) {
  // The name has to be read before `RemoveUpload`, which drops the entry holding it. The other
  // values are there only because the getter fills them all.
  int32_t version = 0;
  std::string file;
  bool keep_locked = false, secure_delete = false, spare = false, active = false;
  uint64_t iterator = 0, backup = 0, copy_job = 0;
  static_cast<void>(state.GetUploadInfo(id, version, file, keep_locked, secure_delete, spare,
                                        active, iterator, backup, copy_job));
  state.RemoveUpload(id);
  return file;
}

}  // namespace

void AddUniqueString(const std::string& text, std::vector<std::string>& list) {
  if (text.empty()) return;
  // Compared as QString so that letters outside ASCII fold too. The first spelling wins: with
  // "Ann" in the list, "ANN" is not added.
  const QString wanted = QString::fromStdString(text);
  for (const std::string& held : list) {
    if (QString::fromStdString(held).compare(wanted, Qt::CaseInsensitive) == 0) return;
  }
  list.push_back(text);
}

void DocResponses::Message(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(parent_, QStringLiteral("Vaulder"), QString::fromStdString(text),
                                   QMessageBox::Warning, QMessageBox::Ok);
}

bool DocResponses::CanOpenFile(int32_t mode, const std::string& path, const std::string* prompt,
                               bool* cancelled) {
  // Checked before the cast below, so that no number outside the enumeration becomes a `Mode`.
  if (path.empty() || mode < DocumentFileAccess::kRead || mode > DocumentFileAccess::kExclusive) {
    VAULDER_FATAL("CDocInterface::CanOpenFile");
  }
  if (cancelled != nullptr) *cancelled = false;
  const auto access_mode = static_cast<DocumentFileAccess::Mode>(mode);
  if (prompt == nullptr) return files_.CanOpenFile(access_mode, path);
  // Tries again after each Yes. The loop ends when the file opens, when it is gone, when the
  // session is no longer usable, or on another answer.
  for (;;) {
    if (files_.CanOpenFile(access_mode, path)) return true;
    if (!FileExists(path)) return false;
    const QString text =
        QStringLiteral(
            "The following document is currently open in a native application:\n\n%1\n\n%2\n\nDo "
            "you wish to retry?")
            .arg(QString::fromStdString(path), QString::fromStdString(*prompt));
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (cancelled != nullptr) buttons |= QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = vaulder_gui::MessageBoxes().Show(
        parent_, QStringLiteral("Vaulder"), text, QMessageBox::Warning, buttons);
    // The session may have ended while the box was open. The answer is then ignored, even a Yes,
    // and `cancelled` stays false.
    const DocConnectionState state = central_.GetConnectionState();
    if (state != kDocOnline && state != kDocOffline) return false;
    if (answer == QMessageBox::Yes) continue;
    if (answer == QMessageBox::Cancel && cancelled != nullptr) *cancelled = true;
    return false;
  }
}

// Works in two passes. The first sorts out missing, busy and unreadable cases and collects the
// remaining copies; one change test then covers the whole collection, and the second pass keeps,
// asks about, moves or wipes each copy by its result.
void DocResponses::ServerResponseObjectsLocked(const std::vector<uint64_t>& ids,
                                               bool property_change) {
  vaulder_gui::WaitCursor wait;
  // Comes before the property-change return, so the rows are refreshed for that kind of lock too.
  docs_.RefreshDocuments(ids, false);
  if (property_change) return;
  CDocState& state = docs_.GetStateObject();
  std::vector<uint64_t> collected;
  std::vector<bool> outdated;
  std::vector<std::string> new_paths;
  const std::string reason = "It must be closed so that its changed status can be determined.";
  for (const uint64_t id : ids) {
    std::string file;
    int32_t version = 0;
    bool locked = false;
    if (!state.HasWork(id)) continue;
    // A copy must still be marked unlocked when the lock's answer arrives; this handler is what
    // sets the flag.
    if (!state.GetWorkInfo(id, file, version, locked) || locked) {
      VAULDER_FATAL("CDocInterface::ServerResponseObjectsLocked");
    }
    if (!FileExists(file)) {
      state.RemoveWork(id);
      docs_.RefreshDocument(id, false);
      continue;
    }
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kPartsHeaderVersions, true)) continue;
    // Any difference counts, not just a lower number: a copy of version 3 is outdated once the
    // last complete version is 4.
    const bool old = static_cast<uint32_t>(version) != info.get_last_complete_version_id();
    // Read access is enough here, since the change test only has to read the content.
    if (!CanOpenFile(DocumentFileAccess::kRead, file, &reason, nullptr)) {
      // The user gave up waiting: the copy becomes the work file unchecked.
      MakeWritable(file, true);
      state.SetWorkLocked(id, true);
      continue;
    }
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    if (header == nullptr) continue;
    std::string path;
    if (!working_.CreateWorkingFileName(parent_, path, header->GetLeadingString(),
                                        header->GetPathFolders())) {
      continue;
    }
    // The three lists grow together, so index i means the same document in all of them and in
    // `changed` below.
    collected.push_back(id);
    outdated.push_back(old);
    new_paths.push_back(path);
  }
  if (collected.size() != outdated.size()) {
    VAULDER_FATAL("CDocInterface::ServerResponseObjectsLocked");
  }
  if (collected.empty()) return;
  std::vector<bool> changed;
  bool cancelled = false;
  state.IsWorkFilesChanged(collected, checker_, changed, cancelled, nullptr);
  // Results the test did not deliver count as changed. With 5 copies and 2 results, the last 3 are
  // treated as edited, so an untested copy is not wiped unasked as merely outdated.
  changed.resize(collected.size(), true);
  // Zero means no All answer yet. Keep All and Abort All are stored as their single forms, which
  // the later documents then take without a dialog.
  int all_answer = 0;
  for (size_t i = 0; i < collected.size(); ++i) {
    const uint64_t id = collected[i];
    std::string file;
    int32_t version = 0;
    bool locked = false;
    if (!state.GetWorkInfo(id, file, version, locked)) {
      VAULDER_FATAL("CDocInterface::ServerResponseObjectsLocked");
    }
    bool is_changed = changed[i];
    // After a cancelled test, a copy without any write bit is taken as unchanged. A writable one
    // keeps its result and, if untested, leads to the question below.
    if (cancelled && IsReadOnlyFile(file)) is_changed = false;
    if (is_changed) {
      int answer = all_answer;
      if (answer == 0) {
        CEditDocViewFileChangedDialog dialog(parent_, FileNameOfPath(file), outdated[i], false,
                                             collected.size() > 1, true);
        answer = dialog.RunModal();
        // The dialog was closed from outside, not answered. Documents already handled stay
        // handled; this one and those after it keep their entries and files untouched.
        if (answer == vaulder_gui::kPopupKilled) return;
      }
      if (answer == kPromptAbort || answer == kPromptAbortAll) {
        files_.SecureDeleteFiles({file}, false);
        state.RemoveWork(id);
        if (answer == kPromptAbortAll) all_answer = kPromptAbort;
      } else if (answer == kPromptKeep || answer == kPromptKeepAll) {
        MakeWritable(file, true);
        state.SetWorkLocked(id, true);
        if (answer == kPromptKeepAll) all_answer = kPromptKeep;
      } else {
        VAULDER_FATAL("CDocInterface::ServerResponseObjectsLocked");
      }
      docs_.RefreshDocument(id, false);
      continue;
    }
    // An unchanged copy holds nothing of the user's own, so an outdated one goes without a
    // question.
    if (outdated[i]) {
      files_.SecureDeleteFiles({file}, false);
      state.RemoveWork(id);
      docs_.RefreshDocument(id, false);
      continue;
    }
    // The document may have been renamed or refiled since the copy was written. The move comes
    // before the file is made writable, and the entry gets the new path only once the move
    // succeeded.
    if (file != new_paths[i]) {
      if (!MoveWithoutReplacing(file, new_paths[i])) {
        Message("Failed to move file to new name");
        files_.SecureDeleteFiles({file}, false);
        state.RemoveWork(id);
        docs_.RefreshDocument(id, false);
        continue;
      }
      state.SetWorkFilename(id, new_paths[i]);
      file = new_paths[i];
    }
    MakeWritable(file, true);
    state.SetWorkLocked(id, true);
    docs_.RefreshDocument(id, false);
  }
}

// A pending upload ends with the lock, and its work file is wiped. Without an upload, a locked
// work file stays on disk and turns back into a read-only viewing copy.
void DocResponses::ServerResponseObjectsUnlocked(const Action& action) {
  docs_.RefreshDocuments(action.object_ids, false);
  CDocState& state = docs_.GetStateObject();
  std::vector<std::string> wipe;
  std::vector<uint64_t> refresh;
  for (const uint64_t id : action.object_ids) {
    std::string file;
    if (state.HasUpload(id)) {
      state.RemoveUpload(id);
      if (state.GetWorkFilename(id, file)) {
        wipe.push_back(file);
        state.RemoveWork(id);
      }
      refresh.push_back(id);
      continue;
    }
    int32_t version = 0;
    bool locked = false;
    if (!state.GetWorkInfo(id, file, version, locked)) continue;
    if (locked) {
      if (!FileExists(file)) {
        state.RemoveWork(id);
      } else {
        MakeWritable(file, false);
        state.SetWorkLocked(id, false);
      }
    }
    refresh.push_back(id);
  }
  if (!wipe.empty()) files_.SecureDeleteFiles(wipe, false);
  docs_.RefreshDocuments(refresh, false);
  // Comes last, after the old files were handed to the wipe and the rows refreshed.
  if (!action.work_with_ids.empty() && work_with) work_with(action.work_with_ids);
}

// A new version records its upload entry and a roll-back deals with the copy on disk. Other action
// types just refresh the rows.
void DocResponses::ServerResponseObjectsModified(const Action& action) {
  CDocState& state = docs_.GetStateObject();
  bool rewrite = false;
  if (action.type == kActionCreateVersion) {
    if (action.object_ids.size() != 1 || action.version_ids.size() != 1) {
      VAULDER_FATAL("CDocInterface::ServerResponseObjectsModified");
    }
    // The dequeue handler reads this entry back when the upload ends, including the job ids that
    // tell it how to go on.
    state.SetUploadInfo(action.object_ids[0], static_cast<int32_t>(action.version_ids[0]),
                        action.file_path, action.keep_locked, action.secure_delete_source,
                        action.second_upload, action.file_iterator_id, action.backup_marker,
                        action.copy_job_id);
  } else if (action.type == kActionRollBackVersion) {
    if (action.object_ids.size() != 1) {
      VAULDER_FATAL("CDocInterface::ServerResponseObjectsModified");
    }
    const uint64_t id = action.object_ids[0];
    std::string file;
    int32_t version = 0;
    bool locked = false;
    const bool has_work = state.GetWorkInfo(id, file, version, locked);
    if (has_work && locked) {
      // The user's editable copy is never replaced behind their back: it stays as it is, to be
      // checked in or undone like any other edit.
      vaulder::WriteLogLine(
          "CDocInterface::ServerResponseObjectsModified - rollback of a "
          "document open for editing; the work file is kept");
      Message(
          "The following document was rolled back on the server while you have it checked "
          "out for editing:\n\n" +
          FileNameOfPath(file) + "\n\nThe file you are editing has been kept on disk as it is.");
    } else if (has_work) {
      const std::string reason = "It must be closed in order to update the file on disk.";
      // Exclusive access, because the file is to be replaced. The entry is removed whatever the
      // answer, but a file that could not be opened is neither wiped nor rewritten.
      const bool free = CanOpenFile(DocumentFileAccess::kExclusive, file, &reason, nullptr);
      state.RemoveWorks(action.object_ids);
      if (free) {
        files_.SecureDeleteFiles({file}, false);
        rewrite = true;
      }
    }
  }
  docs_.RefreshDocuments(action.object_ids, false);
  if (rewrite && work_with) work_with(action.object_ids);
}

void DocResponses::ServerResponseObjectsDeleted(const std::vector<uint64_t>& ids) {
  CDocState& state = docs_.GetStateObject();
  std::vector<std::string> wipe;
  // The names are collected first, because `RemoveFromAllStates` drops the entries they come from.
  for (const uint64_t id : ids) {
    std::string file;
    if (state.GetWorkFilename(id, file)) wipe.push_back(file);
  }
  state.RemoveFromAllStates(ids);
  docs_.RefreshDocuments(ids, false);
  if (!wipe.empty()) files_.SecureDeleteFiles(wipe, false);
}

// The entry is only marked inactive, not removed, so its file and job ids remain in the state.
void DocResponses::ServerResponseUploadAbort(uint64_t id) {
  CDocState& state = docs_.GetStateObject();
  if (state.HasUpload(id)) {
    state.SetUploadActive(id, false);
    const std::string name = GetDocumentName(id);
    central_.SetStatusMessage(name.empty() ? "Upload aborted" : "Upload aborted: " + name);
  }
  docs_.RefreshDocument(id, false);
}

void DocResponses::ServerResponseUploadProgress(uint64_t id, uint32_t version_id, double progress) {
  if (id == 0 || version_id == 0) VAULDER_FATAL("CDocInterface::ServerResponseUploadProgress");
  docs_.RefreshDocument(id, false, &progress);
}

void DocResponses::ServerNotificationUploadProgress(uint64_t id, double progress) {
  if (id == 0) VAULDER_FATAL("CDocInterface::ServerNotificationUploadProgress");
  docs_.RefreshDocument(id, false, &progress);
}

void DocResponses::ServerResponseUploadDequeue(const Action& action) {
  if (action.object_ids.size() != 1 || action.object_ids[0] == 0) {
    VAULDER_FATAL("CDocInterface::ServerResponseUploadDequeue");
  }
  const uint64_t id = action.object_ids[0];
  CDocState& state = docs_.GetStateObject();
  int32_t version = 0;
  std::string file;
  bool keep_locked = false;
  bool secure_delete = false;
  bool spare = false;
  bool active = false;
  uint64_t iterator = 0;
  uint64_t backup = 0;
  uint64_t copy_job = 0;
  if (!state.GetUploadInfo(id, version, file, keep_locked, secure_delete, spare, active, iterator,
                           backup, copy_job)) {
    VAULDER_FATAL("CDocInterface::ServerResponseUploadDequeue");
  }
  // An import takes its next file in this same step and stores its position: that one store
  // holds this removal too. A store lost between the two leaves the finished upload's entry,
  // which the next login's resume removes silently before the import goes on.
  const bool import_goes_on =
      continue_job && iterator != 0 && backup == 0 && copy_job == 0 && !state.IsStoreSuspended();
  if (import_goes_on) state.SuspendStores();
  // The entry's values are already in locals, so `continue_job` can still be given the ids after
  // the entry is gone.
  state.RemoveUpload(id);
  if (secure_delete) {
    files_.SecureDeleteFiles({file}, false);
    if (state.HasWork(id)) state.RemoveWork(id);
  }
  if (continue_job && (iterator != 0 || backup != 0 || copy_job != 0)) {
    continue_job(iterator, backup, copy_job, action);
  }
  // Must follow `continue_job`, or the removal and the import's new position would not share one
  // store.
  if (import_goes_on) state.ResumeStores();
  if (state.HasWork(id)) {
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, vaulder_object_info::kLock | kPartsHeaderVersions, true)) {
      return;
    }
    bool locked = false;
    // A work file still listed after its document's upload must be marked as checked out.
    if (!state.IsWorkLocked(id, locked) || !locked) {
      VAULDER_FATAL("CDocInterface::ServerResponseUploadDequeue");
    }
    // The work file's content is now the newest version. If the entry stayed at 4 after the upload
    // made version 5, the next lock answer would find 4 != 5 and treat the copy as outdated.
    state.SetWorkVersionID(id, static_cast<int32_t>(info.get_last_complete_version_id()));
    // The lock was not kept past the upload, so the work file becomes a viewing copy again.
    if (!info.get_is_locked_locally()) {
      std::string work;
      if (state.GetWorkFilename(id, work)) MakeWritable(work, false);
      state.SetWorkLocked(id, false);
    }
  }
  docs_.RefreshDocument(id, false);
}

void DocResponses::ServerNotificationLockOverridden(uint64_t id, const std::string& user) {
  CDocState& state = docs_.GetStateObject();
  std::string file;
  int32_t version = 0;
  bool locked = false;
  if (state.GetWorkInfo(id, file, version, locked) && locked) {
    // Removed before the box opens, so the work entry is already gone while the user reads the
    // message.
    state.RemoveWork(id);
    const bool uploading = state.HasUpload(id);
    Message("The lock on the following document, which you were " + Activity(uploading) +
            ", has been overridden:\n\n" + FileNameOfPath(file) +
            "\n\nYour lock was overridden by the following user:\n\n" + user);
    // Also keeps the second block below from running, so the user gets one message for a document
    // both edited and uploading.
    if (uploading) state.RemoveUpload(id);
    // True asks the user before wiping, since the file may hold edits that exist nowhere else.
    files_.SecureDeleteFiles({file}, true);
  }
  // Reached with an upload still listed when there was no locked work entry. The message names the
  // uploaded file, which is left on disk.
  if (state.HasUpload(id)) {
    const std::string upload_file = TakeUploadFile(state, id);
    Message(
        "The lock on the following document, which you were uploading, has been "
        "overriden:\n\n" +
        FileNameOfPath(upload_file) + "\n\nYour lock was overridden by the following user:\n\n" +
        user);
  }
  docs_.RefreshDocument(id, false);
}

void DocResponses::ServerNotificationObjectsDeleted(const std::vector<uint64_t>& ids,
                                                    const std::string& user) {
  // The deletion came from the user's own account, for instance from a second client, so it is
  // handled without messages or questions.
  if (user == docs_.GetCurrentUserName()) {
    ServerResponseObjectsDeleted(ids);
    return;
  }
  CDocState& state = docs_.GetStateObject();
  std::vector<std::string> ask;
  std::vector<std::string> silent;
  for (const uint64_t id : ids) {
    std::string file;
    int32_t version = 0;
    bool locked = false;
    if (state.GetWorkInfo(id, file, version, locked)) {
      state.RemoveWork(id);
      // A checked-out file may hold the user's edits: it gets a message, and its wipe is asked. A
      // viewing copy goes silently.
      if (locked) {
        const bool uploading = state.HasUpload(id);
        Message("The following document, which you were " + Activity(uploading) +
                ", has been deleted:\n\n" + FileNameOfPath(file) +
                "\n\nYour lock was overridden by the following user:\n\n" + user);
        if (uploading) state.RemoveUpload(id);
        ask.push_back(file);
      } else {
        silent.push_back(file);
      }
    }
    if (state.HasUpload(id)) {
      const std::string upload_file = TakeUploadFile(state, id);
      Message("The following document, which you were uploading, has been deleted:\n\n" +
              FileNameOfPath(upload_file) +
              "\n\nYour lock was overridden by the following user:\n\n" + user);
    }
  }
  docs_.RefreshDocuments(ids, false);
  // Wipes wait until the loop is done, so the files to ask about go into one request after the
  // messages.
  if (!ask.empty()) files_.SecureDeleteFiles(ask, true);
  if (!silent.empty()) files_.SecureDeleteFiles(silent, false);
}

std::string DocResponses::GetDocumentName(uint64_t id) {
  vaulder_gui::WaitCursor wait;
  vaulder_object_info info;
  if (!docs_.GetObjectInfo(info, id, vaulder_object_info::kHeader, true)) return {};
  // The cast gives null for a missing header as well as for one of another type, and both return
  // an empty name.
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  return header != nullptr ? header->GetLeadingString() : std::string();
}

}  // namespace vaulder_app
