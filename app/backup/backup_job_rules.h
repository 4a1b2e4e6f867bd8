// The job wizard's checks without widgets: the name a new job is given and the hours of its
// run time limit.
#ifndef APP_BACKUP_BACKUP_JOB_RULES_H
#define APP_BACKUP_BACKUP_JOB_RULES_H

#include <cstdint>
#include <string>
#include <vector>

struct BackupTimeTexts;

namespace vaulder_app {

// The program's display forms of dates and times, for the texts of the job records.
BackupTimeTexts ShownBackupTimeTexts();

enum class JobNameCheck {
  kAccepted,
  kEmpty,      // "Invalid Job Name": "You must assign a name to this job"
  kDuplicate,  // "Duplicate Job Name": "This name is already assigned to another job"
  kForbidden,  // "Invalid Job Name": a character or name a folder cannot have
};

// Checks `typed` trimmed on both sides into `name`. A job's name becomes the name of its
// folder in the store (and a folder name on disk when files are restored), so the characters
// \ / : * ? " < > |, control characters and the names "." and ".." are refused. The duplicate
// check compares bytes, so names that differ only in letter case are two names.
JobNameCheck CheckJobName(const std::string& typed, const std::vector<std::string>& job_names,
                          std::string& name);

// The balloon's title and text of a refused name.
const char* JobNameCheckTitle(JobNameCheck check);
const char* JobNameCheckText(JobNameCheck check);

// The hours field read as a decimal number: its leading digits, 0 when there are none, at
// most INT32_MAX.
int32_t ParseAbortHours(const std::string& text);

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_JOB_RULES_H
