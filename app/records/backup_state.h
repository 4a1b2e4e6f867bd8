// CBackupState: the backup jobs that are running, each with its open run report and the id
// of its file iterator in the document state; local persistent state kind 3, so that a run
// survives a disconnect or a restart.
//
// Serialized form (class tag 0x10010, version 2 only):
//   entry count varint
//   per entry, in job id order: job id varint64, elapsed minutes varint32, run report as an
//     owned object (varint tag 0x1000F, varint version 2, its members), iterator id varint64
// The entry's job header is not stored: the backup interface reads it from the store at
// session start.
//
// The stored state is local data a crash or another program may have damaged: an entry with
// job id 0, a job id twice or a report whose arrays differ in length fails the read (logged),
// and the backup interface then starts with an empty state rather than stopping the client.
//
// GUI thread only (the store at the end of a connection is handed to the GUI thread).
#ifndef APP_RECORDS_BACKUP_STATE_H
#define APP_RECORDS_BACKUP_STATE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/records/backup_job.h"
#include "engine/serialization/serialized_class.h"

class CBackupState : public vaulder::serialized_class<CBackupState, 0x10010, 2, 2> {
 public:
  struct BackupStateInfo {
    uint64_t JobId = 0;
    int32_t ElapsedMinutes = 0;
    std::unique_ptr<VaulderBackupJobRunReport> RunReport;
    std::unique_ptr<VaulderBackupJob> Job;  // not stored
    uint64_t IteratorId = 0;
  };
  // Stores the state (the backup interface's SaveStateNow).
  using Saver = std::function<void()>;

  CBackupState();
  ~CBackupState() override;

  void bufferize(vaulder_serializer& serializer) override;

  // Links the state to its store; AddBackupJob and RemoveBackupJob store through it.
  void SetSessionInfo(Saver saver);

  // A job already running, a zero id or a missing report is a broken invariant. The state
  // is stored afterwards.
  void AddBackupJob(uint64_t job_id, std::unique_ptr<VaulderBackupJobRunReport> report,
                    std::unique_ptr<VaulderBackupJob> job, uint64_t iterator_id);
  // Frees the entry; a job that is not running is a broken invariant. The state is stored
  // afterwards.
  void RemoveBackupJob(uint64_t job_id);
  bool IsJobRunning(uint64_t job_id) const { return entries_.count(job_id) != 0; }

  // These name a running job; any other is a broken invariant.
  int32_t GetElapsedMinutes(uint64_t job_id) const;
  void IncrementElapsedMinutes(uint64_t job_id);
  uint64_t GetBackupIteratorID(uint64_t job_id) const;
  VaulderBackupJobRunReport* GetBackupReport(uint64_t job_id) const;
  // The job's header as last read from the store; null until it was read.
  VaulderBackupJob* GetJob(uint64_t job_id) const;
  void SetJob(uint64_t job_id, std::unique_ptr<VaulderBackupJob> job);

  // The running jobs' ids in ascending order.
  std::vector<uint64_t> GetJobIds() const;
  size_t GetCount() const { return entries_.size(); }

  // Stores the state through the saver (nothing before SetSessionInfo).
  void SaveState();

 private:
  const BackupStateInfo& Entry(uint64_t job_id, const char* function) const;

  std::map<uint64_t, BackupStateInfo> entries_;
  Saver saver_;
};

#endif  // APP_RECORDS_BACKUP_STATE_H
