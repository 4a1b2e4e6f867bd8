// What the frame's command handlers reach: the operations of each area, the frame's own state
// and the session commands whose bodies live elsewhere. The areas are adapted to these by the
// shell (an area cannot include the shell); the tests record what reaches them.
#ifndef APP_SHELL_COMMANDS_COMMAND_TARGETS_H
#define APP_SHELL_COMMANDS_COMMAND_TARGETS_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/commands/command_enabling.h"

namespace vaulder_app {

// The documents' commands (the document interface).
class DocumentCommands : public CommandTest {
 public:
  // The id of the document list's selected row; 0 when none.
  virtual uint64_t GetSelectedRowId() = 0;
  // The folder selected in the filter tree is the target and the tree has the focus.
  virtual bool IsFolderTarget() = 0;
  // The default command of the document list (an internal command number), -1 without
  // cached user options.
  virtual int32_t GetDefaultCommand() = 0;

  virtual void CreateDocWizard(const std::string& name, const std::string& template_path) = 0;
  virtual void OnNewFolder() = 0;
  virtual void OnImport() = 0;
  virtual void OnImportDirectory() = 0;
  virtual void OnWorkWithLatestVersion() = 0;
  virtual void DetectNewWorkFiles() = 0;
  virtual void OnClearWorkFiles() = 0;
  virtual void OnClearAllWorkFiles() = 0;
  virtual void EditDocument(uint64_t id, bool choose_application) = 0;
  virtual void OnProperties() = 0;
  virtual void EditDocumentVersions(uint64_t id) = 0;
  virtual void OnSharing() = 0;
  virtual void OnAudit(uint64_t id) = 0;
  // `mode` 1 the Tasks page, 2 the Notes page.
  virtual void EditDocumentProperties(uint64_t id, int32_t mode, const std::string& start_text,
                                      bool read_only) = 0;
  virtual void ViewDocument(uint64_t id, bool choose_application) = 0;
  virtual void MarkAsReadAll() = 0;
  virtual void OnMarkAsRead() = 0;
  virtual void OnExportFolder() = 0;
  virtual void OnExport() = 0;
  // `everything`: every document of the office, else the selection or the selected folder.
  virtual void DoExportToOffice(bool everything) = 0;
  virtual void OnArchive() = 0;
  virtual void OnDownload() = 0;
  virtual void OnDownloadAll() = 0;
  virtual void OnRemoveLocalCopy() = 0;
  virtual void OnSendEmailNotification() = 0;
  virtual void OnAutomaticEmailNotificationOn() = 0;
  virtual void OnAutomaticEmailNotificationOff() = 0;
  virtual void OnCheckOut() = 0;
  virtual void OnCheckIn() = 0;
  virtual void OnUndoCheckOut() = 0;
  virtual void OnOverrideCheckOut() = 0;
  virtual void OnLockInformation() = 0;
  virtual void OnCheckInAll() = 0;
  virtual void OnUndoCheckOutAll() = 0;
  virtual void OnFlag() = 0;
  virtual void OnDelete(bool shift) = 0;
  virtual void OnEmptyDeletedFilter() = 0;
  virtual void OnRestoreDeletedDocument() = 0;
  virtual void SelectAllRows() = 0;
  virtual void OnMove() = 0;
  virtual void OnCopy() = 0;
  virtual void CompareChanges(uint64_t id) = 0;
  virtual void ExploreWorkFiles() = 0;
  virtual void OnEmail() = 0;
  virtual void OnJumpToFolder() = 0;
  virtual void ImportDirectory(const std::string& folder) = 0;
  virtual void ImportFiles(const std::vector<std::string>& paths) = 0;
};

// The messages' commands (the message interface).
class MessageCommands : public CommandTest {
 public:
  virtual bool IsActive() = 0;
  // The session online without the engine-ready requirement.
  virtual bool IsOnline() = 0;
  virtual std::vector<uint64_t> GetSelectedIds() = 0;
  virtual uint64_t GetSelectedRowId() = 0;
  // Whether every (`all`) or some selected message allows command `number`.
  virtual bool IsCommandEnabledFor(const std::vector<uint64_t>& ids, int32_t number, bool all) = 0;

  virtual void ViewMessage(uint64_t id) = 0;
  virtual void ComposeNewMessage(const std::vector<std::string>& names) = 0;
  virtual void ReplyMessage(uint64_t id, bool all_recipients) = 0;
  virtual void ForwardMessage(uint64_t id) = 0;
  virtual void RemoveLocalCopy() = 0;
  virtual void MarkSelectedAsRead() = 0;
  virtual void MarkAllAsRead() = 0;
  virtual void Flag() = 0;
  virtual void ShowAudit(uint64_t id) = 0;
  virtual void EmptyDeletedFilter() = 0;
  virtual void SendEmailNotification() = 0;
  virtual void RestoreDeleted() = 0;
  virtual void Archive() = 0;
  virtual void LaunchArchive() = 0;
  virtual void SelectAll() = 0;
  virtual void Download() = 0;
  virtual void DownloadAll() = 0;
  virtual void Delete(bool shift) = 0;
};

// The backup jobs' commands (the backup interface).
class BackupCommands : public CommandTest {
 public:
  virtual bool IsActive() = 0;
  virtual std::vector<uint64_t> GetSelectedIds() = 0;
  virtual std::vector<uint64_t> FilterEditableJobs(const std::vector<uint64_t>& ids) = 0;
  virtual std::vector<uint64_t> FilterDeletableJobs(const std::vector<uint64_t>& ids) = 0;
  virtual std::vector<uint64_t> FilterJobsBySynchronization(const std::vector<uint64_t>& ids,
                                                            bool synchronised) = 0;

  virtual void CreateJob() = 0;
  virtual void EditJob(uint64_t id) = 0;
  virtual void DeleteSelectedJobs() = 0;
  virtual void ViewReport(uint64_t id) = 0;
  virtual void SelectAllRows() = 0;
};

// The user list's commands (the user directory) and the chat's.
class UserListCommands : public CommandTest {
 public:
  virtual bool IsActive() = 0;
  virtual bool IsSingleSelection() = 0;
  virtual std::vector<std::string> GetSelectedUserNames() = 0;
  // Reads user `name` from the engine client: false when that fails, else `present` tells
  // whether his activity record marks him present.
  virtual bool ReadUserPresence(const std::string& name, bool& present) = 0;

  virtual void SignKeySelected() = 0;
  virtual void FingerprintSelected() = 0;
  virtual void SelectAllRows() = 0;
};

class ChatCommands : public CommandTest {
 public:
  virtual void StartNewChat(const std::vector<std::string>& names) = 0;
};

// The commands the frame runs itself (connect, disconnect, lockout, status, account and
// administration, security policy and key recovery, About, Exit): the router hands their id
// over without a guard of its own, as each of those handlers takes the busy guard itself.
class SessionCommands {
 public:
  virtual ~SessionCommands() = default;
  virtual void OnSessionCommand(uint32_t id) = 0;
};

// The frame as the handlers see it.
class CommandFrame : public SessionFactsSource {
 public:
  // The frame's re-entry flag (the busy guard's).
  virtual bool& BusyFlag() = 0;
  virtual bool IsCentralStarted() = 0;
  // The central interface: show an area with one of its filters; walk the filter history.
  virtual void SetActiveType(int32_t type, uint32_t filter_id) = 0;
  virtual void FilterHistoryBack() = 0;
  virtual void FilterHistoryForward() = 0;
  // The filter shown in the active area.
  virtual uint32_t GetFilter() = 0;
  // The number of objects in a filter of the filter tree.
  virtual uint32_t GetNumObjIDsInFilter(uint32_t filter_id) = 0;
  // The user's options and the office policy in use.
  virtual bool IsFilterHidden(uint32_t filter_id) = 0;
  virtual bool AllowEmailNotification() = 0;
  virtual bool AllowPrint() = 0;
  // The logged-in user's name.
  virtual std::string GetUserName() = 0;
  // A message box with OK and no icon.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_COMMAND_TARGETS_H
