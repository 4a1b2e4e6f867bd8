/*
 * Turns a command id, or a set of dropped paths, into calls on the target interfaces for
 * documents, messages, backup jobs, users, chat and the session. OnCommand first picks out the ids
 * whose meaning depends on the active area or that have a handler of their own, then maps the rest
 * to an internal number whose range selects the area. The area runners share one busy flag held by
 * the frame, so a handler that calls another handler must not hold the guard at that moment.
 * Session state is read afresh through Facts, and the gates combine it with the null tests that
 * later dereferences rely on.
 */
#include "app/shell/commands/frame_commands.h"

#include <filesystem>

#include "engine/base/fatal_error.h"

namespace vaulder_app {
namespace {

// The values are compared with SessionFacts::active_type, a plain int32_t, so they must keep the
// frame's numbering. The enum is unscoped so that these comparisons and the SetActiveType calls
// need no cast.
enum Area : int32_t { kDocuments = 1, kMessages = 2, kBackupJobs = 3, kUsers = 4 };

// Shown by OnDropFiles when at least one folder was taken out and at least one file remains. The
// drop test matches the opening sentence and the closing words, so a new wording has to be changed
// there as well.
constexpr char kMixedDropText[] =
    "You have dropped a mix of files and directories.\n\nVaulder cannot import files and "
    "directories at the same time.\n\nThe directories have been removed from the selection, and "
    "only the files will be imported.\n\nTo import a directory, either drop a single "
    "directory,\nor choose \"Import Directory\" from the menu.";

// The error_code overload makes a failed lookup answer false instead of throwing. A path that does
// not exist is therefore handled as a file by the caller.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

// The struct is copied but its pointers are not owned, so the targets must outlive this object or
// be replaced through SetTargets. The frame is dereferenced without a test and must be set before
// a command runs; the other targets may be null, and their commands then do nothing.
FrameCommands::FrameCommands(const FrameCommandTargets& targets) : t_(targets) {}

CommandAreaTests FrameCommands::AreaTests() const {
  return CommandAreaTests(t_.documents, t_.messages, t_.backup, t_.users, t_.chat);
}

// Either function may be empty. OnNewDocumentOfType tests both before calling them, and the typed
// New commands then do nothing.
void FrameCommands::SetNewDocumentTypes(NewTypeText text, NewTypeFiles files) {
  new_type_text_ = std::move(text);
  new_type_files_ = std::move(files);
}

// Returns a snapshot that does not follow later changes. A handler that has done something slow
// has to call this again, as OnNewChatWithUsers does.
SessionFacts FrameCommands::Facts() {
  SessionFacts facts;
  t_.frame->ReadSessionFacts(facts);
  return facts;
}

// The null test must come before IsCommandEnabled, and callers rely on it when they dereference
// t_.documents afterwards. Waiting and the connection are not tested here; beyond the lockout, the
// decision rests with the rule for the given number.
bool FrameCommands::DocumentGate(int32_t number) {
  return !Facts().locked_out && t_.documents != nullptr && t_.documents->IsCommandEnabled(number);
}

// One snapshot serves the three session tests, so they describe the same moment. This covers only
// what the message commands have in common; selection, online state and the rule of the single
// command are left to the caller.
bool FrameCommands::MessageGate() {
  const SessionFacts facts = Facts();
  return !facts.locked_out && !facts.waiting && facts.SessionOpen() && t_.messages != nullptr;
}

// Unlike MessageGate this does not ask for an open session. Commands that need the server test
// Online themselves, which lets a backup report be viewed while offline.
bool FrameCommands::BackupGate() {
  const SessionFacts facts = Facts();
  return !facts.locked_out && !facts.waiting && t_.backup != nullptr;
}

// The result tells whether the id was recognised, not whether anything ran. A command refused by
// its rule, by the busy flag or by a missing target still returns true.
bool FrameCommands::OnCommand(uint32_t id, bool shift) {
  switch (id) {
    case kIdBack:
      OnBack();
      return true;
    case kIdForward:
      OnForward();
      return true;
    // The three delete ids are equivalent here because OnDelete looks at the active area, not at
    // the id. A message delete that arrives while documents are active deletes documents.
    case kIdDelete:
    case kIdDocumentDelete:
    case kIdMessageDelete:
      OnDelete(shift);
      return true;
    case kIdSelectAll:
      OnSelectAll();
      return true;
    case kIdSearch:
      OnSearch();
      return true;
    case kIdDownload:
    case kIdDownloadSelectedMessages:
      OnDownload(false);
      return true;
    case kIdDownloadAll:
    case kIdDownloadAllMessages:
      OnDownload(true);
      return true;
    case kIdComposeNewMessage:
      OnComposeNewMessage();
      return true;
    case kIdNewChat:
      OnNewChat();
      return true;
    case kIdNewChatWithUsers:
      OnNewChatWithUsers();
      return true;
    // These two go to the session before the number lookup, so they do not depend on having an
    // internal number.
    case kIdAbout:
    case kIdAppExit:
      if (t_.session != nullptr) t_.session->OnSessionCommand(id);
      return true;
    default:
      break;
  }
  int32_t number;
  if (!GetInternalCommand(id, number)) return false;
  // The ranges are tested in ascending order and each later branch relies on the earlier ones
  // having failed. Numbers below the first document command and from
  // kNumberCoordinateResetPassword upwards belong to the session, and what is left after the
  // backup range belongs to the users.
  if (number < kNumberFirstDocument || number >= kNumberCoordinateResetPassword) {
    // The session's commands: their handlers guard themselves.
    if (t_.session != nullptr) t_.session->OnSessionCommand(id);
    return true;
  }
  if (number <= kNumberLastDocument) {
    RunDocumentCommand(id, number);
  } else if (number <= kNumberLastMessage) {
    RunMessageCommand(id);
  } else if (number <= kNumberLastBackup) {
    RunBackupCommand(id);
  } else {
    // Both user commands act on exactly one selected user in the active list, so those conditions
    // are tested once for the two of them.
    BusyGuard guard(t_.frame->BusyFlag());
    if (!guard.Entered()) return true;
    const SessionFacts facts = Facts();
    if (facts.locked_out || facts.waiting || t_.users == nullptr || !t_.users->IsActive() ||
        !t_.users->IsSingleSelection()) {
      return true;
    }
    // Signing a key needs the server, while showing a fingerprint needs just an open session and
    // so also works offline. Another id in this range does nothing.
    if (id == kIdSignKey && facts.Online()) t_.users->SignKeySelected();
    if (id == kIdFingerprint && facts.SessionOpen()) t_.users->FingerprintSelected();
  }
  return true;
}

void FrameCommands::RunDocumentCommand(uint32_t id, int32_t number) {
  // The guard lives until the operation returns, including the time a dialog is open inside it. A
  // command that arrives from within that dialog finds the flag set and stops at the next line.
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered()) return;
  // Import Directory runs under Import's rule (its item shows 18's, which is the same).
  if (id == kIdImportDirectory) number = kNumberImport;
  if (!DocumentGate(number)) return;
  if (id == kIdNewOther || (id >= kIdFirstNewType && id <= kIdLastNewType)) {
    OnNewDocumentOfType(id);
    return;
  }
  // The reference is valid because DocumentGate has refused a null target.
  DocumentCommands& d = *t_.documents;
  // The three functions are tried in turn until one recognises the id. They return true for a
  // known id even when its operation was skipped, which keeps the later ones from being asked.
  // Download and delete ids do not get here, as OnCommand takes them out first.
  if (!RunDocumentFileCommand(id, d) && !RunSelectedRowCommand(id, d)) {
    static_cast<void>(RunDocumentStateCommand(id, d));
  }
}

// Commands that bring documents in or out, onto the disk or off it, or elsewhere in the
// office. False for any other id.
bool FrameCommands::RunDocumentFileCommand(uint32_t id, DocumentCommands& d) {
  switch (id) {
    case kIdNewFolder:
      d.OnNewFolder();
      return true;
    case kIdImport:
      d.OnImport();
      return true;
    case kIdImportDirectory:
      d.OnImportDirectory();
      return true;
    case kIdWorkWithLatestVersion:
      d.OnWorkWithLatestVersion();
      return true;
    case kIdDetectNewWorkFiles:
      d.DetectNewWorkFiles();
      return true;
    case kIdClearWorkFiles:
      d.OnClearWorkFiles();
      return true;
    case kIdClearAllWorkFiles:
      d.OnClearAllWorkFiles();
      return true;
    case kIdExport:
      // One menu command covers two operations, and the target decides at the moment of the call
      // whether a folder or the selected documents are exported.
      if (d.IsFolderTarget()) {
        d.OnExportFolder();
      } else {
        d.OnExport();
      }
      return true;
    case kIdExportToOffice:
      // The argument tells whether all documents are exported: false takes the selection, true
      // takes everything.
      d.DoExportToOffice(false);
      return true;
    case kIdExportAllToOffice:
      d.DoExportToOffice(true);
      return true;
    case kIdDocumentArchive:
      d.OnArchive();
      return true;
    case kIdRemoveLocalCopy:
      d.OnRemoveLocalCopy();
      return true;
    case kIdExploreWorkFolder:
      d.ExploreWorkFiles();
      return true;
    case kIdEmail:
      d.OnEmail();
      return true;
    case kIdMove:
      d.OnMove();
      return true;
    case kIdCopy:
      d.OnCopy();
      return true;
    default:
      return false;
  }
}

// Commands on the selected row alone (none runs without one). False for any other id.
bool FrameCommands::RunSelectedRowCommand(uint32_t id, DocumentCommands& d) {
  // Row id 0 means that nothing is selected, and the operation is then skipped. The id still
  // counts as handled, so the caller does not go on to the next function.
  const auto with_row = [&d](auto operation) {
    const uint64_t row = d.GetSelectedRowId();
    if (row != 0) operation(row);
  };
  switch (id) {
    case kIdEditDocument:
      // The flag selects between the default program (false) and letting the user choose one
      // (true). Edit With and View With differ from the plain commands in this argument alone.
      with_row([&d](uint64_t row) { d.EditDocument(row, false); });
      return true;
    case kIdVersions:
      with_row([&d](uint64_t row) { d.EditDocumentVersions(row); });
      return true;
    case kIdDocumentAudit:
      with_row([&d](uint64_t row) { d.OnAudit(row); });
      return true;
    case kIdNotes:
      // Notes and Tasks share one operation and are told apart by the second argument, 2 here and
      // 1 for Tasks.
      with_row([&d](uint64_t row) { d.EditDocumentProperties(row, 2, std::string(), false); });
      return true;
    case kIdTasks:
      with_row([&d](uint64_t row) { d.EditDocumentProperties(row, 1, std::string(), false); });
      return true;
    case kIdViewDocument:
      with_row([&d](uint64_t row) { d.ViewDocument(row, false); });
      return true;
    case kIdEditWith:
      with_row([&d](uint64_t row) { d.EditDocument(row, true); });
      return true;
    case kIdViewWith:
      with_row([&d](uint64_t row) { d.ViewDocument(row, true); });
      return true;
    case kIdCompareChanges:
      with_row([&d](uint64_t row) { d.CompareChanges(row); });
      return true;
    default:
      return false;
  }
}

// The property pages, locks, notification, flags, read marks, the Deleted folder and the list's
// own commands. False for any other id.
bool FrameCommands::RunDocumentStateCommand(uint32_t id, DocumentCommands& d) {
  switch (id) {
    case kIdProperties:
      d.OnProperties();
      return true;
    case kIdSharing:
      d.OnSharing();
      return true;
    case kIdDocumentMarkAllAsRead:
      d.MarkAsReadAll();
      return true;
    case kIdDocumentMarkAsRead:
      d.OnMarkAsRead();
      return true;
    case kIdDocumentEmailNotification:
      d.OnSendEmailNotification();
      return true;
    case kIdAutomaticEmailOn:
      d.OnAutomaticEmailNotificationOn();
      return true;
    case kIdAutomaticEmailOff:
      d.OnAutomaticEmailNotificationOff();
      return true;
    case kIdCheckOut:
      d.OnCheckOut();
      return true;
    case kIdCheckIn:
      d.OnCheckIn();
      return true;
    case kIdUndoCheckOut:
      d.OnUndoCheckOut();
      return true;
    case kIdOverrideCheckOut:
      d.OnOverrideCheckOut();
      return true;
    case kIdLockInformation:
      d.OnLockInformation();
      return true;
    case kIdCheckInAll:
      d.OnCheckInAll();
      return true;
    case kIdUndoCheckOutAll:
      d.OnUndoCheckOutAll();
      return true;
    case kIdDocumentFlag:
      d.OnFlag();
      return true;
    case kIdDocumentEmptyDeleted:
      d.OnEmptyDeletedFilter();
      return true;
    case kIdRestoreDeletedDocument:
      d.OnRestoreDeletedDocument();
      return true;
    case kIdDocumentSelectAll:
      d.SelectAllRows();
      return true;
    case kIdJumpToFolder:
      d.OnJumpToFolder();
      return true;
    case kIdSearchDocuments:
      // The area can be switched only once the frame's central part has started; before that the
      // command is accepted without effect.
      if (t_.frame->IsCentralStarted()) t_.frame->SetActiveType(kDocuments, kFilterSearchDocuments);
      return true;
    default:
      return false;
  }
}

void FrameCommands::OnNewDocumentOfType(uint32_t id) {
  // Other has no registered type, so the wizard opens with neither a name nor a template.
  if (id == kIdNewOther) {
    t_.documents->CreateDocWizard(std::string(), std::string());
    return;
  }
  std::string description, extension, template_path;
  // Both lookups must succeed, since the description from the first is the key for the second. An
  // id inside the type range with no item text ends here without opening the wizard.
  if (!new_type_text_ || !new_type_text_(id, description)) return;
  if (!new_type_files_ || !new_type_files_(description, extension, template_path)) return;
  // No dot is inserted, so the registered extension must bring its own. "Rich Text Document" with
  // ".rtf" becomes "New Rich Text Document.rtf".
  t_.documents->CreateDocWizard("New " + description + extension, template_path);
}

void FrameCommands::RunMessageCommand(uint32_t id) {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered()) return;
  // Select All is handled ahead of MessageGate because it works on the list alone. It therefore
  // stays available while the frame is waiting or no session is open.
  if (id == kIdMessageSelectAll) {
    if (!Facts().locked_out && t_.messages != nullptr &&
        t_.messages->IsCommandEnabled(kNumberMessageSelectAll)) {
      t_.messages->SelectAll();
    }
    return;
  }
  if (!MessageGate()) return;
  MessageCommands& m = *t_.messages;
  // The selection is read once, so the count and the rule are judged on the same ids.
  const std::vector<uint64_t> ids = m.GetSelectedIds();
  const size_t count = ids.size();
  const bool active = m.IsActive();
  int32_t number;
  // The result can be ignored because OnCommand, the sole caller, has already mapped this id
  // successfully.
  GetInternalCommand(id, number);
  // The last argument of IsCommandEnabledFor asks whether all the ids must allow the command
  // (true) or one is enough (false). With 11 and 12 selected and only 12 allowing, some_any
  // passes, while one fails already on the count.
  const auto one = [&] { return active && count == 1 && m.IsCommandEnabledFor(ids, number, true); };
  const auto some_any = [&] {
    return active && count >= 1 && m.IsCommandEnabledFor(ids, number, false);
  };
  const auto with_row = [&m](auto operation) {
    const uint64_t row = m.GetSelectedRowId();
    if (row != 0) operation(row);
  };
  switch (id) {
    case kIdViewMessage:
      if (one()) with_row([&m](uint64_t row) { m.ViewMessage(row); });
      break;
    case kIdReply:
    case kIdReplyAll:
      if (one()) with_row([&m, id](uint64_t row) { m.ReplyMessage(row, id == kIdReplyAll); });
      break;
    case kIdForwardMessage:
      if (one()) with_row([&m](uint64_t row) { m.ForwardMessage(row); });
      break;
    case kIdMessageAudit:
      if (one()) with_row([&m](uint64_t row) { m.ShowAudit(row); });
      break;
    case kIdMessageRemoveLocalCopy:
      if (some_any()) m.RemoveLocalCopy();
      break;
    case kIdMessageMarkAsRead:
      if (some_any()) m.MarkSelectedAsRead();
      break;
    case kIdMessageFlag:
      if (some_any()) m.Flag();
      break;
    case kIdMessageEmailNotification:
      if (t_.frame->AllowEmailNotification() && some_any()) m.SendEmailNotification();
      break;
    case kIdRestoreDeletedMessage:
      // Restoring accepts several messages but needs the permission of all of them, so neither of
      // the two helpers above fits.
      if (active && count >= 1 && m.IsCommandEnabledFor(ids, number, true)) m.RestoreDeleted();
      break;
    case kIdMessageMarkAllAsRead:
      // The commands on a whole filter ignore the selection and the active list. They need the
      // server and at least one message in the filter.
      if (m.IsOnline() && t_.frame->GetNumObjIDsInFilter(kFilterUnreadMessages) != 0) {
        m.MarkAllAsRead();
      }
      break;
    case kIdMessageEmptyDeleted:
      if (m.IsOnline() && t_.frame->GetNumObjIDsInFilter(kFilterDeletedMessages) != 0) {
        m.EmptyDeletedFilter();
      }
      break;
    case kIdMessageArchive:
      if (m.IsOnline()) m.Archive();
      break;
    case kIdPrint:
      if (active && count >= 1 && t_.frame->AllowPrint()) m.LaunchArchive();
      break;
    case kIdSearchMessages:
      // OnSearchMessages takes its own guard on the same flag. If this one were still held, that
      // guard would not be entered and the search would do nothing.
      guard.Release();
      OnSearchMessages();
      break;
    default:
      break;
  }
}

void FrameCommands::OnSearchMessages() {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered() || !MessageGate()) return;
  const SessionFacts facts = Facts();
  if (t_.frame->IsFilterHidden(kFilterSearchMessages)) return;
  // Both conditions are needed: the search filter counts as already shown only while messages are
  // the active area.
  if (facts.active_type == kMessages && t_.frame->GetFilter() == kFilterSearchMessages) return;
  if (t_.frame->IsCentralStarted()) t_.frame->SetActiveType(kMessages, kFilterSearchMessages);
}

void FrameCommands::RunBackupCommand(uint32_t id) {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered() || t_.backup == nullptr) return;
  BackupCommands& b = *t_.backup;
  // As with messages, selecting rows is tested before the gate, so waiting for the server does not
  // prevent it.
  if (id == kIdSelectAllBackupJobs) {
    if (!Facts().locked_out && b.IsCommandEnabled(kNumberSelectAllBackupJobs)) b.SelectAllRows();
    return;
  }
  if (!BackupGate()) return;
  const bool online = Facts().Online();
  switch (id) {
    case kIdNewBackupJob:
      if (online) b.CreateJob();
      break;
    case kIdEditBackupJob: {
      if (!online || !b.IsActive()) break;
      const std::vector<uint64_t> ids = b.GetSelectedIds();
      if (ids.size() != 1) break;
      const std::vector<uint64_t> editable = b.FilterEditableJobs(ids);
      // The filter was given a single id, so its result holds that job or is empty when the job
      // may not be edited.
      if (!editable.empty()) b.EditJob(editable.front());
      break;
    }
    case kIdDeleteBackupJob: {
      if (!online || !b.IsActive()) break;
      const std::vector<uint64_t> ids = b.GetSelectedIds();
      // The filtered list decides only whether the delete runs. It is not passed on, as
      // DeleteSelectedJobs takes no ids.
      if (!ids.empty() && !b.FilterDeletableJobs(ids).empty()) b.DeleteSelectedJobs();
      break;
    }
    case kIdViewBackupReport: {
      if (!b.IsActive()) break;
      const std::vector<uint64_t> ids = b.GetSelectedIds();
      // There is no online test here. The one selected job must pass the filter for synchronised
      // jobs, otherwise no report opens.
      if (ids.size() == 1 && !b.FilterJobsBySynchronization(ids, true).empty()) {
        b.ViewReport(ids.front());
      }
      break;
    }
    default:
      break;
  }
}

void FrameCommands::OnDownload(bool all) {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered()) return;
  // The active area gives the command its meaning, whichever of the download ids arrived. Areas
  // other than documents and messages leave it without effect.
  const int32_t active = Facts().active_type;
  if (active == kDocuments) {
    if (!DocumentGate(all ? kNumberDownloadAll : kNumberDownload)) return;
    if (all) {
      t_.documents->OnDownloadAll();
    } else {
      t_.documents->OnDownload();
    }
    return;
  }
  if (active != kMessages || !MessageGate()) return;
  MessageCommands& m = *t_.messages;
  if (all) {
    if (m.IsOnline() && t_.frame->GetNumObjIDsInFilter(kFilterDownloadMessages) != 0) {
      m.DownloadAll();
    }
    return;
  }
  const std::vector<uint64_t> ids = m.GetSelectedIds();
  // One selected message that allows the download is enough for the command to run.
  if (!ids.empty() && m.IsCommandEnabledFor(ids, kNumberDownloadSelectedMessages, false)) {
    m.Download();
  }
}

void FrameCommands::OnDelete(bool shift) {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered()) return;
  const SessionFacts facts = Facts();
  if (facts.locked_out) return;
  // Each delete runs only under its own rule, whichever way it arrived.
  switch (facts.active_type) {
    case kDocuments:
      if (DocumentGate(kNumberDocumentDelete)) t_.documents->OnDelete(shift);
      break;
    case kMessages:
      if (t_.messages != nullptr && t_.messages->IsCommandEnabled(kNumberMessageDelete)) {
        t_.messages->Delete(shift);
      }
      break;
    case kBackupJobs:
      // Shift is dropped here because deleting backup jobs has no variant that takes it.
      if (t_.backup != nullptr && t_.backup->IsCommandEnabled(kNumberDeleteBackupJob)) {
        t_.backup->DeleteSelectedJobs();
      }
      break;
    // The user list has no delete, so the command ends here without an operation.
    default:
      break;
  }
}

void FrameCommands::OnSelectAll() {
  // No guard is taken at this point, because the calls to OnCommand below lead to runners that
  // take their own. The user case has no such runner and takes the guard itself.
  const int32_t active = Facts().active_type;
  switch (active) {
    case kDocuments:
      OnCommand(kIdDocumentSelectAll);
      return;
    case kMessages:
      OnCommand(kIdMessageSelectAll);
      return;
    case kBackupJobs:
      OnCommand(kIdSelectAllBackupJobs);
      return;
    case kUsers: {
      BusyGuard guard(t_.frame->BusyFlag());
      if (!guard.Entered() || Facts().locked_out || t_.users == nullptr) return;
      if (t_.users->IsCommandEnabled(kNumberSelectAllUsers)) t_.users->SelectAllRows();
      return;
    }
    default:
      // An active type outside the four areas is treated as a broken program state and not as a
      // refused command, so a new area needs a case here.
      vaulder::FatalError("MainFrm", "CMainFrame::OnSelectAll", __LINE__);
  }
}

void FrameCommands::OnSearch() {
  // Like OnSelectAll this holds no guard, since both paths enter one. Every area except messages
  // searches the documents.
  if (Facts().active_type == kMessages) {
    OnSearchMessages();
  } else {
    OnCommand(kIdSearchDocuments);
  }
}

// Names count only while the user list is active. Otherwise the result is empty, and a message or
// chat starts without anyone filled in.
std::vector<std::string> FrameCommands::SelectedUserNamesWhenActive() {
  if (t_.users != nullptr && t_.users->IsActive()) return t_.users->GetSelectedUserNames();
  return {};
}

void FrameCommands::OnComposeNewMessage() {
  BusyGuard guard(t_.frame->BusyFlag());
  // The order matters: MessageGate has to refuse a null message target before IsOnline is called
  // on it.
  if (!guard.Entered() || !MessageGate() || !t_.messages->IsOnline()) return;
  t_.messages->ComposeNewMessage(SelectedUserNamesWhenActive());
}

void FrameCommands::OnNewChat() {
  // The chat's rule refuses while the frame is busy: it is asked before this command makes
  // the frame busy.
  if (Facts().locked_out || t_.chat == nullptr || !t_.chat->IsCommandEnabled(kNumberNewChat)) {
    return;
  }
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered()) return;
  t_.chat->StartNewChat(SelectedUserNamesWhenActive());
}

void FrameCommands::OnNewChatWithUsers() {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered() || t_.users == nullptr || t_.chat == nullptr) return;
  SessionFacts facts = Facts();
  if (facts.locked_out || facts.waiting) return;
  const std::string me = t_.frame->GetUserName();
  bool someone = false;
  for (const std::string& name : t_.users->GetSelectedUserNames()) {
    bool present = false;
    // An unreadable user ends the loop, but somebody found earlier still counts. If alice comes
    // first and cannot be read, bob is not looked at and no chat starts.
    if (!t_.users->ReadUserPresence(name, present)) break;
    if (present && name != me) someone = true;
  }
  facts = Facts();  // reading the users may take a while; the session may have ended
  if (facts.Online() && someone) t_.chat->StartNewChat(SelectedUserNamesWhenActive());
}

void FrameCommands::OnBack() {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered()) return;
  const SessionFacts facts = Facts();
  if (facts.locked_out || !facts.SessionOpen()) return;
  // Position 0 is the oldest entry, so there is nothing to go back to; an empty history at
  // position -1 is refused as well.
  if (facts.history_position > 0) t_.frame->FilterHistoryBack();
}

void FrameCommands::OnForward() {
  BusyGuard guard(t_.frame->BusyFlag());
  if (!guard.Entered()) return;
  const SessionFacts facts = Facts();
  if (facts.locked_out || !facts.SessionOpen()) return;
  // With three entries, position 1 passes because 1 < 2, and position 2 is the last and is
  // refused. The lower bound keeps out -1, which means that there is no current entry.
  if (facts.history_position >= 0 && facts.history_position < facts.history_count - 1) {
    t_.frame->FilterHistoryForward();
  }
}

void FrameCommands::OnDropFiles(const std::vector<std::string>& dropped) {
  if (t_.frame->BusyFlag()) return;
  BusyGuard guard(t_.frame->BusyFlag());
  if (!DocumentGate(kNumberImport)) return;
  std::vector<std::string> paths = dropped;
  bool removed_folder = false;
  // A single path is left alone even when it is a folder, so that it can reach ImportDirectory
  // below.
  if (paths.size() > 1) {
    // Going from the back keeps the remaining indexes valid, because an erase moves only entries
    // already visited. For a.txt, d, b.txt the loop keeps index 2, erases 1 and keeps 0. The test
    // runs before the decrement, so the unsigned index does not wrap inside the body.
    for (size_t i = paths.size(); i-- > 0;) {
      if (IsFolder(paths[i])) {
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
        removed_folder = true;
      }
    }
  }
  // Several folders without a file leave nothing, and the drop then ends without a message. This
  // test also has to precede the calls to front().
  if (paths.empty()) return;
  if (removed_folder) t_.frame->ShowMessage(kMixedDropText);
  if (IsFolder(paths.front())) {
    t_.documents->ImportDirectory(paths.front());
  } else {
    t_.documents->ImportFiles(paths);
  }
}

}  // namespace vaulder_app
