/*
 * Checks what a user enters for a backup job. A typed name is trimmed and sorted into one result,
 * which the title and text functions turn into a message, and the hours of the time limit are read
 * leniently, without an error result.
 */
#include "app/backup/backup_job_rules.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/records/backup_job.h"
#include "gui_components/utilities/date_time_text.h"

namespace vaulder_app {

BackupTimeTexts ShownBackupTimeTexts() {
  return {vaulder_gui::DateTimeString, vaulder_gui::TimeString};
}

namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

JobNameCheck CheckJobName(const std::string& typed, const std::vector<std::string>& job_names,
                          std::string& name) {
  size_t begin = 0;
  size_t end = typed.size();
  while (begin < end && IsBlank(typed[begin])) ++begin;
  while (end > begin && IsBlank(typed[end - 1])) --end;
  // The trimmed name is handed back even when it is refused.
  name = typed.substr(begin, end - begin);
  if (name.empty()) return JobNameCheck::kEmpty;
  if (name == "." || name == "..") return JobNameCheck::kForbidden;
  for (const char c : name) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr) {
      return JobNameCheck::kForbidden;
    }
  }
  // The comparison is exact, so "Mail" and "mail" are different names.
  if (std::find(job_names.begin(), job_names.end(), name) != job_names.end()) {
    return JobNameCheck::kDuplicate;
  }
  return JobNameCheck::kAccepted;
}

const char* JobNameCheckTitle(JobNameCheck check) {
  return check == JobNameCheck::kDuplicate ? "Duplicate Job Name" : "Invalid Job Name";
}

const char* JobNameCheckText(JobNameCheck check) {
  switch (check) {
    case JobNameCheck::kEmpty:
      return "You must assign a name to this job";
    case JobNameCheck::kDuplicate:
      return "This name is already assigned to another job";
    case JobNameCheck::kForbidden:
      return "A job name cannot be \".\" or \"..\" and cannot contain control characters or "
             "any of these characters: \\ / : * ? \" < > |";
    default:
      return "";
  }
}

int32_t ParseAbortHours(const std::string& text) {
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at each digit keeps the 64-bit value from overflowing however long the text is.
    // "12h" gives 12, "" gives 0 and "99999999999" gives 2147483647.
    value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  }
  return static_cast<int32_t>(value);
}

}  // namespace vaulder_app
