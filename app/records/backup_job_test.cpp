// The backup records against bytes composed from their layouts (a new job's 44 bytes, the
// empty state's single 00, a state entry whose report starts 8F 80 04 02), the schedule's
// due rule and texts as one table in a fixed time zone (daylight saving included), and what
// a job or report written by another client may hold without stopping this one.
#include "app/records/backup_job.h"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "app/records/backup_state.h"
#include "app/records/testing/document_bytes.h"
#include "engine/base/date_time_format.h"
#include "engine/base/log.h"
#include "engine/base/test_time_zone.h"
#include "platform/clock.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// The log lines written while a test runs.
std::mutex g_log_mutex;
// One store for all tests of this file, as CaptureLine is a plain function and can carry no list
// of its own. The mutex is there because a line may be written from whichever thread logs.
std::vector<std::string> g_log;
void CaptureLine(const char* line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.emplace_back(line);
}

// Collects the log for as long as it lives. The lines go to the one global list, which the
// constructor empties, so two of these must not be alive at once.
class CapturedLog {
 public:
  CapturedLog() {
    g_log.clear();
    vaulder::SetLogSink(&CaptureLine);
  }
  ~CapturedLog() { vaulder::SetLogSink(nullptr); }
  int Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    int n = 0;
    for (const std::string& line : g_log) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
};

// A time value's 8 little-endian bytes.
composer& Time(composer& c, int64_t value) {
  // The shift is done on the unsigned value, which keeps a negative time well defined: -1 gives
  // eight FF bytes.
  bytes raw;
  for (int i = 0; i < 8; ++i)
    raw.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
  return c.raw(raw);
}

// The local moment of a date and time in the zone in force.
int64_t Local(int year, int month, int day, int hour, int minute) {
  // Depends on the zone set by the ScopedTimeZone alive at the call, so a moment has to be built
  // in the zone it is later checked in. As in DateAtTime, -1 leaves daylight saving to mktime.
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&parts));
}

// The records write times as they are told; these tests tell them the engine's forms.
const BackupTimeTexts kEngineTexts{vaulder::DateTimeFormat, vaulder::TimeFormat};

// Expected bytes are composed by hand from the layout and compared with what the records write, so
// a change made alike to reading and writing still shows. A plain round trip would miss it.
TEST(BackupRecordsTest, ANewJobIsItsFortyFourBytesAndEachRecordReadsBack) {
  VaulderBackupJob job;
  composer members;
  members.text("").varint(0);
  Time(members, 0);
  Time(members, 0);
  // LastFailureCode -1 is stored as the 32-bit pattern FFFFFFFF: four bytes carry 7 bits each with
  // the continue bit set, 28 in all, and 0F holds the last four.
  members.varint(1).boolean(true).varint(1).boolean(false).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  Time(members, 0);
  Time(members, 0);
  ASSERT_EQ(members.get().size(), 44u);
  composer object;
  object.header(0x1000C, 2).raw(members.get());
  EXPECT_EQ(written(job), envelope(object.get()));

  // Values differ from the defaults, and RunDate from RunTime, so that a member left out or
  // exchanged with its neighbour shows after reading back. LastStatusSuccess alone stays false.
  job.Name = "Nightly";
  job.ScheduleKind = RunMonthly;
  job.RunDate = 1765800000;
  job.RunTime = 1765836000;
  job.RunDay = 31;
  job.AbortEnabled = false;
  job.AbortHours = 5;
  job.SetLastStatusFailure(kBackupJobSomeFilesFailed);
  job.LastRunStartTime = 1765801000;
  // A negative time checks that all 64 bits and the sign survive.
  job.LastRunEndTime = -1;
  auto back = read<VaulderBackupJob>(written(job));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name, "Nightly");
  EXPECT_EQ(back->ScheduleKind, RunMonthly);
  EXPECT_EQ(back->RunDate, 1765800000);
  EXPECT_EQ(back->RunTime, 1765836000);
  EXPECT_EQ(back->RunDay, 31);
  EXPECT_FALSE(back->AbortEnabled);
  EXPECT_EQ(back->AbortHours, 5);
  EXPECT_EQ(back->GetLastStatus(), "Error: Some files failed");
  EXPECT_EQ(back->LastRunStartTime, 1765801000);
  EXPECT_EQ(back->LastRunEndTime, -1);

  VaulderBackupJobMetadata metadata;
  metadata.Folders = {"/home/a/Documents"};
  metadata.Files = {"/home/a/notes.txt", "/home/a/b c.pdf"};
  composer m;
  m.header(0x1000D, 2).texts(metadata.Folders).texts(metadata.Files);
  EXPECT_EQ(written(metadata), envelope(m.get()));
  // Reads the composed bytes rather than the written ones, which ties the reading side to the
  // layout on its own.
  auto metadata_back = read<VaulderBackupJobMetadata>(envelope(m.get()));
  ASSERT_NE(metadata_back, nullptr);
  EXPECT_EQ(metadata_back->Files, metadata.Files);

  // Without members the whole object is its class number and version.
  VaulderBackupJobRunMetadata run;
  composer r;
  r.header(0x1000E, 2);
  EXPECT_EQ(written(run), envelope(r.get()));

  // Version 1 of any of them is refused.
  composer old;
  old.header(0x1000E, 1);
  EXPECT_EQ(read<VaulderBackupJobRunMetadata>(envelope(old.get())), nullptr);
}

TEST(BackupRecordsTest, TheStateWritesEntriesWithTheirReportsAndRefusesDamage) {
  CBackupState empty;
  composer e;
  e.header(0x10010, 2).varint(0);
  EXPECT_EQ(written(empty), envelope(e.get()));
  EXPECT_EQ(e.get().back(), 0x00);

  int saves = 0;
  CBackupState state;
  // The state calls this when it wants to be stored; counting the calls shows which changes do so.
  state.SetSessionInfo([&saves] { ++saves; });
  auto report = std::make_unique<VaulderBackupJobRunReport>();
  report->ReportJobStart(1000);
  report->ReportFileSuccess("/d/a.txt", 7, 1001);
  report->ReportFileFailure("/d/b.txt", 1, 1002);
  state.AddBackupJob(300, std::move(report), std::make_unique<VaulderBackupJob>(), 9);
  EXPECT_EQ(saves, 1) << "adding a job stores the state";
  // These two calls do not store the state: the count checked after the removal is 2, one for
  // adding and one for removing.
  state.IncrementElapsedMinutes(300);
  state.IncrementElapsedMinutes(300);

  composer entry;
  // An entry is the job's id, the minutes elapsed, the report and the iterator id; the 1 ahead of
  // it counts the entries.
  entry.header(0x10010, 2).varint(1).varint(300).varint(2);
  const size_t report_at = entry.get().size();
  entry.header(0x1000F, 2).boolean(false).varint(0);
  Time(entry, 1000);
  Time(entry, 0);
  entry.texts({"/d/a.txt", "/d/b.txt"}).booleans({true, false}).int32s({7, 1}).varint(2);
  Time(entry, 1001);
  Time(entry, 1002);
  entry.varint(9);
  const bytes expected = envelope(entry.get());
  EXPECT_EQ(written(state), expected);
  const bytes tag(entry.get().begin() + static_cast<std::ptrdiff_t>(report_at),
                  entry.get().begin() + static_cast<std::ptrdiff_t>(report_at + 4));
  // 0x1000F is 65551, written 7 bits at a time from the low end: 0F with the continue bit is 8F,
  // the next seven bits are 0 and give 80, and the remaining 4 is 04. The version, 2, follows.
  EXPECT_EQ(tag, (bytes{0x8F, 0x80, 0x04, 0x02}));

  auto back = read<CBackupState>(expected);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsJobRunning(300));
  EXPECT_EQ(back->GetElapsedMinutes(300), 2);
  EXPECT_EQ(back->GetBackupIteratorID(300), 9u);
  EXPECT_EQ(back->GetJob(300), nullptr) << "the header is read from the store, not stored";
  EXPECT_EQ(back->GetBackupReport(300)->FileNames.size(), 2u);

  state.RemoveBackupJob(300);
  EXPECT_EQ(saves, 2) << "removing a job stores the state";
  EXPECT_FALSE(state.IsJobRunning(300));

  // A stored state with a zero id, an id twice, or a report whose arrays differ in length
  // does not read: the interface then starts empty instead of stopping at every start.
  auto entry_bytes = [](uint64_t id, int names) {
    // Builds an entry with an open report. Only the name array follows `names`, the other three
    // stay empty, so 0 gives a well-formed report and 1 gives lengths of 1, 0, 0 and 0.
    composer c;
    c.varint(id).varint(0).header(0x1000F, 2).boolean(false).varint(0);
    Time(c, 1000);
    Time(c, 0);
    std::vector<std::string> files(static_cast<size_t>(names), "/x");
    c.texts(files).booleans({}).int32s({}).varint(0).varint(4);
    return c.get();
  };
  // Each row is wrong in one respect alone: the doubled id is valid by itself, as the last check
  // of this test shows.
  const struct {
    const char* name;
    std::vector<bytes> entries;
  } damaged[] = {
      {"zero id", {entry_bytes(0, 0)}},
      {"an id twice", {entry_bytes(5, 0), entry_bytes(5, 0)}},
      {"arrays of different lengths", {entry_bytes(5, 1)}},
  };
  CapturedLog log;
  for (const auto& row : damaged) {
    composer c;
    c.header(0x10010, 2).varint(row.entries.size());
    for (const bytes& b : row.entries) c.raw(b);
    EXPECT_EQ(read<CBackupState>(envelope(c.get())), nullptr) << row.name;
  }
  // Each refused state writes one line of its own, three rows and three lines.
  EXPECT_EQ(log.Count("CBackupState::bufferize"), 3);
  composer good;
  // One sound entry from the same helper must read, or the refusals above could come from a
  // mistake in the helper's bytes.
  good.header(0x10010, 2).varint(1).raw(entry_bytes(5, 0));
  EXPECT_NE(read<CBackupState>(envelope(good.get())), nullptr);
}

TEST(BackupRecordsTest, TheReportCountsAndFormatsItsFilesAndRunTexts) {
  vaulder::ScopedTimeZone zone("UTC");
  VaulderBackupJobRunReport report;
  report.ReportJobStart(Local(2026, 12, 15, 10, 0));
  EXPECT_TRUE(report.IsOpen());
  report.ReportFileSuccess("/d/one", 11, Local(2026, 12, 15, 10, 1));
  report.ReportFileFailure("/d/two", 7, 0);
  report.ReportFileSuccess("/d/three", 12, Local(2026, 12, 15, 10, 3));
  // The run succeeds although a file failed: the job's flag tells that the run reached its end,
  // the files' flags how each one went.
  report.ReportJobSuccess(Local(2026, 12, 15, 10, 4));
  EXPECT_TRUE(report.IsClosed());
  EXPECT_EQ(report.GetFileReportCount(), 3);
  EXPECT_EQ(report.GetFileFailureReportCount(), 1);
  std::string status, start, end;
  report.GetJobReport(status, start, end, kEngineTexts);
  EXPECT_EQ(status, "Success");
  EXPECT_EQ(start, "12/15/26 10:00:00");
  EXPECT_EQ(end, "12/15/26 10:04:00");
  std::string name, time;
  report.GetFileReport(1, name, status, time, kEngineTexts);
  EXPECT_EQ(name, "/d/two");
  EXPECT_EQ(status, "Error: Insufficient permissions");
  EXPECT_EQ(time, "None");

  // The first row shows that success wins over the code. 10 is one past the table of ten texts and
  // -5 lies before it; both fall back to the text of 0.
  const struct {
    int32_t code;
    bool succeeded;
    const char* text;
  } statuses[] = {
      {3, true, "Success"},
      {3, false, "Error: File access failed"},
      {1, false, "Error: File locked"},
      {2, false, "Error: File not found"},
      {4, false, "Error: Document object not locked"},
      {5, false, "Error: Document content not downloaded"},
      {6, false, "Error: Document object duplicate id"},
      {8, false, "Error: Document object access failed"},
      {9, false, "Error: Run time limit exceeded"},
      {0, false, "Error: Unknown error"},
      {10, false, "Error: Unknown error"},
      {-5, false, "Error: Unknown error"},
  };
  CapturedLog log;
  for (const auto& row : statuses) {
    EXPECT_EQ(VaulderBackupJobRunReport::FormatStatus(row.code, row.succeeded), row.text)
        << row.code;
  }
  // Reads 10 a second time. The memory of logged lines lasts as long as the process, so the count
  // of 1 needs a code that no earlier test has put through FormatStatus.
  EXPECT_EQ(VaulderBackupJobRunReport::FormatStatus(10, false), "Error: Unknown error");
  EXPECT_EQ(log.Count("unknown status code 10"), 1) << "logged once however often it is read";

  VaulderBackupJobRunReport malformed = report;
  malformed.FileTimes.pop_back();
  EXPECT_FALSE(malformed.IsWellFormed());
  EXPECT_TRUE(report.IsWellFormed());
}

TEST(BackupRecordsTest, LastStatusTextsIncludingCodesOfAnotherClient) {
  CapturedLog log;
  VaulderBackupJob job;
  // A new job's code is -1 with the success flag off, which is the never-run state.
  EXPECT_EQ(job.GetLastStatus(), "Never Run");
  const struct {
    int32_t code;
    const char* text;
  } rows[] = {
      {0, "Error: Unknown error"},           {1, "Error: Job not downloaded"},
      {2, "Error: Some files failed"},       {3, "Error: All files failed"},
      {4, "Error: Run time limit exceeded"}, {77, "Error: Unknown error"},
  };
  for (const auto& row : rows) {
    job.SetLastStatusFailure(row.code);
    EXPECT_EQ(job.GetLastStatus(), row.text) << row.code;
    // The repeated read gives the line count below its meaning: two reads of 77 must leave one
    // line.
    EXPECT_EQ(job.GetLastStatus(), row.text) << row.code;
  }
  EXPECT_EQ(log.Count("unknown status code 77"), 1);
  // Comes after failures on purpose: success has to clear the code left by 77, back to -1.
  job.SetLastStatusSuccess();
  EXPECT_EQ(job.GetLastStatus(), "Success");
  EXPECT_EQ(job.LastFailureCode, -1);
}

// One row: a job, the moment it is checked, and what the check and the schedule text say.
struct ScheduleRow {
  const char* name;
  const char* zone;
  int32_t kind;
  int64_t run_date;
  int64_t run_time;
  int32_t run_day;
  int64_t last_end;
  int64_t created;
  int64_t now;
  bool due;
  const char* text;  // null: not checked in this row
};

TEST(BackupScheduleTest, DueAndScheduleTextsAsOneTable) {
  // Declared outside the block so that it outlives the zone set there; the moments are plain
  // seconds by then.
  std::vector<ScheduleRow> rows;
  {
    // Build the table's moments in the zone each row names.
    vaulder::ScopedTimeZone zone("Europe/Berlin");
    // A winter date, yet the summer rows use it too: the local hour, 10, is read from it and
    // placed on the checked day.
    const int64_t ten = Local(2026, 1, 1, 10, 0);
    const int64_t created_long_ago = Local(2025, 1, 1, 0, 0);
    // Many rows come in pairs on both sides of a boundary, such as 09:59 and 10:00, or the same
    // check with and without a covering run. For the three missed days, 15 December 08:00 steps
    // back to 14 December 10:00, later than the run that ended on the 11th, so the job is due.
    // Monthly day 31 gives 31 March when checked on 20 April, covered by the run of that day, and
    // 30 April when checked on 1 May, which no run covers.
    rows = {
        {"run now, never ran", "Europe/Berlin", RunNow, 0, 0, 1, 0, created_long_ago,
         Local(2026, 12, 15, 12, 0), true, "Run Now"},
        {"run now, ran once", "Europe/Berlin", RunNow, 0, 0, 1, Local(2026, 12, 15, 12, 5),
         created_long_ago, Local(2026, 12, 15, 13, 0), false, "Expired: Run Now"},
        {"run once, before its moment", "Europe/Berlin", RunOnce, Local(2026, 12, 20, 0, 0),
         Local(2026, 1, 1, 14, 30), 1, 0, created_long_ago, Local(2026, 12, 20, 14, 29), false,
         "Run Once at 12/20/26 14:30:00"},
        {"run once, at its moment", "Europe/Berlin", RunOnce, Local(2026, 12, 20, 0, 0),
         Local(2026, 1, 1, 14, 30), 1, 0, created_long_ago, Local(2026, 12, 20, 14, 30), true,
         nullptr},
        {"run once, days later, never ran", "Europe/Berlin", RunOnce, Local(2026, 12, 20, 0, 0),
         Local(2026, 1, 1, 14, 30), 1, 0, created_long_ago, Local(2027, 2, 1, 9, 0), true, nullptr},
        {"run once, ran", "Europe/Berlin", RunOnce, Local(2026, 12, 20, 0, 0),
         Local(2026, 1, 1, 14, 30), 1, Local(2026, 12, 20, 15, 0), created_long_ago,
         Local(2026, 12, 21, 9, 0), false, "Expired: Run Once at 12/20/26 14:30:00"},
        {"daily created after today's moment", "Europe/Berlin", RunDaily, 0, ten, 1, 0,
         Local(2026, 12, 15, 11, 0), Local(2026, 12, 15, 11, 5), false, "Run Daily at 10:00:00"},
        {"daily created after, next day", "Europe/Berlin", RunDaily, 0, ten, 1, 0,
         Local(2026, 12, 15, 11, 0), Local(2026, 12, 16, 10, 0), true, nullptr},
        {"daily ran yesterday, before the moment", "Europe/Berlin", RunDaily, 0, ten, 1,
         Local(2026, 12, 14, 10, 20), created_long_ago, Local(2026, 12, 15, 9, 59), false, nullptr},
        {"daily ran yesterday, at the moment", "Europe/Berlin", RunDaily, 0, ten, 1,
         Local(2026, 12, 14, 10, 20), created_long_ago, Local(2026, 12, 15, 10, 0), true, nullptr},
        {"daily missed three days is due once", "Europe/Berlin", RunDaily, 0, ten, 1,
         Local(2026, 12, 11, 10, 20), created_long_ago, Local(2026, 12, 15, 8, 0), true, nullptr},
        {"daily run that ended after its moment covers it", "Europe/Berlin", RunDaily, 0, ten, 1,
         Local(2026, 12, 15, 10, 10), created_long_ago, Local(2026, 12, 15, 23, 0), false, nullptr},
        // 2026-03-29 02:00 CET becomes 03:00 CEST: yesterday's candidate, one day back from
        // today's 10:00 CEST, is 09:00 CET, and a run ended at 09:30 CET covers it.
        {"daily across spring forward, before", "Europe/Berlin", RunDaily, 0, ten, 1,
         Local(2026, 3, 28, 9, 30), created_long_ago, Local(2026, 3, 29, 9, 59), false, nullptr},
        {"daily across spring forward, at", "Europe/Berlin", RunDaily, 0, ten, 1,
         Local(2026, 3, 28, 9, 30), created_long_ago, Local(2026, 3, 29, 10, 0), true, nullptr},
        // 2026-12-15 is a Tuesday; Monday is day 2.
        {"weekly on Monday, ran last week", "Europe/Berlin", RunWeekly, 0, ten, 2,
         Local(2026, 12, 7, 10, 30), created_long_ago, Local(2026, 12, 15, 12, 0), true,
         "Run Weekly on Monday at 10:00:00"},
        {"weekly on Monday, ran this Monday", "Europe/Berlin", RunWeekly, 0, ten, 2,
         Local(2026, 12, 14, 10, 30), created_long_ago, Local(2026, 12, 15, 12, 0), false, nullptr},
        {"weekly on Monday, Monday before ten", "Europe/Berlin", RunWeekly, 0, ten, 2,
         Local(2026, 12, 7, 10, 30), created_long_ago, Local(2026, 12, 14, 9, 0), false, nullptr},
        {"monthly on the 15th, checked January 10", "Europe/Berlin", RunMonthly, 0, ten, 15,
         Local(2026, 11, 15, 10, 30), created_long_ago, Local(2027, 1, 10, 12, 0), true,
         "Run Monthly on the 15th of the month at 10:00:00"},
        {"monthly on the 15th, ran December 15", "Europe/Berlin", RunMonthly, 0, ten, 15,
         Local(2026, 12, 15, 10, 30), created_long_ago, Local(2027, 1, 10, 12, 0), false, nullptr},
        {"monthly on the 15th, created after December 15", "Europe/Berlin", RunMonthly, 0, ten, 15,
         0, Local(2026, 12, 20, 0, 0), Local(2027, 1, 10, 12, 0), false, nullptr},
        {"monthly on the 31st during April", "Europe/Berlin", RunMonthly, 0, ten, 31,
         Local(2027, 3, 31, 10, 5), created_long_ago, Local(2027, 4, 20, 12, 0), false,
         "Run Monthly on the 31st of the month at 10:00:00"},
        {"monthly on the 31st, May 1", "Europe/Berlin", RunMonthly, 0, ten, 31,
         Local(2027, 3, 31, 10, 5), created_long_ago, Local(2027, 5, 1, 0, 5), true, nullptr},
        // Jobs of another client whose members no rule can follow.
        {"weekly day 0", "Europe/Berlin", RunWeekly, 0, ten, 0, 0, created_long_ago,
         Local(2026, 12, 15, 12, 0), false, "Invalid schedule"},
        {"weekly day 9", "Europe/Berlin", RunWeekly, 0, ten, 9, 0, created_long_ago,
         Local(2026, 12, 15, 12, 0), false, "Invalid schedule"},
        {"monthly day 0", "Europe/Berlin", RunMonthly, 0, ten, 0, 0, created_long_ago,
         Local(2026, 12, 15, 12, 0), false, "Invalid schedule"},
        {"monthly day 32", "Europe/Berlin", RunMonthly, 0, ten, 32, 0, created_long_ago,
         Local(2026, 12, 15, 12, 0), false, "Invalid schedule"},
        {"kind 5", "Europe/Berlin", 5, 0, ten, 1, 0, created_long_ago, Local(2026, 12, 15, 12, 0),
         false, "Invalid schedule"},
    };
  }
  CapturedLog log;
  for (const ScheduleRow& row : rows) {
    // The checks convert times too, so each row's zone must be in force again while its job is
    // read.
    vaulder::ScopedTimeZone zone(row.zone);
    VaulderBackupJob job;
    job.Name = row.name;
    job.ScheduleKind = row.kind;
    job.RunDate = row.run_date;
    job.RunTime = row.run_time;
    job.RunDay = row.run_day;
    job.LastRunEndTime = row.last_end;
    platform::FakeClock clock(row.now);
    EXPECT_EQ(job.GetJobDue(row.created, clock), row.due) << row.name;
    // Asking twice shows that the answer does not depend on an earlier check, and that a broken
    // schedule adds no second line to the log.
    EXPECT_EQ(job.GetJobDue(row.created, clock), row.due) << row.name;
    if (row.text != nullptr)
      EXPECT_EQ(job.GetJobScheduleDescription(kEngineTexts), row.text) << row.name;
  }
  // Five rows have a schedule that fails HasValidSchedule; each is read three times, twice for due
  // and once for its text.
  EXPECT_EQ(log.Count("has an invalid schedule"), 5) << "each broken job is logged once";
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
