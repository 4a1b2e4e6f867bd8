// What the backup interface reaches beyond itself. The backup area may not include the shell
// or the document area, so it names here the little it needs: the central interface and the
// frame (`BackupCentral`), the host tree's filter 301 (`BackupFilters`), the job list
// (`BackupListView`, served by CBackupListView), the document state's file iterators and the
// document interface's file step (`BackupDocuments`), and the dialogs (`BackupDialogs`). The
// shell implements them; tests stand in doubles. The engine is the engine port's session,
// objects and users roles (app/core/engine_port.h).
// GUI thread only.
#ifndef APP_BACKUP_BACKUP_SEAMS_H
#define APP_BACKUP_BACKUP_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBackupState;
class VaulderBackupJob;
class VaulderBackupJobMetadata;
class VaulderBackupJobRunReport;
class VaulderFileIterator;
class vaulder_object_info;
class vaulder_serialized_object;
class vaulder_user_info;

namespace vaulder_app {

struct Action;

// The backup jobs' one filter of the host tree.
constexpr uint32_t kBackupJobsFilter = 301;

class BackupFilters {
 public:
  virtual ~BackupFilters() = default;
  virtual bool IsFilterAvailable(uint32_t filter_id) = 0;
  // Records the filter on the object and inserts the id into the filter's sorted list.
  virtual void AddObjIDToFilter(uint32_t filter_id, uint64_t object_id) = 0;
  virtual void RemoveObjIDFromAllFilters(uint64_t object_id) = 0;
  virtual std::vector<uint64_t> GetObjIDsInFilter(uint32_t filter_id) = 0;
  virtual void UpdateObjectCounts() = 0;
  // Selects the filter's item in the host tree.
  virtual void SetFilter(uint32_t filter_id) = 0;
};

// The values of one row of the job list (CBackupInterface::UpdateJobRow gathers them).
struct BackupJobRow {
  uint64_t id = 0;
  std::string name;
  bool local = false;
  bool running = false;
  std::string status;
  int64_t time_shown = 0;  // 0: not set
  std::string schedule;
  int64_t files = 0;
  int64_t position = 0;
  int64_t total_size = 0;
  int64_t completed_size = 0;
  int32_t elapsed_minutes = -1;
};

class BackupListView {
 public:
  virtual ~BackupListView() = default;
  virtual void Clear() = 0;
  // One row per id, in order, each holding only its id until it is filled.
  virtual void SetRowsUserData(const std::vector<uint64_t>& ids) = 0;
  // Finds the row by id or appends one, then sets its cells.
  virtual void SetJobRow(const BackupJobRow& row) = 0;
  virtual void DeleteRow(uint64_t id) = 0;
  virtual bool HasRow(uint64_t id) = 0;
  virtual std::vector<uint64_t> SelectedIds() = 0;
  virtual int32_t RowCount() = 0;
  virtual std::vector<std::string> GetJobNames() = 0;
  virtual void Redisplay() = 0;
  virtual void EnsureRowVisible(uint64_t id) = 0;
  virtual void SelectAll() = 0;
};

class BackupCentral {
 public:
  virtual ~BackupCentral() = default;
  virtual std::string GetUserName() = 0;
  // The frame's session state: 0 closed, 1 online, 2 offline.
  virtual int32_t GetConnectionState() = 0;
  virtual bool IsTransaction() = 0;
  virtual bool IsShutdownPending() = 0;
  virtual int32_t NewActionGroupId() = 0;
  virtual bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) = 0;
  virtual void PostPumpActions() = 0;
  virtual void SetStatusCountText(const std::string& text) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  virtual void DebugLog(const std::string& text) = 0;
  // The current user options' UploadChunkKB as stored.
  virtual int32_t GetUploadChunkKB() = 0;
};

// The document state's file iterators and the document interface's file step.
class BackupDocuments {
 public:
  virtual ~BackupDocuments() = default;
  // The current user's name followed by "'s backups".
  virtual std::string GetBackupsFolderName() = 0;
  // Registers the iterator in the document state (stored with it); answers its id.
  virtual uint64_t AddFileIteratorInfo(std::unique_ptr<VaulderFileIterator> iterator) = 0;
  // The registered iterator, or null when the id is not registered.
  virtual VaulderFileIterator* FindFileIterator(uint64_t iterator_id) = 0;
  // Stores the document state after a change of the iterator's position.
  virtual void FileIteratorChanged(uint64_t iterator_id) = 0;
  virtual void RemoveFileIteratorInfo(uint64_t iterator_id) = 0;
  // The file step for the job's next file.
  virtual void BackupNextFile(uint64_t job_id) = 0;
};

struct BackupJobWizParams;
struct BackupReportParams;

class BackupDialogs {
 public:
  virtual ~BackupDialogs() = default;
  virtual bool AskYesNo(const std::string& text) = 0;
  virtual void Inform(const std::string& text) = 0;
  // The job wizard: -2 closed by the popup registry, 2 cancelled, otherwise finished.
  virtual int RunJobWizard(BackupJobWizParams& params) = 0;
  // The report dialog, modal.
  virtual void ShowReport(BackupReportParams& params) = 0;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_SEAMS_H
