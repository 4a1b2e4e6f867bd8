// CBackupInterface: the backup jobs of the session. It keeps the running jobs in the backup
// state (local persistent state kind 3), checks the jobs once a minute and starts the due
// ones that are locked here, hands each run to the document interface's file step, uploads
// each run's report as a new version of the job object, keeps the job list and the host
// tree's filter 301 in step with the store, and serves the backup commands.
//
// It is the document interface file step's BackupStatePort: the running job's report, its
// iterator id, SaveStateNow, UpdateJob and UploadBackupReport.
//
// Choices where the rules left the behaviour open, or could not be followed as written:
// - A run that reaches its run time limit ("Abort job if total run time exceeds") is cut off:
//   its iterator moves to its end so the file in flight is the last, and the report closes
//   as failed with code 9 and is uploaded; the job's status is "Error: Run time limit
//   exceeded" (code 4). A limit of 0 hours counts as 1.
// - A state entry whose job is gone (at session start or at report upload) is dropped with
//   its iterator.
// - A delete whose selected jobs are all running queues nothing.
// - A stored state that does not read starts the session with an empty one (logged).
// - A run the user chose not to resume at the login ends as failed (EndUnresumedRuns).
// - A run's files are listed off the GUI thread (BackupFileListing): the job's row shows it
//   "In progress" from the start, with no files yet, and its elapsed minutes count; the run
//   enters the backup state with its list, as the run's start describes it after the list
//   is made. Until then the job can be neither edited nor deleted and is not started again;
//   a session that stops drops the listing (nothing of the run was stored, so the job is due
//   again); a listing that outlasts the run time limit is let go and the run, entered with no
//   files, is cut off at once.
// GUI thread only.
#ifndef APP_BACKUP_BACKUP_INTERFACE_H
#define APP_BACKUP_BACKUP_INTERFACE_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/backup/backup_file_listing.h"
#include "app/backup/backup_seams.h"
#include "app/core/backup_state_port.h"
#include "app/records/backup_state.h"

namespace platform {
class Clock;
}

namespace vaulder_app {

// The backup commands' internal numbers.
enum BackupCommand : int32_t {
  kBackupSelectAll = 84,
  kBackupNewJob = 85,
  kBackupEdit = 86,
  kBackupDelete = 87,
  kBackupViewReport = 88,
};

constexpr uint32_t kBackupObjectType = 3;
// The backup area's kind of local persistent state.
constexpr int32_t kBackupStateKind = 3;

class ObjectsPort;
class SessionPort;
class UsersKeysPort;

class CBackupInterface final : public BackupStatePort {
 public:
  struct Seams {
    BackupCentral& central;
    BackupFilters& filters;
    SessionPort& session;
    ObjectsPort& objects;
    UsersKeysPort& users;
    BackupDocuments& documents;
    BackupDialogs& dialogs;
    platform::Clock& clock;
  };

  explicit CBackupInterface(Seams seams);
  ~CBackupInterface() override;
  CBackupInterface(const CBackupInterface&) = delete;
  CBackupInterface& operator=(const CBackupInterface&) = delete;

  // The job list; null until the view is made. Not owned.
  void SetListView(BackupListView* list) { list_ = list; }

  // ---- Session ----------------------------------------------------------------------------
  void Start();
  void StoreState();
  // At session stop: the state is deleted, the list cleared, active and started cleared.
  void Stop();
  void SetActive(bool active);
  bool IsActive() const { return active_; }
  bool IsStarted() const { return started_; }
  void MaintenanceCheck();
  void DownloadAllUnsynchronizedJobs();
  void DownloadJobs(const std::vector<uint64_t>& ids);
  void DownloadJob(uint64_t job_id) { DownloadJobs({job_id}); }

  // ---- Server responses ------------------------------------------------------------------
  void ServerResponseCreateSuccess(const Action& action);
  void ServerResponseModifySuccess(const Action& action);
  void ServerResponseUploadDequeue(const Action& action);
  void ServerResponseUploadProgress(uint64_t job_id, bool has_entry);
  void ServerResponseRefreshJob(uint64_t job_id) { UpdateJob(job_id, false); }

  // ---- The backup state port of the file step --------------------------------------------
  void ReportFileSuccess(uint64_t job_id, const std::string& path, int64_t version_id) override;
  void ReportFileFailure(uint64_t job_id, const std::string& path, int32_t code) override;
  uint64_t GetBackupIteratorID(uint64_t job_id) override;
  bool GetBackupSources(uint64_t job_id, BackupSources& sources) override;
  void SaveStateNow() override;
  void UpdateJob(uint64_t job_id, bool flag) override;
  // Ends a run: closes its report (code -1: success) and queues its upload.
  void UploadBackupReport(uint64_t job_id, int32_t code) override;
  // The running job's open report.
  VaulderBackupJobRunReport* GetBackupReport(uint64_t job_id);

  // ---- Runs ------------------------------------------------------------------------------
  // Starts a run: its files are listed off the GUI thread, and the run goes on with them.
  void RunJob(uint64_t job_id);
  // The run of the job has started and its files are being listed.
  bool IsJobListing(uint64_t job_id) const { return listings_.count(job_id) != 0; }
  // Continues, at the next login, the run whose file iterator the document state registered
  // under `iterator_id`: the file that was in hand when the last session ended, unless its
  // outcome is in the report, else the next; false when no running job holds that iterator.
  bool ResumeRun(uint64_t iterator_id);
  // Ends, after the login's resume questions, each run whose file iterator is no longer
  // registered (the user chose not to resume it): its report closes as failed with code 0 and
  // is uploaded, so the job leaves the running state with "Error: Unknown error". Runs whose
  // iterator is kept (resumed, or waiting for a cut-off upload) are untouched.
  void EndUnresumedRuns();
  // Cuts the run off at its run time limit (see the top of this file).
  void AbortJob(uint64_t job_id);
  // The version's run report rebuilt from the local store; null when it cannot be rebuilt
  // or is not a closed, well-formed report.
  std::unique_ptr<VaulderBackupJobRunReport> GetBackupReport(uint64_t job_id, uint32_t version);
  CBackupState& GetStateObject();

  // ---- Commands and list -----------------------------------------------------------------
  bool IsCommandEnabled(int32_t command);
  void SelectAll();
  void CreateJob();
  void EditJob(uint64_t job_id);
  void DeleteSelectedJobs();
  void DeleteJobs(const std::vector<uint64_t>& ids);
  void ViewReport(uint64_t job_id);
  void UpdateStatusCount();
  void SetFilter(uint32_t filter_id, bool refresh);
  void DoInitialFilterAndDisplaySequence();
  void RefreshList();
  void UpdateJobs(const std::vector<uint64_t>& ids);

  // Filters of job ids (a job gone from the store is removed from every filter and skipped).
  std::vector<uint64_t> FilterEditableJobs(const std::vector<uint64_t>& ids, bool editable,
                                           bool first_only);
  std::vector<uint64_t> FilterDeletableJobs(const std::vector<uint64_t>& ids, bool first_only);
  std::vector<uint64_t> FilterJobsBySynchronization(const std::vector<uint64_t>& ids,
                                                    bool synchronized, bool first_only);

  uint64_t GetEditedJobId() const { return edited_job_id_; }
  uint32_t GetFilterId() const { return filter_id_; }

 private:
  // The stored state; none when nothing is stored or it does not read (logged).
  std::unique_ptr<CBackupState> RetrieveState();
  // The version's content read as one run report; none when it cannot be rebuilt.
  std::unique_ptr<VaulderBackupJobRunReport> ReconstructRunReport(uint64_t job_id,
                                                                  uint32_t version);
  // Session state 1, the engine online and ready, no shutdown pending.
  bool IsOnlineAndReady();
  // Session state 1 and no shutdown pending.
  bool IsOnline();
  bool IsSessionOpen();
  bool IsJobRunning(uint64_t job_id) const;
  // Running, or its files being listed.
  bool IsJobRunningOrListing(uint64_t job_id) const {
    return IsJobRunning(job_id) || IsJobListing(job_id);
  }
  // The run of the job, its files listed: it enters the backup state and takes its first file.
  void StartListedRun(uint64_t job_id, std::unique_ptr<VaulderFileIterator> files);
  // The listing outlasted the run time limit: it is let go and the run, with no files, cut off.
  void CutOffListing(uint64_t job_id);
  bool IsJobEditable(vaulder_object_info& info);
  // Reads the summary; a job gone from the store is removed from every filter.
  bool ReadJob(uint64_t job_id, uint32_t mask, vaulder_object_info& info);
  void UpdateJobRow(vaulder_object_info& info);
  void FillRows(std::vector<uint64_t> ids);
  void AddToFilter(uint64_t job_id);
  // Drops a running job whose object is gone, with its iterator.
  void DropRun(uint64_t job_id);
  // The run's limit in minutes, or 0 when it has none.
  int64_t LimitMinutes(const VaulderBackupJob& job) const;
  void QueueModify(const vaulder_object_info& info, std::unique_ptr<VaulderBackupJob> header,
                   std::unique_ptr<VaulderBackupJobMetadata> metadata, const char* progress,
                   const char* completion, int32_t group);
  int64_t Now();

  Seams s_;
  BackupListView* list_ = nullptr;
  std::unique_ptr<CBackupState> state_;
  bool active_ = false;
  uint32_t filter_id_ = kBackupJobsFilter;
  bool started_ = false;
  uint64_t edited_job_id_ = 0;
  std::set<uint64_t> aborted_;  // runs cut off at their limit in this session
  // A run whose files are being listed, before it enters the backup state.
  struct Listing {
    std::unique_ptr<BackupFileListing> walk;
    std::string job_name;
    std::string target;
    int32_t elapsed_minutes = 0;  // maintenance checks counted while listing
  };
  std::map<uint64_t, Listing> listings_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_INTERFACE_H
