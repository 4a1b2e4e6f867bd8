// What the backup interface hands to its wizard and to its report dialogs.
#ifndef APP_BACKUP_BACKUP_PARAMS_H
#define APP_BACKUP_BACKUP_PARAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/backup_job.h"

class QWidget;

namespace vaulder_app {

// The job wizard's input: the header and metadata it fills in place.
struct BackupJobWizParams {
  bool NewJob = true;
  std::vector<std::string> JobNames;  // every listed job, for the duplicate check
  VaulderBackupJob* job = nullptr;
  VaulderBackupJobMetadata* metadata = nullptr;
  QWidget* parent = nullptr;
};

// Both report dialogs' input: the job's runs in version order.
struct BackupReportParams {
  std::string Name;
  std::vector<std::unique_ptr<VaulderBackupJobRunReport>> Reports;
  int32_t SelectedReport = -1;
  QWidget* parent = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_PARAMS_H
