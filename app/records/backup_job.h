// The backup job's records: the job object's header (`VaulderBackupJob`), its metadata
// (`VaulderBackupJobMetadata`: what it backs up), the metadata of each of its versions
// (`VaulderBackupJobRunMetadata`, no members) and the content of each version, one run's
// report (`VaulderBackupJobRunReport`).
//
// Serialized forms (version 2 only; strings, varints of the 32-bit pattern, 8-byte times):
//   VaulderBackupJob 0x1000C: name string, schedule kind varint, run date time, run time
//     time, run day varint, abort enabled bool, abort hours varint, last status success bool,
//     last failure code varint (-1: five bytes), last run start time, last run end time
//   VaulderBackupJobMetadata 0x1000D: folders string array, files string array
//   VaulderBackupJobRunMetadata 0x1000E: nothing
//   VaulderBackupJobRunReport 0x1000F: job succeeded bool, job failure code varint, start
//     time, end time, file names string array, file succeeded bool array, file status varint
//     array, file times time array (the four arrays parallel)
//
// Every date and time the schedule takes apart or builds is local time as the C library
// gives it (TZ), the system deciding on daylight saving.
//
// Jobs and reports come from the store, written by other clients: a schedule the rules
// cannot follow (a kind outside 0 to 4, a weekly day outside 1 to 7, a monthly day outside
// 1 to 31) reads "Invalid schedule" and is never due; a status code without a text reads
// "Error: Unknown error"; both are logged once per value. A report whose four arrays differ
// in length is malformed (IsWellFormed); its readers treat it as one that could not be read.
#ifndef APP_RECORDS_BACKUP_JOB_H
#define APP_RECORDS_BACKUP_JOB_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/serialization/serialized_class.h"

namespace platform {
class Clock;
}

enum BackupScheduleKind : int32_t {
  RunNow = 0,
  RunOnce = 1,
  RunDaily = 2,
  RunWeekly = 3,
  RunMonthly = 4,
};

// The job's last failure (LastFailureCode); -1 is none.
enum BackupJobStatusCode : int32_t {
  kBackupJobUnknownError = 0,
  kBackupJobNotDownloaded = 1,
  kBackupJobSomeFilesFailed = 2,
  kBackupJobAllFilesFailed = 3,
  kBackupJobRunTimeLimitExceeded = 4,
};

namespace vaulder_app {
inline constexpr const char* kInvalidScheduleText = "Invalid schedule";
}  // namespace vaulder_app

// How the records' texts write times. The user interface passes its display forms, so that a
// job's schedule and reports read like every other time in the program; both must be set.
struct BackupTimeTexts {
  std::function<std::string(int64_t)> moment;       // a date and time
  std::function<std::string(int64_t)> time_of_day;  // the time alone
};

class VaulderBackupJob : public vaulder::serialized_class<VaulderBackupJob, 0x1000C, 2, 2> {
 public:
  VaulderBackupJob() = default;
  VaulderBackupJob(const VaulderBackupJob&) = default;
  VaulderBackupJob& operator=(const VaulderBackupJob&) = default;
  ~VaulderBackupJob() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  // The schedule as the list shows it ("Run Daily at 10:00", "Expired: Run Now"), or
  // "Invalid schedule".
  std::string GetJobScheduleDescription(const BackupTimeTexts& texts) const;
  // Whether the job should start now; `created_at` is the job object's creation time.
  bool GetJobDue(int64_t created_at, platform::Clock& clock) const;
  bool GetJobDue(int64_t created_at, int64_t now) const;
  // Whether the schedule's members are ones the rules can follow.
  bool HasValidSchedule() const;
  // "Success", "Never Run" or the failure code's text.
  std::string GetLastStatus() const;
  // Records a failed run; code -1 is a broken invariant.
  void SetLastStatusFailure(int32_t code);
  // Records a successful run.
  void SetLastStatusSuccess();
  // The status text of a job's failure code; a code without one is "Error: Unknown error",
  // logged once per code.
  static std::string StatusText(int32_t code);

  std::string Name;
  int32_t ScheduleKind = RunNow;
  int64_t RunDate = 0;
  int64_t RunTime = 0;
  int32_t RunDay = 1;
  bool AbortEnabled = true;
  int32_t AbortHours = 1;
  bool LastStatusSuccess = false;
  int32_t LastFailureCode = -1;
  int64_t LastRunStartTime = 0;
  int64_t LastRunEndTime = 0;

 private:
  // The moment of a Run Once job: RunDate's day at RunTime's hour and minute.
  int64_t RunOnceMoment() const;
  void LogInvalidSchedule() const;
};

class VaulderBackupJobMetadata
    : public vaulder::serialized_class<VaulderBackupJobMetadata, 0x1000D, 2, 2> {
 public:
  VaulderBackupJobMetadata() = default;
  VaulderBackupJobMetadata(const VaulderBackupJobMetadata&) = default;
  VaulderBackupJobMetadata& operator=(const VaulderBackupJobMetadata&) = default;
  ~VaulderBackupJobMetadata() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  std::vector<std::string> Folders;  // backed up whole, with every file below them
  std::vector<std::string> Files;
};

class VaulderBackupJobRunMetadata
    : public vaulder::serialized_class<VaulderBackupJobRunMetadata, 0x1000E, 2, 2> {
 public:
  VaulderBackupJobRunMetadata() = default;
  ~VaulderBackupJobRunMetadata() override = default;
  void bufferize(vaulder_serializer& serializer) override;
};

class VaulderBackupJobRunReport
    : public vaulder::serialized_class<VaulderBackupJobRunReport, 0x1000F, 2, 2> {
 public:
  // File status codes 0 to 8 are the file step's (app/core/backup_state_port.h); a run cut
  // off at its run time limit closes with this one.
  static constexpr int32_t kRunTimeLimitExceeded = 9;
  VaulderBackupJobRunReport() = default;
  VaulderBackupJobRunReport(const VaulderBackupJobRunReport&) = default;
  VaulderBackupJobRunReport& operator=(const VaulderBackupJobRunReport&) = default;
  ~VaulderBackupJobRunReport() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  // `now` is the time the call is made. Each checks its precondition (start: not started;
  // the others: open) as a broken invariant.
  void ReportJobStart(int64_t now);
  void ReportJobSuccess(int64_t now);
  void ReportJobFailure(int32_t code, int64_t now);
  void ReportFileSuccess(const std::string& path, int32_t value, int64_t now);
  void ReportFileFailure(const std::string& path, int32_t code, int64_t now);
  // The same at the system clock's time.
  void ReportJobStart();
  void ReportJobSuccess();
  void ReportJobFailure(int32_t code);
  void ReportFileSuccess(const std::string& path, int32_t value);
  void ReportFileFailure(const std::string& path, int32_t code);

  bool IsOpen() const { return StartTime != 0 && EndTime == 0; }
  bool IsClosed() const { return StartTime != 0 && EndTime != 0; }
  // The four file arrays have one length.
  bool IsWellFormed() const;

  // The following require a closed, well-formed report (else a broken invariant).
  // Times as `texts` writes them; a time never set reads "None".
  void GetJobReport(std::string& status, std::string& start, std::string& end,
                    const BackupTimeTexts& texts) const;
  int32_t GetFileReportCount() const;
  int32_t GetFileFailureReportCount() const;
  void GetFileReport(int32_t index, std::string& name, std::string& status, std::string& time,
                     const BackupTimeTexts& texts) const;
  // "Success" when succeeded, whatever the code; otherwise the code's text (a code without
  // one: "Error: Unknown error", logged once per code).
  static std::string FormatStatus(int32_t code, bool succeeded);
  // The job's last status this run gives: -1 success; 4 when the run was cut off at its run
  // time limit; 0 when it failed otherwise (a run not resumed); otherwise from the counts: 3 when
  // every file failed (also when the run handled none: nothing was backed up), 2 when some did.
  int32_t GetJobStatusCode() const;
  // What the report dialog shows for the run: the run's own failure when it failed, else the
  // job's status text of GetJobStatusCode ("Success" for -1).
  std::string GetRunStatusText() const;

  bool JobSucceeded = false;
  int32_t JobFailureCode = 0;
  int64_t StartTime = 0;
  int64_t EndTime = 0;
  std::vector<std::string> FileNames;
  std::vector<bool> FileSucceeded;
  std::vector<int32_t> FileStatus;
  std::vector<int64_t> FileTimes;

 private:
  void RequireOpen(const char* function) const;
  void RequireClosed(const char* function) const;
};

#endif  // APP_RECORDS_BACKUP_JOB_H
