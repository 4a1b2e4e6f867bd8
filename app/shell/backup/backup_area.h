// The backup jobs in the shell: CBackupInterface with its seams served by the main frame, the
// central interface, the host tree's filter 301, the engine port, the documents area's state
// and its backup file step, and the program's dialogs. The central interface owns it as its
// backup area (session start and stop, the filter), and the area registers its backup results
// and the store at the end of a connection with it; the command hub its commands; the frame's
// 60-second timer its maintenance check. The job list (CBackupView in the host's list
// pane) opens menu 56 over the frame's command route and gives Tab back to the filter tree.
// GUI thread only.
#ifndef APP_SHELL_BACKUP_BACKUP_AREA_H
#define APP_SHELL_BACKUP_BACKUP_AREA_H

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/backup_dialogs.h"
#include "app/backup/backup_interface.h"
#include "app/shell/central/central_result_seams.h"
#include "app/shell/central/central_seams.h"
#include "app/shell/commands/command_targets.h"

class QPoint;

namespace platform {
class Clock;
}

namespace vaulder_gui {
class ZRMenu;
}

namespace vaulder_app {

class CBackupListView;
class CBackupView;
class CDocInterface;
class CHostTreeView;
class CMainFrame;

class ShellBackupCentral final : public BackupCentral {
 public:
  explicit ShellBackupCentral(CMainFrame& frame) : frame_(frame) {}
  std::string GetUserName() override;
  int32_t GetConnectionState() override;
  bool IsTransaction() override;
  bool IsShutdownPending() override;
  int32_t NewActionGroupId() override;
  bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) override;
  void PostPumpActions() override;
  void SetStatusCountText(const std::string& text) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void DebugLog(const std::string& text) override;
  int32_t GetUploadChunkKB() override;

 private:
  CMainFrame& frame_;
};

class HostTreeBackupFilters final : public BackupFilters {
 public:
  explicit HostTreeBackupFilters(CHostTreeView& tree) : tree_(tree) {}
  bool IsFilterAvailable(uint32_t filter_id) override;
  void AddObjIDToFilter(uint32_t filter_id, uint64_t object_id) override;
  void RemoveObjIDFromAllFilters(uint64_t object_id) override;
  std::vector<uint64_t> GetObjIDsInFilter(uint32_t filter_id) override;
  void UpdateObjectCounts() override;
  void SetFilter(uint32_t filter_id) override;

 private:
  CHostTreeView& tree_;
};

// The documents area's state and file step, reached through `documents` (none until the
// documents area exists: nothing is registered, logged).
class ShellBackupDocuments final : public BackupDocuments {
 public:
  ShellBackupDocuments(CMainFrame& frame, std::function<CDocInterface*()> documents)
      : frame_(frame), documents_(std::move(documents)) {}
  std::string GetBackupsFolderName() override;
  uint64_t AddFileIteratorInfo(std::unique_ptr<VaulderFileIterator> iterator) override;
  VaulderFileIterator* FindFileIterator(uint64_t iterator_id) override;
  void FileIteratorChanged(uint64_t iterator_id) override;
  void RemoveFileIteratorInfo(uint64_t iterator_id) override;
  void BackupNextFile(uint64_t job_id) override;
  // The documents area's file step, set where the area is made (a run without one is a
  // broken invariant).
  std::function<void(uint64_t job_id)> next_file;

 private:
  CMainFrame& frame_;
  std::function<CDocInterface*()> documents_;
};

class ShellBackupArea final : public CentralArea, public BackupCommands, public BackupResults {
 public:
  // `clock` (the scheduler's and the runs' time) outlives the area.
  ShellBackupArea(CMainFrame& frame, std::function<CDocInterface*()> documents,
                  platform::Clock& clock);
  ~ShellBackupArea() override;
  ShellBackupArea(const ShellBackupArea&) = delete;
  ShellBackupArea& operator=(const ShellBackupArea&) = delete;

  CBackupInterface& Interface() { return *backup_; }
  ShellBackupDocuments& Documents() { return documents_; }
  // The job list (owned by the host's list pane with its view); null once the pane is gone.
  CBackupListView* List();
  // Menu 56 over the job list at `global`, its items enabled by the backup rules and its
  // commands sent through the frame's command route; it stays open (non-modal) until chosen
  // from or dismissed.
  void ShowContextMenu(const QPoint& global);
  // The menu last opened over the list; null before the first.
  vaulder_gui::ZRMenu* ContextMenu() { return context_menu_.get(); }

  // ---- CentralArea ----
  bool Start(SessionInfo& session) override;
  void Stop() override;
  void SetFilter(uint32_t filter_id, bool refresh) override;
  void UpdateStatusText() override;
  // Also the command hub's test of numbers 84 to 88.
  bool IsCommandEnabled(int32_t number) override;

  // ---- BackupCommands ----
  bool IsActive() override;
  std::vector<uint64_t> GetSelectedIds() override;
  std::vector<uint64_t> FilterEditableJobs(const std::vector<uint64_t>& ids) override;
  std::vector<uint64_t> FilterDeletableJobs(const std::vector<uint64_t>& ids) override;
  std::vector<uint64_t> FilterJobsBySynchronization(const std::vector<uint64_t>& ids,
                                                    bool synchronised) override;
  void CreateJob() override;
  void EditJob(uint64_t id) override;
  void DeleteSelectedJobs() override;
  void ViewReport(uint64_t id) override;
  void SelectAllRows() override;

  // ---- BackupResults (registered with the central interface) ----
  void BackupCreateSuccess(Action& action) override;
  void BackupModifySuccess(Action& action) override;
  void BackupUpdateJobs(const Ids& ids) override;
  void BackupRefreshJob(uint64_t id) override;
  void BackupUploadProgress(uint64_t id, uint32_t version) override;
  void BackupUploadDequeue(Action& action) override;
  void BackupStoreState() override;

  // The frame's 60-second timer.
  void MaintenanceCheck();

 private:
  // The backup view is the one shown.
  void SyncActive();

  CMainFrame& frame_;
  ShellBackupCentral central_;
  HostTreeBackupFilters filters_;
  ShellBackupDocuments documents_;
  QtBackupDialogs dialogs_;
  std::unique_ptr<CBackupInterface> backup_;
  QPointer<CBackupView> view_;
  std::unique_ptr<vaulder_gui::ZRMenu> context_menu_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_BACKUP_BACKUP_AREA_H
