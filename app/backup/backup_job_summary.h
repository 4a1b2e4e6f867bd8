// What the backup interface's files share about a job's summary: its header and metadata
// taken out of it, and the wait cursor shown while summaries are read.
#ifndef APP_BACKUP_BACKUP_JOB_SUMMARY_H
#define APP_BACKUP_BACKUP_JOB_SUMMARY_H

#include <cstdint>
#include <memory>
#include <string>

#include "app/backup/backup_seams.h"
#include "app/records/backup_job.h"
#include "engine/records/object_info.h"

namespace vaulder_app::backup_summary {

// The summary's rows need the header and the lock state.
inline constexpr uint32_t kRowMask = vaulder_object_info::kHeader | vaulder_object_info::kLock;

// The summary's header, or null when it holds none of the job's class.
inline VaulderBackupJob* HeaderOf(vaulder_object_info& info) {
  return dynamic_cast<VaulderBackupJob*>(info.get_header_object().get());
}

// Takes the header out of the summary (the caller's own copy); null as HeaderOf.
inline std::unique_ptr<VaulderBackupJob> TakeHeader(vaulder_object_info& info) {
  if (HeaderOf(info) == nullptr) return nullptr;
  return std::unique_ptr<VaulderBackupJob>(
      static_cast<VaulderBackupJob*>(info.get_header_object().release()));
}

// Takes the metadata out of the summary; an empty one when it holds none of the job's class.
inline std::unique_ptr<VaulderBackupJobMetadata> TakeMetadata(vaulder_object_info& info) {
  auto& object = info.get_metadata_object();
  if (dynamic_cast<VaulderBackupJobMetadata*>(object.get()) == nullptr) {
    return std::make_unique<VaulderBackupJobMetadata>();
  }
  return std::unique_ptr<VaulderBackupJobMetadata>(
      static_cast<VaulderBackupJobMetadata*>(object.release()));
}

inline std::string Plural(size_t count) { return count > 1 ? "s" : ""; }

class WaitCursor {
 public:
  explicit WaitCursor(BackupCentral& central) : central_(central) { central_.BeginWaitCursor(); }
  ~WaitCursor() { central_.EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  BackupCentral& central_;
};

}  // namespace vaulder_app::backup_summary

#endif  // APP_BACKUP_BACKUP_JOB_SUMMARY_H
