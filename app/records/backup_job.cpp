/*
 * Decides when a backup job is due, records how its runs went and turns schedules and status codes
 * into text. A run's report is opened by ReportJobStart, takes file results while open and is
 * closed by ReportJobSuccess or ReportJobFailure; the counting and text methods then read it.
 * GetJobStatusCode reduces that report to a code of the kind the job keeps, with -1 for success.
 * The due check rests on the schedule members, LastRunEndTime and the creation time. Bad schedules
 * and unknown codes are logged and given a fallback text, while misuse by callers is fatal.
 */
#include "app/records/backup_job.h"

#include <ctime>
#include <mutex>
#include <set>
#include <utility>

#include "engine/base/date_time_format.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/serializer.h"
#include "platform/clock.h"

namespace {

// A step of kDay is a fixed number of seconds, not a calendar day: taken across a daylight-saving
// change it lands an hour off on the local clock.
constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 7 * kDay;
// More backward steps than any schedule rule takes (a monthly search walks at most two
// months); a daylight-saving quirk of the time zone data can never make a check loop.
constexpr int kMaxSteps = 400;

// Logs `text` the first time it is seen in this process: a job with a broken member is read
// at every check and every refresh, and one line says enough.
void LogOnce(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The whole text is the key, so a line with another name or number counts as new. The lock
    // ends with this block, so the line is written without holding it.
    if (!seen.insert(text).second) return;
  }
  vaulder::WriteLogLine(text);
}

std::tm LocalTime(int64_t time) {
  const auto t = static_cast<time_t>(time);
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

// The local moment of `day`'s date at `clock`'s hour and minute, seconds 0; the system
// decides on daylight saving.
int64_t DateAtTime(const std::tm& day, const std::tm& clock) {
  std::tm parts{};
  parts.tm_year = day.tm_year;
  parts.tm_mon = day.tm_mon;
  parts.tm_mday = day.tm_mday;
  parts.tm_hour = clock.tm_hour;
  parts.tm_min = clock.tm_min;
  parts.tm_sec = 0;
  // -1 asks mktime to work out daylight saving for that date; a flag taken from `day` or `clock`
  // could shift the moment by an hour when the two fall in different seasons.
  parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&parts));
}

// Counts months without a break at the year's end: December 2026 is 126 * 12 + 11 = 1523 and
// January 2027 is 1524, so the monthly search can compare with <.
int MonthIndex(const std::tm& parts) { return parts.tm_year * 12 + parts.tm_mon; }

std::string TextOfCode(int32_t code, const char* const* texts, int32_t count, const char* kind) {
  // The range test must come before the array is read. Code 0 finds its text here and is not
  // logged; entry 0 is also the fallback, so it must not be null.
  if (code >= 0 && code < count && texts[code] != nullptr) return texts[code];
  LogOnce(std::string(kind) + ": unknown status code " + std::to_string(code));
  return texts[0];
}

}  // namespace

std::string VaulderBackupJob::StatusText(int32_t code) {
  // Indexed by BackupJobStatusCode: the order must follow the enum, and the count passed below
  // must follow the table.
  static const char* const kTexts[] = {
      "Error: Unknown error",    "Error: Job not downloaded",      "Error: Some files failed",
      "Error: All files failed", "Error: Run time limit exceeded",
  };
  return TextOfCode(code, kTexts, 5, "VaulderBackupJob::GetLastStatus");
}

namespace {
std::string FileStatusText(int32_t code) {
  static const char* const kTexts[] = {
      "Error: Unknown error",
      "Error: File locked",
      "Error: File not found",
      "Error: File access failed",
      "Error: Document object not locked",
      "Error: Document content not downloaded",
      "Error: Document object duplicate id",
      "Error: Insufficient permissions",
      "Error: Document object access failed",
      "Error: Run time limit exceeded",
  };
  return TextOfCode(code, kTexts, 10, "VaulderBackupJobRunReport::FormatStatus");
}
}  // namespace

// ---- VaulderBackupJob ---------------------------------------------------------------------------

void VaulderBackupJob::bufferize(vaulder_serializer& s) {
  // The same calls serve reading and writing, so their order is the stored layout; moving one
  // would misread records already stored.
  s.bufferize(Name);
  s.bufferize(ScheduleKind);
  s.bufferize_time(RunDate);
  s.bufferize_time(RunTime);
  s.bufferize(RunDay);
  s.bufferize(AbortEnabled);
  s.bufferize(AbortHours);
  s.bufferize(LastStatusSuccess);
  s.bufferize(LastFailureCode);
  s.bufferize_time(LastRunStartTime);
  s.bufferize_time(LastRunEndTime);
}

bool VaulderBackupJob::HasValidSchedule() const {
  switch (ScheduleKind) {
    case RunNow:
    case RunOnce:
    case RunDaily:
      return true;
    case RunWeekly:
      return RunDay >= 1 && RunDay <= 7;
    case RunMonthly:
      return RunDay >= 1 && RunDay <= 31;
    default:
      return false;
  }
}

void VaulderBackupJob::LogInvalidSchedule() const {
  LogOnce("VaulderBackupJob: job \"" + Name + "\" has an invalid schedule (kind " +
          std::to_string(ScheduleKind) + ", day " + std::to_string(RunDay) + ")");
}

int64_t VaulderBackupJob::RunOnceMoment() const {
  return DateAtTime(LocalTime(RunDate), LocalTime(RunTime));
}

std::string VaulderBackupJob::GetJobScheduleDescription(const BackupTimeTexts& texts) const {
  if (!texts.moment || !texts.time_of_day) {
    VAULDER_FATAL("VaulderBackupJob::GetJobScheduleDescription");
  }
  if (!HasValidSchedule()) {
    LogInvalidSchedule();
    return vaulder_app::kInvalidScheduleText;
  }
  // RunTime's hour and minute are put on 1 January 1970 so that neither its own date nor its
  // seconds reach the text: 10:00:37 is handed on as 10:00:00.
  std::tm epoch{};
  epoch.tm_year = 70;
  epoch.tm_mday = 1;
  const std::string time_text = texts.time_of_day(DateAtTime(epoch, LocalTime(RunTime)));
  std::string text;
  switch (ScheduleKind) {
    case RunNow:
      text = "Run Now";
      break;
    case RunOnce:
      text = "Run Once at " + texts.moment(RunOnceMoment());
      break;
    case RunDaily:
      text = "Run Daily at " + time_text;
      break;
    case RunWeekly:
      text = "Run Weekly on " + vaulder::DayOfWeekName(RunDay) + " at " + time_text;
      break;
    default:
      text = "Run Monthly on the " + vaulder::DayOfMonthFormat(RunDay) + " of the month at " +
             time_text;
      break;
  }
  if ((ScheduleKind == RunNow || ScheduleKind == RunOnce) && LastRunEndTime != 0) {
    text = "Expired: " + text;
  }
  return text;
}

bool VaulderBackupJob::GetJobDue(int64_t created_at, platform::Clock& clock) const {
  return GetJobDue(created_at, clock.Now());
}

// Finds the latest scheduled moment that is not after `now`, the candidate, and asks whether the
// job has had a run since. Moments missed before it are not counted, so a long absence is made up
// by one run, not several.
bool VaulderBackupJob::GetJobDue(int64_t created_at, int64_t now) const {
  if (!HasValidSchedule()) {
    LogInvalidSchedule();
    return false;
  }
  const std::tm now_parts = LocalTime(now);
  const std::tm run_time = LocalTime(RunTime);
  int64_t candidate = 0;
  switch (ScheduleKind) {
    case RunNow:
      return LastRunEndTime == 0;
    case RunOnce:
      return now >= RunOnceMoment() && LastRunEndTime == 0;
    case RunDaily: {
      candidate = DateAtTime(now_parts, run_time);
      for (int i = 0; candidate > now && i < kMaxSteps; ++i) candidate -= kDay;
      break;
    }
    case RunWeekly: {
      int64_t day = now;
      // tm_wday starts at 0 for Sunday, so RunDay 1 is Sunday and 7 is Saturday. Checked on a
      // Tuesday (2 + 1 = 3), a Monday job (2) steps back one day.
      for (int i = 0; LocalTime(day).tm_wday + 1 != RunDay && i < kMaxSteps; ++i) day -= kDay;
      candidate = DateAtTime(LocalTime(day), run_time);
      // On the right weekday but before the hour, the last moment is a week old: Monday 09:00 for
      // a 10:00 job gives last Monday 10:00.
      if (candidate > now) candidate -= kWeek;
      if (now < candidate) return false;
      break;
    }
    default: {
      const int this_month = MonthIndex(now_parts);
      candidate = DateAtTime(now_parts, run_time);
      for (int i = 0; i < kMaxSteps; ++i) {
        const std::tm parts = LocalTime(candidate);
        const int month = MonthIndex(parts);
        // In the current month only RunDay itself stops the walk; in an earlier month the first
        // day not beyond RunDay does, which gives a short month its last day. For day 31, 20 April
        // walks back to 31 March, while 1 May stops at 30 April, so April's run falls due once May
        // begins.
        const bool step = (month == this_month && parts.tm_mday != RunDay) ||
                          (month < this_month && parts.tm_mday > RunDay) || candidate > now;
        if (!step) break;
        candidate -= kDay;
      }
      if (now < candidate) return false;
      break;
    }
  }
  // A run that ended at the candidate or later covers it, even if it was started for an earlier
  // moment. The creation test keeps a new job from being due for a moment before it existed: made
  // at 11:00, a daily 10:00 job waits for tomorrow.
  return LastRunEndTime < candidate && created_at <= candidate;
}

std::string VaulderBackupJob::GetLastStatus() const {
  if (LastStatusSuccess) return "Success";
  if (LastFailureCode == -1) return "Never Run";
  return StatusText(LastFailureCode);
}

void VaulderBackupJob::SetLastStatusFailure(int32_t code) {
  // -1 would read back as "Never Run"; codes without a text are accepted and read as unknown.
  if (code == -1) VAULDER_FATAL("VaulderBackupJob::SetLastStatusFailure");
  LastStatusSuccess = false;
  LastFailureCode = code;
}

// LastRunEndTime is left to the caller, and without it GetJobDue goes on treating the run as not
// made.
void VaulderBackupJob::SetLastStatusSuccess() {
  LastStatusSuccess = true;
  LastFailureCode = -1;
}

// ---- VaulderBackupJobMetadata / VaulderBackupJobRunMetadata -------------------------------------

void VaulderBackupJobMetadata::bufferize(vaulder_serializer& s) {
  s.bufferize(Folders);
  s.bufferize(Files);
}

void VaulderBackupJobRunMetadata::bufferize(vaulder_serializer& /*serializer*/) {}

// ---- VaulderBackupJobRunReport ------------------------------------------------------------------

void VaulderBackupJobRunReport::bufferize(vaulder_serializer& s) {
  s.bufferize(JobSucceeded);
  s.bufferize(JobFailureCode);
  s.bufferize_time(StartTime);
  s.bufferize_time(EndTime);
  // Each array carries its own length, so a stored report can arrive with unequal ones;
  // IsWellFormed is what tells.
  s.bufferize(FileNames);
  s.bufferize(FileSucceeded);
  s.bufferize(FileStatus);
  s.bufferize_time_array(FileTimes);
}

void VaulderBackupJobRunReport::RequireOpen(const char* function) const {
  if (!IsOpen()) VAULDER_FATAL(function);
}

void VaulderBackupJobRunReport::RequireClosed(const char* function) const {
  if (!IsClosed() || !IsWellFormed()) VAULDER_FATAL(function);
}

bool VaulderBackupJobRunReport::IsWellFormed() const {
  const size_t n = FileNames.size();
  return FileSucceeded.size() == n && FileStatus.size() == n && FileTimes.size() == n;
}

void VaulderBackupJobRunReport::ReportJobStart(int64_t now) {
  // StartTime is also the started flag, so `now` must not be 0.
  if (StartTime != 0) VAULDER_FATAL("VaulderBackupJobRunReport::ReportJobStart");
  StartTime = now;
}

void VaulderBackupJobRunReport::ReportJobSuccess(int64_t now) {
  RequireOpen("VaulderBackupJobRunReport::ReportJobSuccess");
  JobSucceeded = true;
  // Setting EndTime closes the report: any later Report call is fatal.
  EndTime = now;
}

void VaulderBackupJobRunReport::ReportJobFailure(int32_t code, int64_t now) {
  RequireOpen("VaulderBackupJobRunReport::ReportJobFailure");
  JobSucceeded = false;
  JobFailureCode = code;
  EndTime = now;
}

void VaulderBackupJobRunReport::ReportFileSuccess(const std::string& path, int32_t value,
                                                  int64_t now) {
  RequireOpen("VaulderBackupJobRunReport::ReportFileSuccess");
  FileNames.push_back(path);
  FileSucceeded.push_back(true);
  // For a file that succeeded this slot holds the caller's value, not a status code; FormatStatus
  // does not read it then.
  FileStatus.push_back(value);
  FileTimes.push_back(now);
}

void VaulderBackupJobRunReport::ReportFileFailure(const std::string& path, int32_t code,
                                                  int64_t now) {
  RequireOpen("VaulderBackupJobRunReport::ReportFileFailure");
  FileNames.push_back(path);
  FileSucceeded.push_back(false);
  FileStatus.push_back(code);
  FileTimes.push_back(now);
}

void VaulderBackupJobRunReport::ReportJobStart() { ReportJobStart(platform::SystemClock().Now()); }
void VaulderBackupJobRunReport::ReportJobSuccess() {
  ReportJobSuccess(platform::SystemClock().Now());
}
void VaulderBackupJobRunReport::ReportJobFailure(int32_t code) {
  ReportJobFailure(code, platform::SystemClock().Now());
}
void VaulderBackupJobRunReport::ReportFileSuccess(const std::string& path, int32_t value) {
  ReportFileSuccess(path, value, platform::SystemClock().Now());
}
void VaulderBackupJobRunReport::ReportFileFailure(const std::string& path, int32_t code) {
  ReportFileFailure(path, code, platform::SystemClock().Now());
}

namespace {
std::string TimeOrNone(int64_t time, const BackupTimeTexts& texts, const char* caller) {
  if (!texts.moment) VAULDER_FATAL(caller);
  return time == 0 ? std::string("None") : texts.moment(time);
}
}  // namespace

void VaulderBackupJobRunReport::GetJobReport(std::string& status, std::string& start,
                                             std::string& end, const BackupTimeTexts& texts) const {
  RequireClosed("VaulderBackupJobRunReport::GetJobReport");
  status = FormatStatus(JobFailureCode, JobSucceeded);
  start = TimeOrNone(StartTime, texts, "VaulderBackupJobRunReport::GetJobReport");
  end = TimeOrNone(EndTime, texts, "VaulderBackupJobRunReport::GetJobReport");
}

int32_t VaulderBackupJobRunReport::GetFileReportCount() const {
  RequireClosed("VaulderBackupJobRunReport::GetFileReportCount");
  return static_cast<int32_t>(FileNames.size());
}

int32_t VaulderBackupJobRunReport::GetFileFailureReportCount() const {
  RequireClosed("VaulderBackupJobRunReport::GetFileFailureReportCount");
  int32_t failed = 0;
  for (const bool succeeded : FileSucceeded) failed += succeeded ? 0 : 1;
  return failed;
}

void VaulderBackupJobRunReport::GetFileReport(int32_t index, std::string& name, std::string& status,
                                              std::string& time,
                                              const BackupTimeTexts& texts) const {
  RequireClosed("VaulderBackupJobRunReport::GetFileReport");
  if (index < 0 || static_cast<size_t>(index) >= FileNames.size()) {
    VAULDER_FATAL("VaulderBackupJobRunReport::GetFileReport");
  }
  const auto i = static_cast<size_t>(index);
  name = FileNames[i];
  status = FormatStatus(FileStatus[i], FileSucceeded[i]);
  time = TimeOrNone(FileTimes[i], texts, "VaulderBackupJobRunReport::GetFileReport");
}

std::string VaulderBackupJobRunReport::FormatStatus(int32_t code, bool succeeded) {
  if (succeeded) return "Success";
  return FileStatusText(code);
}

int32_t VaulderBackupJobRunReport::GetJobStatusCode() const {
  // A run that failed as a whole did not reach its end: its counts cover part of the files.
  if (!JobSucceeded) {
    // Whole-run failures collapse to two job codes: 9 becomes 4, anything else 0. A report still
    // open has JobSucceeded false and also ends here.
    return JobFailureCode == kRunTimeLimitExceeded ? kBackupJobRunTimeLimitExceeded
                                                   : kBackupJobUnknownError;
  }
  const int32_t files = GetFileReportCount();
  const int32_t failed = GetFileFailureReportCount();
  // This test comes first so that a run without files, 0 of 0, counts as all failed; one failure
  // among three gives kBackupJobSomeFilesFailed.
  if (failed == files) return kBackupJobAllFilesFailed;
  return failed > 0 ? kBackupJobSomeFilesFailed : -1;
}

std::string VaulderBackupJobRunReport::GetRunStatusText() const {
  RequireClosed("VaulderBackupJobRunReport::GetRunStatusText");
  // Shows the run's own reason, which the job code loses: failure 7 reads "Error: Insufficient
  // permissions" here but is 0 in GetJobStatusCode.
  if (!JobSucceeded) return FormatStatus(JobFailureCode, false);
  const int32_t code = GetJobStatusCode();
  return code < 0 ? std::string("Success") : VaulderBackupJob::StatusText(code);
}
