/*
 * Keeps a map from job id to running backup job and turns it into serialized form and back. Adding
 * or removing a job ends in SaveState, which calls a saver set from outside; the minute counter
 * and SetJob change memory only. The accessors look a job up through Entry, which treats an
 * unknown id as fatal, so a job must be added or read in first. Reading replaces the whole map,
 * and only once each entry has passed its checks.
 */
#include "app/records/backup_state.h"

#include <string>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/serialization/serializer.h"

CBackupState::CBackupState() = default;
CBackupState::~CBackupState() = default;

void CBackupState::bufferize(vaulder_serializer& s) {
  if (s.is_storing()) {
    auto count = static_cast<uint32_t>(entries_.size());
    s.bufferize(count);
    uint32_t written = 0;
    for (auto& [id, entry] : entries_) {
      // The key must equal the entry's JobId, because only JobId is written and the reader
      // rebuilds the key from it.
      if (id == 0 || id != entry.JobId || entry.RunReport == nullptr) {
        VAULDER_FATAL("CBackupState::bufferize");
      }
      uint64_t job_id = entry.JobId;
      s.bufferize(job_id);
      s.bufferize(entry.ElapsedMinutes);
      s.bufferize(entry.RunReport);
      s.bufferize(entry.IteratorId);
      ++written;
    }
    if (written != count) VAULDER_FATAL("CBackupState::bufferize");
    return;
  }
  uint32_t count = 0;
  s.bufferize(count);
  // Entries collect in a local map, so a throw part way through leaves entries_ as it was. Their
  // Job stays null until SetJob supplies it.
  std::map<uint64_t, BackupStateInfo> read;
  for (uint32_t i = 0; i < count; ++i) {
    BackupStateInfo entry;
    s.bufferize(entry.JobId);
    s.bufferize(entry.ElapsedMinutes);
    s.bufferize(entry.RunReport);
    s.bufferize(entry.IteratorId);
    if (entry.JobId == 0) {
      vaulder::throw_serialization_failure("CBackupState::bufferize: an entry without a job id");
    }
    if (!entry.RunReport->IsWellFormed()) {
      vaulder::throw_serialization_failure("CBackupState::bufferize: a malformed run report");
    }
    const uint64_t id = entry.JobId;
    // With ids 5 and 5 the second emplace inserts nothing and returns false, so the read fails
    // instead of silently dropping an entry.
    if (!read.emplace(id, std::move(entry)).second) {
      vaulder::throw_serialization_failure("CBackupState::bufferize: a job id twice");
    }
  }
  entries_ = std::move(read);
}

void CBackupState::SetSessionInfo(Saver saver) { saver_ = std::move(saver); }

void CBackupState::SaveState() {
  if (saver_) saver_();
}

void CBackupState::AddBackupJob(uint64_t job_id, std::unique_ptr<VaulderBackupJobRunReport> report,
                                std::unique_ptr<VaulderBackupJob> job, uint64_t iterator_id) {
  if (job_id == 0 || report == nullptr || entries_.count(job_id) != 0) {
    VAULDER_FATAL("CBackupState::AddBackupJob");
  }
  BackupStateInfo& entry = entries_[job_id];
  entry.JobId = job_id;
  entry.RunReport = std::move(report);
  entry.Job = std::move(job);
  entry.IteratorId = iterator_id;
  // Comes last so that a saver that serializes this state finds the entry complete; bufferize
  // refuses one without a report.
  SaveState();
}

// Erasing destroys the report and the job, so pointers obtained earlier from GetBackupReport or
// GetJob dangle afterwards.
void CBackupState::RemoveBackupJob(uint64_t job_id) {
  if (entries_.erase(job_id) == 0) VAULDER_FATAL("CBackupState::RemoveBackupJob");
  SaveState();
}

const CBackupState::BackupStateInfo& CBackupState::Entry(uint64_t job_id,
                                                         const char* function) const {
  const auto it = entries_.find(job_id);
  if (it == entries_.end()) VAULDER_FATAL(function);
  return it->second;
}

int32_t CBackupState::GetElapsedMinutes(uint64_t job_id) const {
  return Entry(job_id, "CBackupState::GetElapsedMinutes").ElapsedMinutes;
}

void CBackupState::IncrementElapsedMinutes(uint64_t job_id) {
  // Called for its check alone: operator[] on an unknown id would insert an entry with JobId 0,
  // which bufferize refuses.
  Entry(job_id, "CBackupState::IncrementElapsedMinutes");
  ++entries_[job_id].ElapsedMinutes;
}

uint64_t CBackupState::GetBackupIteratorID(uint64_t job_id) const {
  return Entry(job_id, "CBackupState::GetBackupIteratorID").IteratorId;
}

VaulderBackupJobRunReport* CBackupState::GetBackupReport(uint64_t job_id) const {
  return Entry(job_id, "CBackupState::GetBackupReport").RunReport.get();
}

VaulderBackupJob* CBackupState::GetJob(uint64_t job_id) const {
  return Entry(job_id, "CBackupState::GetJob").Job.get();
}

void CBackupState::SetJob(uint64_t job_id, std::unique_ptr<VaulderBackupJob> job) {
  Entry(job_id, "CBackupState::SetJob");
  entries_[job_id].Job = std::move(job);
}

std::vector<uint64_t> CBackupState::GetJobIds() const {
  std::vector<uint64_t> ids;
  ids.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) ids.push_back(id);
  return ids;
}
