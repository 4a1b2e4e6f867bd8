/*
 * Opens one document's work file for viewing or editing and keeps the file on disk in step with
 * the document's work entry in CDocState. ViewDocument and EditDocument run the same chain:
 * refusals from the object info, AutoWork, TrustCheck, the warning, a session check, then reuse or
 * writing of the file, and OpenFile. The first step that stops or hands over ends the chain. Work
 * that must run first carries a new view or edit Action, so the chain starts again from the top
 * afterwards and reads the state afresh.
 */
#include "app/documents/workflows/doc_view_edit.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <optional>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_action_group.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/doc_seams.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_work_latest.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr int32_t kEditWarning = 0;
constexpr int32_t kViewWarning = 1;

// Both results are string literals, so the pointer stays valid for as long as the program runs;
// OpenFile relies on that when its launch callback keeps it for a later failure.
const char* Method(bool edit) {
  return edit ? "CDocInterface::EditDocument" : "CDocInterface::ViewDocument";
}

// Changes A to Z only, so the result does not depend on the locale and multi-byte UTF-8 characters
// pass through intact: "AppImage" becomes "appimage".
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Keeps open_with so that the user's choice survives the wait. AutoWork passes no_auto_work as
// true, since its follow-up would otherwise prepare the same folder again.
std::unique_ptr<Action> OpenAction(bool edit, int32_t group, uint64_t id, bool open_with,
                                   bool no_auto_work) {
  auto action = std::make_unique<Action>();
  action->type = edit ? kActionEditDocument : kActionViewDocument;
  action->group_id = group;
  action->object_type = kDocumentObjectType;
  action->object_ids = {id};
  action->open_with = open_with;
  action->no_auto_work = no_auto_work;
  return action;
}

}  // namespace

const std::vector<std::string>& DangerousExtensions() {
  // Entries must be lower case, because IsDangerousExtension lowers only its argument; an entry
  // written "AppImage" would match nothing.
  static const std::vector<std::string> list = {
      // Programs and scripts of the other desktop.
      "exe", "com", "vbs", "pps", "bat", "pif", "js", "shs", "scr", "chm", "dll", "hta", "bas",
      "lnk", "isn", "ade", "adp", "cmd", "cpl", "crt", "hlp", "inf", "ins", "isp", "jse", "mdb",
      "mde", "msc", "msi", "msp", "mst", "pcd", "reg", "sct", "url", "vb", "vbe", "wsc", "wsf",
      "wsh",
      // What a Linux desktop runs or installs when asked to open it: launchers, shell and
      // interpreter scripts, self-contained programs and packages.
      "desktop", "sh", "bash", "zsh", "csh", "ksh", "run", "bin", "appimage", "jar", "py", "pl",
      "rb", "deb", "rpm", "flatpakref"};
  return list;
}

bool IsDangerousExtension(const std::string& extension) {
  const std::vector<std::string>& list = DangerousExtensions();
  return std::find(list.begin(), list.end(), LowerAscii(extension)) != list.end();
}

// Reduces the user's option to a level from 0 to 2, then passes the folder's documents without a
// work entry to WorkWithDocuments. Level 0, an unknown folder or an empty list means go on at
// once. kStop comes only from a cancelled choice dialog, kHandedOver only when the follow-up
// action was taken.
DocViewEdit::Outcome DocViewEdit::AutoWork(bool edit, uint64_t id,
                                           const std::vector<std::string>& folders, bool open_with,
                                           bool no_auto_work) {
  const COptions* options = p_.central.GetUserOptions();
  int32_t level = no_auto_work || options == nullptr ? 0 : options->WorkWithOtherFiles;
  // A level this release does not know (a newer client's option) works like none.
  if (level < 0 || level > 3) level = 0;
  // Level 3 means ask: the dialog's answer replaces it for this run and is stored only when
  // UseAsDefault is set.
  if (level == 3) {
    OptionAutoWorkChoiceDialog choice(p_.frame, WorkflowOnline(p_));
    const int chosen = choice.RunModal();
    if (choice.Cancelled()) return Outcome::kStop;
    level = chosen;
    if (choice.UseAsDefault() && options != nullptr && options->WorkWithOtherFiles != level &&
        trust_.update_options) {
      // The options are const here, so the change goes on a copy, marked Changed, whose ownership
      // passes to the host.
      auto changed = std::make_unique<COptions>(*options);
      changed->WorkWithOtherFiles = level;
      changed->Changed = true;
      trust_.update_options(std::move(changed));
    }
  }
  if (level < 0 || level > 2) VAULDER_FATAL(Method(edit));
  if (level == 0) return Outcome::kGoOn;
  const uint32_t folder = p_.filters.GetPathID(folders);
  if (folder == 0) return Outcome::kGoOn;
  std::vector<int64_t> members;
  p_.filters.GetObjIDsInFilter(folder, members, level == 2);
  const CDocState& state = p_.docs.GetStateObject();
  std::vector<uint64_t> ids;
  for (const int64_t member : members) {
    const auto other = static_cast<uint64_t>(member);
    // Documents with an entry are left as they are. The document being opened is not excluded by
    // its id, so without an entry it is prepared here too.
    if (!state.HasWork(other)) ids.push_back(other);
  }
  if (ids.empty()) return Outcome::kGoOn;
  std::unique_ptr<Action> follow_up =
      OpenAction(edit, p_.actions.NewActionGroupId(), id, open_with, true);
  // When `taken` comes back true the action will open the document later, so this run must end or
  // it would be opened twice.
  bool taken = false;
  static_cast<void>(work_.WorkWithDocuments(std::move(ids), &follow_up, &taken));
  return taken ? Outcome::kHandedOver : Outcome::kGoOn;
}

// Make Trusted and Open With both go on, Open With by setting the caller's open_with so that the
// chooser is used. Export ends the run with its own result, and any other answer stops it.
DocViewEdit::Outcome DocViewEdit::TrustCheck(uint64_t id, const std::string& name, bool& open_with,
                                             bool& exported) {
  const COptions* options = p_.central.GetUserOptions();
  if (options == nullptr || options->IsExtensionTrusted(name)) return Outcome::kGoOn;
  // Only the part after the last dot counts: "a.tar.gz" gives "gz", while "README" and "name."
  // give an empty string.
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  const bool connecting = trust_.connecting && trust_.connecting();
  const bool offer = !IsDangerousExtension(extension) && !WorkflowLockedOut(p_) &&
                     p_.central.GetConnectionState() == kDocOnline && !connecting;
  UntrustedFileDialog prompt(p_.frame, extension, offer);
  switch (prompt.RunModal()) {
    case kPromptMakeTrusted: {
      const bool enabled = trust_.options_enabled && trust_.options_enabled();
      // The prompt was told not to offer Make Trusted when `offer` is false, so getting that
      // answer then is a program error. Whether the Options command is enabled is asked only now,
      // after the prompt has closed.
      if (!offer || !enabled || !trust_.update_options) {
        VAULDER_FATAL("CDocInterface::ViewDocument");
      }
      auto changed = std::make_unique<COptions>(*options);
      changed->AddTrustedExtension(extension);
      trust_.update_options(std::move(changed));
      return Outcome::kGoOn;
    }
    case kPromptOpenWith:
      open_with = true;
      return Outcome::kGoOn;
    case kPromptExport:
      exported = export_.ExportDocument(id, 0, nullptr, false, nullptr);
      return Outcome::kHandedOver;
    default:
      return Outcome::kStop;
  }
}

// Callers pass `wipe` as false when the file is already gone and true when a copy on disk is to be
// replaced. Either way the document has no entry afterwards, so WriteWorkFile has to record a new
// one.
void DocViewEdit::DropWork(uint64_t id, const std::string& file, bool wipe) {
  if (wipe) p_.files.SecureDeleteFiles({file}, false);
  p_.docs.GetStateObject().RemoveWork(id);
  p_.docs.RefreshDocument(id, false);
}

bool DocViewEdit::WriteWorkFile(bool edit, uint64_t id, const std::string& name, uint32_t version,
                                const std::string& path) {
  VersionWriteResult result;
  {
    // The enclosing block ends the wait cursor before any of the message boxes below is shown.
    vaulder_gui::WaitCursor wait;
    result = p_.working.WriteVersionToDisk(p_.frame, id, version, path, false, true, true);
  }
  if (result.success) {
    // The entry is recorded only after a successful write. A view copy also loses its write
    // permission, which ViewDocument later takes as the sign that its content need not be compared
    // for changes.
    ClearExecuteBits(path);
    SetWorkFileReadOnly(path, !edit);
    p_.docs.GetStateObject().SetWorkInfo(
        id, static_cast<int32_t>(version), edit, path,
        result.checksums.empty() ? std::vector<uint32_t>() : result.checksums[0]);
    return true;
  }
  const char* word = edit ? "Edit" : "View";
  if (result.cancelled) {
    p_.central.SetStatusMessage(std::string(word) + " aborted");
  } else if (result.content_missing) {
    ShowBox(p_.frame, "Document needs to be downloaded.", true);
  } else {
    vaulder::WriteLogLine(std::string(Method(edit)) + " - WriteDocumentToDisk returned false");
    ShowBox(p_.frame,
            "Error: Unable to write document data to file for the following document:\n\n" + name +
                "\n\n" + word + " will not continue.",
            true);
    p_.central.SetStatusMessage(std::string(word) + " failed");
  }
  return false;
}

// The result tells whether read marks or receipts were queued, not whether the file opened. A
// written_version of 0 means that an existing file is reopened, so no version number is passed on
// for marking.
bool DocViewEdit::OpenFile(bool edit, uint64_t id, const std::string& path, bool open_with,
                           uint32_t written_version) {
  p_.docs.RefreshDocument(id, false);
  bool queued = false;
  if (WorkflowOnline(p_)) {
    std::vector<uint32_t> versions;
    if (written_version != 0) versions.push_back(written_version);
    queued = MarkReadAndSendReceipts(p_, p_.frame, {id}, versions);
  }
  // A kept file may carry execute permission; the desktop must open it as a document.
  ClearExecuteBits(path);
  // The failure callback can run after this method has returned. It therefore owns what it needs,
  // and the QPointer turns null if the frame has been destroyed by then.
  vaulder_gui::LaunchNativeApp(
      QString::fromStdString(path), p_.frame, open_with, QString(), p_.docs.LaunchContext(),
      [method = Method(edit), frame = QPointer<QWidget>(p_.frame)](const QString& why) {
        vaulder::WriteLogLine(std::string(method) + " - LaunchNativeApp returned false");
        ShowBox(frame,
                "Unable to open application.\n\nIf you have the file already open, use it, or "
                "close it and try again.\n\nThis may also be caused by a document which is not "
                "valid for its file type.\n\nReason: " +
                    why.toStdString() + ".",
                true);
      });
  return queued;
}

// False covers refusals and cancels, but also a plain successful open with nothing queued, so
// callers cannot read it as a failure.
bool DocViewEdit::ViewDocument(uint64_t id, bool open_with, bool no_auto_work) {
  if (WorkflowLockedOut(p_)) return false;
  vaulder_object_info info;
  if (!p_.docs.GetObjectInfo(info, id, kPartsWorkflow, true)) return false;
  const uint32_t complete = info.get_last_complete_version_id();
  if (info.get_is_locked_locally() || info.get_is_synchronizing() || info.get_is_uploading() ||
      complete == 0) {
    return false;
  }
  QWidget* const frame = p_.frame;
  // An empty optional means carry on; a value ends the run with that result. The action passed
  // along leaves no_auto_work false, so the folder is still prepared when the view runs again.
  const std::optional<bool> checked = CheckOneDocument(
      p_, info, "viewed", "View",
      "This document currently has a new version being uploaded to the server that is not yet "
      "complete.\nThe version you will be viewing is the last complete version.\n\nDo you wish "
      "to continue?",
      "This document does not have its newest version downloaded and so that version cannot be "
      "viewed.\n\nDo you wish to instead view the most recent version that you have "
      "downloaded?",
      OpenAction(false, 0, id, open_with, false));
  if (checked) return *checked;

  const VaulderDocument* header = DocumentHeaderOf(info);
  if (header == nullptr) return false;
  const std::string name = header->GetLeadingString();
  const std::vector<std::string> folders = header->GetPathFolders();
  const Outcome work = AutoWork(false, id, folders, open_with, no_auto_work);
  if (work == Outcome::kStop) return false;
  if (work == Outcome::kHandedOver) return true;
  if (!open_with) {
    bool exported = false;
    const Outcome trust = TrustCheck(id, name, open_with, exported);
    if (trust == Outcome::kStop) return false;
    if (trust == Outcome::kHandedOver) return exported;
  }
  WorkflowWarning(p_, kViewWarning, frame);
  // The prompts and the warning can stay on screen for long, so the session is checked after them
  // and before the work state or the disk is touched.
  if (!WorkflowSessionOpen(p_)) return false;

  CDocState& state = p_.docs.GetStateObject();
  std::string file;
  int32_t entry_version = 0;
  bool locked = false;
  const bool had_entry = state.GetWorkInfo(id, file, entry_version, locked);
  if (had_entry) {
    if (locked) {
      ShowBox(frame,
              "You are currently editing this document, so you cannot open it for viewing.\n\n"
              "Please use the 'Edit' command to work with the document.",
              false);
      return false;
    }
    bool rewrite = false;
    if (!PathExists(file)) {
      DropWork(id, file, false);
      rewrite = true;
    } else {
      const std::string reason = "It must be closed in order to determine its status.";
      if (!p_.responses.CanOpenFile(DocumentFileAccess::kRead, file, &reason, nullptr)) {
        return false;
      }
      bool kept_changed = false;
      // A read-only copy is taken as unchanged. A writable one is compared first: changed content
      // leads to the question, unchanged content only gets its read-only state back.
      if (!IsReadOnlyPath(file)) {
        bool cancelled = false;
        const bool changed = state.IsWorkFileChanged(id, p_.checker, cancelled);
        if (cancelled) return false;
        if (changed) {
          const QMessageBox::StandardButton answer = vaulder_gui::MessageBoxes().Show(
              frame, QStringLiteral("Vaulder"),
              QStringLiteral("This document has changed on disk, do you wish to abort the "
                             "changes?"),
              QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
          // Yes wipes the changed file and writes a fresh copy, No opens it as it is and leaves it
          // writable, and any other answer ends the view with file and entry untouched.
          if (answer == QMessageBox::Yes) {
            DropWork(id, file, true);
            rewrite = true;
          } else if (answer == QMessageBox::No) {
            kept_changed = true;
          } else {
            return false;
          }
        } else {
          SetWorkFileReadOnly(file, true);
        }
      }
      // A copy of another version is replaced without asking, for example entry version 1 when
      // `complete` is 2. Kept changes are exempt, or the No answer above would be undone here.
      if (!rewrite && !kept_changed && static_cast<uint32_t>(entry_version) != complete) {
        DropWork(id, file, true);
        rewrite = true;
      }
    }
    if (!rewrite) {
      std::string path;
      // The path is worked out afresh from the document's present name and folders, so it differs
      // from the entry's path once the document has been renamed or moved.
      if (!p_.working.CreateWorkingFileName(frame, path, name, folders)) return false;
      if (path != file) {
        const std::string reason = "It must be closed in order to rename the file on disk.";
        if (!p_.responses.CanOpenFile(DocumentFileAccess::kExclusive, file, &reason, nullptr)) {
          return false;
        }
        if (!MoveWithoutReplacing(file, path)) {
          ShowBox(frame, "Failed to move file to new name.", true);
          return false;
        }
        // The entry follows only after the move has succeeded; a failed move leaves it pointing at
        // the old path, where the file still is.
        state.SetWorkFilename(id, path);
      }
      return OpenFile(false, id, path, open_with, 0);
    }
  }

  std::string path;
  if (!p_.working.CreateWorkingFileName(frame, path, name, folders)) return false;
  if (!had_entry && PathExists(path) &&
      !AskYesNo(frame,
                "A file with the name of the selected document already exists on disk.\n\nDo you "
                "wish to overwrite this file?")) {
    return false;
  }
  const uint32_t version = UsableVersion(info);
  if (!WriteWorkFile(false, id, name, version, path)) return false;
  return OpenFile(false, id, path, open_with, version);
}

// Can run several times for one command: to queue the lock, to queue a download, and at last to
// write or reopen the file. Each run reads the object info again, so a step already done is passed
// over.
bool DocViewEdit::EditDocument(uint64_t id, bool open_with, bool no_auto_work) {
  if (WorkflowLockedOut(p_)) return false;
  vaulder_object_info info;
  if (!p_.docs.GetObjectInfo(info, id, kPartsWorkflow, true)) return false;
  if (!p_.docs.CanEditDocument(info, true)) return false;
  QWidget* const frame = p_.frame;

  if (!info.get_is_locked_locally()) {
    // The lock first; its answer makes any viewing copy the locked one, then the edit runs.
    DocActionGroup group(p_.actions, 0);
    auto lock = std::make_unique<Action>();
    lock->InitLockObjects(group.id(), kDocumentObjectType, {id});
    lock->progress_text = "Locking document...";
    lock->completion_text = "Document lock complete";
    if (!p_.actions.EnqueueAction(std::move(lock), true)) return false;
    // Both actions share the group's id. If the edit cannot be queued the group is dropped, so
    // that no lock is taken without an edit to follow it.
    if (!p_.actions.EnqueueAction(OpenAction(true, group.id(), id, open_with, no_auto_work),
                                  true)) {
      group.Drop();
      return false;
    }
    return group.Finish(true);
  }
  if (info.get_is_unsynchronized()) {
    if (!WorkflowOnline(p_)) {
      ShowBox(frame,
              "You cannot edit this document because it is not downloaded.\nPlease connect in "
              "online mode, download, and try again.",
              false);
      return false;
    }
    std::unique_ptr<Action> edit = OpenAction(true, 0, id, open_with, false);
    return OfferDownload(p_, {id}, "edited", "Edit", info.get_unsynchronized_versions_size(), edit);
  }

  const VaulderDocument* header = DocumentHeaderOf(info);
  if (header == nullptr) return false;
  const std::string name = header->GetLeadingString();
  const std::vector<std::string> folders = header->GetPathFolders();
  const Outcome work = AutoWork(true, id, folders, open_with, no_auto_work);
  if (work == Outcome::kStop) return false;
  if (work == Outcome::kHandedOver) return true;
  if (!open_with) {
    bool exported = false;
    const Outcome trust = TrustCheck(id, name, open_with, exported);
    if (trust == Outcome::kStop) return false;
    if (trust == Outcome::kHandedOver) return exported;
  }
  WorkflowWarning(p_, kEditWarning, frame);
  if (!WorkflowSessionOpen(p_)) return false;

  CDocState& state = p_.docs.GetStateObject();
  const uint32_t complete = info.get_last_complete_version_id();
  std::string file;
  int32_t entry_version = 0;
  bool locked = false;
  if (state.GetWorkInfo(id, file, entry_version, locked)) {
    if (!locked) return false;
    // An existing work file is reopened whatever version its entry names, since it may hold the
    // user's edits and rewriting it would lose them.
    if (PathExists(file)) return OpenFile(true, id, file, open_with, 0);
    DropWork(id, file, false);
  } else {
    std::string path;
    if (!p_.working.CreateWorkingFileName(frame, path, name, folders)) return false;
    if (PathExists(path)) {
      CEditDocFileExistsDialog prompt(frame, name);
      const int answer = prompt.RunModal();
      if (answer == kPromptKeep) {
        // Keep adopts the file found on disk as the work file. It is recorded under the last
        // complete version but with an empty checksum, because its content was not written from
        // that version.
        ClearExecuteBits(path);
        state.SetWorkInfo(id, static_cast<int32_t>(complete), true, path, {});
        return OpenFile(true, id, path, open_with, 0);
      }
      if (answer == kPromptCancel || answer == vaulder_gui::kPopupKilled) return false;
      if (answer != kPromptAbort) VAULDER_FATAL("CDocInterface::EditDocument");
      p_.files.SecureDeleteFiles({path}, false);
    }
  }
  // Reached when the entry's file was missing, when Abort wiped the file found on disk, or when
  // there was neither entry nor file.
  std::string path;
  if (!p_.working.CreateWorkingFileName(frame, path, name, folders)) return false;
  if (!WriteWorkFile(true, id, name, complete, path)) return false;
  return OpenFile(true, id, path, open_with, complete);
}

}  // namespace vaulder_app
