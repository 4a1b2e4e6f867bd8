// BackupStatePort: what the documents area's backup file step and its upload-finished answer
// reach of the backup area: the running job's report (a file backed up, a file that failed
// with its code), the id of the run's file iterator, what the job backs up (where the step may
// read), the store of the backup state, the job's row and the end of a run (the report's
// upload). The backup area implements it over its `CBackupState` and `CBackupInterface`;
// app/testing/recording_backup_state.h records it for tests. Without Qt, so that both sides and
// the tests may include it.
//
// A job that is not running (not in the backup state) is a broken invariant of the caller for
// every job operation; the implementation stops through the fatal-error routine naming
// "CBackupState::GetBackupReport" (the report operations) or
// "CBackupState::GetBackupIteratorID".
//
// GUI thread only.
#ifndef APP_CORE_BACKUP_STATE_PORT_H
#define APP_CORE_BACKUP_STATE_PORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder_app {

// Why a file of a backup run failed, as the run report keeps it.
enum BackupFileStatusCode : int32_t {
  kBackupFileUnknownError = 0,
  kBackupFileLocked = 1,             // access denied
  kBackupFileNotFound = 2,           // the file or its folder is missing
  kBackupFileAccessFailed = 3,       // any other open or size failure, or a name no document has
  kBackupDocumentNotLocked = 4,      // the document is not locked by this user here
  kBackupDocumentNotDownloaded = 5,  // some version's content is not held locally
  kBackupDocumentDuplicateId = 6,
  kBackupInsufficientPermissions = 7,  // the user lacks permission bit 0x40 on the document
  kBackupDocumentAccessFailed = 8,
};

// The report's text of a failure code ("Error: File locked" ...); null for a code outside 0
// to 8.
const char* BackupFileStatusText(int32_t code);

// What a backup job backs up, as its stored description lists it: the folders walked and the
// files named one by one.
struct BackupSources {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

class BackupStatePort {
 public:
  virtual ~BackupStatePort() = default;

  // The running job's report: `path` backed up as version `version_id` (now).
  virtual void ReportFileSuccess(uint64_t job_id, const std::string& path, int64_t version_id) = 0;
  // The running job's report: `path` failed with `code` (now).
  virtual void ReportFileFailure(uint64_t job_id, const std::string& path, int32_t code) = 0;
  // The id under which the run's file iterator is registered in the document state.
  virtual uint64_t GetBackupIteratorID(uint64_t job_id) = 0;
  // What the job backs up, read from its stored description (a running job's cannot change);
  // false when the job cannot be read.
  [[nodiscard]] virtual bool GetBackupSources(uint64_t job_id, BackupSources& sources) = 0;
  // Stores the backup state (local persistent state kind 3) unless the user has a null key; a
  // failed store is a broken invariant.
  virtual void SaveStateNow() = 0;
  // Refreshes the job's row in the backup list.
  virtual void UpdateJob(uint64_t job_id, bool flag) = 0;
  // Ends the run with `failure_code` (-1: success; the file step always passes -1): refreshes
  // the job's row and queues the upload of the run report as a new version of the job.
  virtual void UploadBackupReport(uint64_t job_id, int32_t failure_code) = 0;
};

}  // namespace vaulder_app

#endif  // APP_CORE_BACKUP_STATE_PORT_H
