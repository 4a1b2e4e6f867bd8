// CBackupInterface against a store of job objects and the file step's recorded starts: the
// maintenance check (due or not, locked elsewhere, download first, the edited job skipped,
// offline), a run from its start to the end of its report's upload with the state stored at
// each add and remove, the run time limit, the last status from the report's counts, the
// restart, the state entries of jobs that are gone, and the commands with their messages.
#include "app/backup/backup_interface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/records/file_iterator.h"
#include "app/testing/recording_backup_seams.h"
#include "engine/base/test_time_zone.h"
#include "gui_components/utilities/date_time_text.h"
#include "platform/clock.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// Turns a wall-clock time into seconds since the epoch in the process's current time zone, so the
// zone has to be set before the first call. The tm fields count years from 1900 and months from 0:
// December 2026 becomes 126 and 11.
int64_t Local(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  // A negative value lets mktime work out itself whether daylight saving time applies on that day;
  // 0 would claim that it does not.
  parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&parts));
}

// Holds one interface and the fakes around it. The fakes outlive a call of Make(), so a second
// interface finds what the first one stored, which is how a restart is played here. The
// constructor sets the clock to noon on 15 December 2026, two hours after the run time that Job()
// gives.
class BackupInterfaceTest : public ::testing::Test {
 protected:
  BackupInterfaceTest() : zone_("UTC"), clock_(Local(2026, 12, 15, 12, 0)) {}

  // Replaces the current interface, so a reference returned by an earlier call dangles afterwards.
  // The caller still has to call Start(), usually after filling the store with jobs.
  CBackupInterface& Make() {
    // The one fake engine fills three of the seams, so the jobs, the stored state and the switches
    // of engine_ stay consistent whichever seam the interface asks.
    backup_ = std::make_unique<CBackupInterface>(CBackupInterface::Seams{
        central_, filters_, engine_, engine_, engine_, documents_, dialogs_, clock_});
    // The list has to be attached before Start(), which fills it from the store.
    backup_->SetListView(&list_);
    backup_->SetActive(true);
    return *backup_;
  }

  // A job of the store; a daily job at 10:00 created long ago unless changed.
  FakeBackupJob& Job(uint64_t id, const std::string& name) {
    // An id not used before gets a new entry; a known id keeps its entry and has just the fields
    // below overwritten, so tests that reuse an id clear the jobs first.
    FakeBackupJob& job = engine_.jobs[id];
    job.header.Name = name;
    job.header.ScheduleKind = RunDaily;
    job.header.RunTime = Local(2026, 1, 1, 10, 0);
    // With a creation date this far back and no end of a last run set, the job is due at the
    // fixture's noon: today's 10:00 has passed without a run.
    job.created = Local(2025, 1, 1, 0, 0);
    job.metadata.Files = {"/nowhere/" + name + ".txt"};
    return job;
  }

  // Waits until the runs of `ids` have their files listed (the listing's thread reports through
  // the event queue); false after a minute.
  static bool Listed(CBackupInterface& backup, std::initializer_list<uint64_t> ids) {
    // The wait keeps the event queue running, which is what lets a finished listing reach the
    // interface. A job that was not started also counts as listed, so callers check IsJobRunning()
    // separately.
    return QTest::qWaitFor(
        [&] {
          for (const uint64_t id : ids) {
            if (backup.IsJobListing(id)) return false;
          }
          return true;
        },
        60000);
  }
  // Starts the job's run and waits until its files are listed.
  static void Run(CBackupInterface& backup, uint64_t id) {
    // A failed assertion in a helper leaves just the helper, so callers wrap this call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    backup.RunJob(id);
    ASSERT_TRUE(Listed(backup, {id}));
  }

  // Returns a copy of the job header in the index-th queued metadata change, counted from 0 since
  // central_.actions was last cleared. For one whole run, 0 is the change at its start and 1 the
  // change at its end.
  VaulderBackupJob ModifiedHeader(size_t index) {
    const std::vector<Action*> modifies = central_.Of(kActionModifyMetadata);
    EXPECT_LT(index, modifies.size());
    // EXPECT_LT records the failure but goes on, so an index past the end has to return here
    // before the vector is read.
    if (index >= modifies.size()) return VaulderBackupJob();
    return *dynamic_cast<VaulderBackupJob*>(
        (*modifies[index]->metadata_parameters)[0].header.get());
  }

  // Ends the job's run as the file step and the server do: the report closes and is
  // uploaded as version `version`, which the store then rebuilds.
  void FinishRun(uint64_t job_id, uint32_t version) {
    // The order matters: this call closes the report, the next line copies the closed report into
    // the store, and the server's response at the end takes the run out of the state, after which
    // there is no report left to copy.
    backup_->UploadBackupReport(job_id, -1);
    engine_.jobs[job_id].reports[version] = *backup_->GetStateObject().GetBackupReport(job_id);
    engine_.jobs[job_id].versions.push_back(version);
    Action uploaded;
    uploaded.object_ids = {job_id};
    uploaded.version_ids = {version};
    backup_->ServerResponseUploadDequeue(uploaded);
  }

  // Declared before clock_ because members are initialised in this order and the clock's start
  // value comes from Local(), which reads the time zone.
  vaulder::ScopedTimeZone zone_;
  platform::FakeClock clock_;
  FakeBackupEngine engine_;
  RecordingBackupCentral central_;
  RecordingBackupFilters filters_;
  RecordingBackupDocuments documents_;
  RecordingBackupDialogs dialogs_;
  RecordingBackupList list_;
  // Declared last, so it is destroyed first, while the fakes it was given still exist.
  std::unique_ptr<CBackupInterface> backup_;
};

// The jobs are added as 5 and then 3, yet the filter and the list both show them in ascending
// order of id.
TEST_F(BackupInterfaceTest, StartFillsTheFilterAndTheListFromTheStore) {
  Job(5, "Mail");
  Job(3, "Photos").locked_locally = false;
  CBackupInterface& backup = Make();
  backup.Start();
  EXPECT_EQ(filters_.ids, (std::vector<uint64_t>{3, 5}));
  ASSERT_EQ(list_.order, (std::vector<uint64_t>{3, 5}));
  EXPECT_FALSE(list_.rows[3].local);
  EXPECT_EQ(list_.rows[5].status, "Never Run");
  // The expected time goes through the same formatter as the interface's text, so the test does
  // not depend on how the machine writes 10:00.
  EXPECT_EQ(list_.rows[5].schedule,
            "Run Daily at " + vaulder_gui::TimeOfDayText(10, 0).toStdString());
  EXPECT_EQ(central_.status_count, "2 jobs");
  EXPECT_EQ(filters_.selected, kBackupJobsFilter);
  EXPECT_EQ(central_.wait_cursors, 0);
}

// Each row changes the due default job in one respect and states whether a run or a download
// follows. In the "not due" row the daily 10:00 run ended at 10:05 today, so at noon the next one
// is not due before tomorrow.
TEST_F(BackupInterfaceTest, TheCheckStartsOnlyDueJobsLockedHere) {
  struct Row {
    const char* name;
    std::function<void(FakeBackupJob&)> change;
    bool runs;
    bool downloads;
  };
  const Row rows[] = {
      {"due and local", [](FakeBackupJob&) {}, true, false},
      {"not due", [](FakeBackupJob& j) { j.header.LastRunEndTime = Local(2026, 12, 15, 10, 5); },
       false, false},
      {"locked on another machine", [](FakeBackupJob& j) { j.locked_locally = false; }, false,
       false},
      {"versions not held here", [](FakeBackupJob& j) { j.unsynchronized = true; }, false, true},
      {"being downloaded",
       [](FakeBackupJob& j) {
         j.unsynchronized = true;
         j.synchronizing = true;
       },
       false, false},
      {"broken schedule of another client", [](FakeBackupJob& j) { j.header.RunDay = 9; }, false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.jobs.clear();
    // Without this the next interface would load the running state stored by the row before and
    // report job 7 as running from the start.
    engine_.stored.clear();
    central_.actions.clear();
    documents_.steps.clear();
    row.change(Job(7, "Nightly"));
    // The row sets RunDay to 9, which is no day of a week; the weekly kind makes the schedule
    // depend on that day. Job() has set the daily kind before.
    if (std::string(row.name) == "broken schedule of another client") {
      engine_.jobs[7].header.ScheduleKind = RunWeekly;
    }
    CBackupInterface& backup = Make();
    backup.Start();
    backup.MaintenanceCheck();
    ASSERT_TRUE(Listed(backup, {7}));
    EXPECT_EQ(backup.GetStateObject().IsJobRunning(7), row.runs);
    // A run that starts asks the file step for its first file exactly once; a job that is skipped
    // or waits for its versions leaves no step.
    EXPECT_EQ(documents_.steps.size(), row.runs ? 1u : 0u);
    EXPECT_EQ(central_.Of(kActionDownloadVersions).size(), row.downloads ? 1u : 0u);
  }
}

// Each obstacle is set alone and taken away again before the next, so each has to hold the due job
// back by itself. Connection state 1 is online and 2 is offline.
TEST_F(BackupInterfaceTest, NothingStartsOfflineWhileShuttingDownOrForTheEditedJob) {
  Job(7, "Nightly");
  CBackupInterface& backup = Make();
  backup.Start();
  central_.connection_state = 2;
  backup.MaintenanceCheck();
  central_.connection_state = 1;
  central_.shutdown_pending = true;
  backup.MaintenanceCheck();
  central_.shutdown_pending = false;
  EXPECT_FALSE(backup.GetStateObject().IsJobRunning(7));

  // While its edit wizard is open the job is neither started nor counted; after the wizard
  // closes, however it closes, the check takes it again.
  dialogs_.wizard_result = 2;
  bool edited_seen = false;
  // The callback runs inside EditJob(), while the wizard is open, so this check comes in the
  // middle of the edit, as a timer's check can under an open dialog.
  dialogs_.fill_wizard = [&](BackupJobWizParams&) {
    edited_seen = backup.GetEditedJobId() == 7;
    backup.MaintenanceCheck();
  };
  backup.EditJob(7);
  EXPECT_TRUE(edited_seen);
  EXPECT_FALSE(backup.GetStateObject().IsJobRunning(7));
  // Zero means that no job is being edited. The id has to be reset after a cancelled wizard too,
  // or the check would go on skipping the job.
  EXPECT_EQ(backup.GetEditedJobId(), 0u);
  backup.MaintenanceCheck();
  ASSERT_TRUE(Listed(backup, {7}));
  EXPECT_TRUE(backup.GetStateObject().IsJobRunning(7));
}

// Follows one run through its whole life. The check lists the files and adds the run, the file
// step reports two files and ends it, the report is uploaded, and the server's response removes
// the run and writes the end time and last status into the job.
TEST_F(BackupInterfaceTest, ARunFromItsStartToTheEndOfItsReportsUpload) {
  Job(7, "Nightly");
  CBackupInterface& backup = Make();
  backup.Start();
  // The number of stores is compared with its value just before each step, so stores made by
  // Start() or by file reports do not count.
  const int stores_before = engine_.stores;
  backup.MaintenanceCheck();
  ASSERT_TRUE(Listed(backup, {7}));
  ASSERT_TRUE(backup.GetStateObject().IsJobRunning(7));
  EXPECT_EQ(engine_.stores, stores_before + 1) << "the state is stored when the run is added";
  const uint64_t iterator = backup.GetBackupIteratorID(7);
  ASSERT_NE(documents_.FindFileIterator(iterator), nullptr);
  EXPECT_EQ(documents_.FindFileIterator(iterator)->backup_job_name, "Nightly");
  EXPECT_EQ(documents_.FindFileIterator(iterator)->target_path, "alice's backups");
  EXPECT_EQ(list_.rows[7].running, true);
  EXPECT_EQ(ModifiedHeader(0).LastRunStartTime, clock_.Now());
  EXPECT_EQ(documents_.steps, (std::vector<uint64_t>{7}));

  // The file step records its files through the port, then ends the run.
  BackupStatePort& port = backup;
  port.ReportFileSuccess(7, "/a/one", 3);
  port.ReportFileFailure(7, "/a/two", 1);
  // Two minutes pass, so the end time checked below differs from the start time and cannot be a
  // copy of it.
  clock_.Set(clock_.Now() + 120);
  port.UploadBackupReport(7, -1);
  const VaulderBackupJobRunReport* report = backup.GetStateObject().GetBackupReport(7);
  EXPECT_TRUE(report->IsClosed());
  // A failed file does not make the run itself fail: the run reached its end, so it succeeded. The
  // failure shows in the last status further down, which comes from the counts of files.
  EXPECT_TRUE(report->JobSucceeded);
  ASSERT_EQ(central_.Of(kActionCreateVersion).size(), 1u);
  ASSERT_EQ(central_.Of(kActionUploadVersion).size(), 1u);
  const Action& upload = *central_.Of(kActionUploadVersion)[0];
  EXPECT_EQ(upload.object_ids, (std::vector<uint64_t>{7}));
  EXPECT_EQ(upload.progress_text, "Beginning backup report upload...");
  EXPECT_EQ(upload.completion_text, "Backup report upload complete");
  // The new version and the upload of its content carry the same group id, so they belong together
  // in the queue.
  EXPECT_EQ(upload.group_id, central_.Of(kActionCreateVersion)[0]->group_id);
  EXPECT_NE(upload.upload_stream, nullptr);

  // The pointer leads into the running state, so the report is copied to the store before the
  // server's response removes that run.
  engine_.jobs[7].reports[2] = *report;
  const int stores_at_end = engine_.stores;
  Action uploaded;
  uploaded.object_ids = {7};
  uploaded.version_ids = {2};
  backup.ServerResponseUploadDequeue(uploaded);
  EXPECT_FALSE(backup.GetStateObject().IsJobRunning(7));
  EXPECT_EQ(engine_.stores, stores_at_end + 1) << "the state is stored when the run is removed";
  EXPECT_EQ(documents_.FindFileIterator(iterator), nullptr);
  const VaulderBackupJob ended = ModifiedHeader(1);
  EXPECT_EQ(ended.LastRunEndTime, clock_.Now());
  EXPECT_EQ(ended.GetLastStatus(), "Error: Some files failed");
  EXPECT_EQ(central_.Of(kActionModifyMetadata)[1]->progress_text, "Setting backup job end time...");
}

// The status compares the failures with the files handled. With 1 failure in 5 files some failed;
// with 2 in 2 all failed; with no file at all 0 equals 0, which also reads as all failed. A report
// that cannot be rebuilt gives the unknown error, whatever the run recorded.
TEST_F(BackupInterfaceTest, TheLastStatusComesFromTheRebuiltReportsCounts) {
  struct Row {
    const char* name;
    int files;
    int failures;
    bool rebuilds;
    bool malformed;
    const char* status;
  };
  const Row rows[] = {
      {"no file handled", 0, 0, true, false, "Error: All files failed"},
      {"one of five failed", 5, 1, true, false, "Error: Some files failed"},
      {"all failed", 2, 2, true, false, "Error: All files failed"},
      {"none failed", 3, 0, true, false, "Success"},
      {"not rebuilt", 3, 0, false, false, "Error: Unknown error"},
      {"arrays of different lengths", 3, 0, true, true, "Error: Unknown error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.jobs.clear();
    engine_.stored.clear();
    central_.actions.clear();
    Job(7, "Nightly");
    CBackupInterface& backup = Make();
    backup.Start();
    ASSERT_NO_FATAL_FAILURE(Run(backup, 7));
    for (int i = 0; i < row.files; ++i) {
      // The first row.failures files fail and the rest succeed: with 5 files and 1 failure, /f0
      // fails and /f1 to /f4 succeed.
      if (i < row.failures) {
        backup.ReportFileFailure(7, "/f" + std::to_string(i), 2);
      } else {
        backup.ReportFileSuccess(7, "/f" + std::to_string(i), i + 1);
      }
    }
    backup.UploadBackupReport(7, -1);
    if (row.rebuilds) {
      VaulderBackupJobRunReport stored = *backup.GetStateObject().GetBackupReport(7);
      // Leaves three file names with two statuses. A report whose arrays differ in length is
      // treated like one that could not be rebuilt.
      if (row.malformed) stored.FileStatus.pop_back();
      engine_.jobs[7].reports[4] = stored;
    }
    Action uploaded;
    uploaded.object_ids = {7};
    uploaded.version_ids = {4};
    backup.ServerResponseUploadDequeue(uploaded);
    EXPECT_EQ(ModifiedHeader(1).GetLastStatus(), row.status);
  }
}

// The run's files are listed off the GUI thread. Until the list is in (the event queue is not
// run here), the job's row shows it in progress with no files, its minutes count, it is
// neither started again nor edited nor deleted, and nothing of the run is stored; then the
// run enters the backup state with its list and its minutes, and takes its first file.
TEST_F(BackupInterfaceTest, WhileItsFilesAreListedTheRunShowsAndHoldsItsJob) {
  platform::testing::TempDir dir;
  std::filesystem::create_directories(dir / "folder" / "sub");
  std::ofstream(dir / "folder" / "sub" / "b.txt") << "bb";
  std::ofstream(dir / "a.txt") << "a";
  // A named pipe is no regular file, and opening one for reading can block until a writer appears.
  // The listing has to leave it out both as a file named by the job and as an entry of its folder.
  ASSERT_EQ(mkfifo((dir / "folder" / "pipe").c_str(), 0600), 0);
  FakeBackupJob& job = Job(7, "Nightly");
  job.metadata.Files = {(dir / "a.txt").string(), (dir / "folder" / "pipe").string()};
  job.metadata.Folders = {(dir / "folder").string()};
  CBackupInterface& backup = Make();
  backup.Start();
  const int stores = engine_.stores;
  // The listing starts here, but its result waits in the event queue until Listed() runs the
  // queue, so the lines up to that call see the job in its listing phase however fast the thread
  // is.
  backup.MaintenanceCheck();
  ASSERT_TRUE(backup.IsJobListing(7));
  EXPECT_FALSE(backup.GetStateObject().IsJobRunning(7));
  EXPECT_TRUE(list_.rows[7].running);
  EXPECT_EQ(list_.rows[7].files, 0);
  EXPECT_EQ(central_.wait_cursors, 0);
  // Each check counts as one minute for a run in progress, so the row moves to 1 although the
  // clock has not changed.
  backup.MaintenanceCheck();
  EXPECT_EQ(list_.rows[7].elapsed_minutes, 1);
  EXPECT_TRUE(backup.IsJobListing(7)) << "not started again";
  EXPECT_EQ(engine_.stores, stores) << "nothing of the run is stored yet";
  EXPECT_TRUE(documents_.steps.empty());
  EXPECT_TRUE(central_.Of(kActionModifyMetadata).empty());
  dialogs_.answers = {true};
  list_.selected = {7};
  // The user's Yes does not help: the listed job counts as running, so it is taken out of the
  // selection and no delete is queued.
  backup.DeleteSelectedJobs();
  EXPECT_TRUE(central_.Of(kActionDeleteObjects).empty());
  backup.EditJob(7);
  EXPECT_EQ(dialogs_.messages,
            std::vector<std::string>{"You can't edit backup jobs that are currently running."});
  EXPECT_FALSE(backup.IsCommandEnabled(kBackupEdit));

  ASSERT_TRUE(Listed(backup, {7}));
  ASSERT_TRUE(backup.GetStateObject().IsJobRunning(7));
  // The minute counted while the files were being listed is carried into the state, so listing
  // time counts towards the run's time limit.
  EXPECT_EQ(backup.GetStateObject().GetElapsedMinutes(7), 1);
  // Adding the run stores the state exactly once, and only now that its list is complete.
  EXPECT_EQ(engine_.stores, stores + 1);
  const VaulderFileIterator* files = documents_.FindFileIterator(backup.GetBackupIteratorID(7));
  ASSERT_NE(files, nullptr);
  // The job's own files first (the pipe left out), then the folder's, the pipe again left out.
  EXPECT_EQ(files->files, (std::vector<std::string>{(dir / "a.txt").string(),
                                                    (dir / "folder" / "sub" / "b.txt").string()}));
  // The sizes stand at the same positions as the files: "a" is 1 byte and "bb" is 2.
  EXPECT_EQ(files->file_sizes, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(files->backup_job_name, "Nightly");
  EXPECT_EQ(ModifiedHeader(0).LastRunStartTime, clock_.Now());
  EXPECT_EQ(documents_.steps, std::vector<uint64_t>{7});
  EXPECT_EQ(list_.rows[7].files, 2);
  EXPECT_EQ(central_.wait_cursors, 0);
  BackupSources sources;
  // The sources are the job's own choice, not the outcome of the listing, so the pipe is still
  // among them.
  ASSERT_TRUE(backup.GetBackupSources(7, sources));
  EXPECT_EQ(sources.folders, job.metadata.Folders);
  EXPECT_EQ(sources.files, job.metadata.Files);
}

// A listing that outlasts the run's limit is let go: the run enters the state with no file and
// its report closes as cut off. A session that stops drops a listing: nothing of that run is
// left, and the job is due at the next session.
TEST_F(BackupInterfaceTest, AListingOutlastingTheLimitIsCutOffAndAStopDropsOne) {
  Job(7, "Nightly").header.AbortHours = 0;  // counts as one hour
  CBackupInterface& backup = Make();
  backup.Start();
  backup.RunJob(7);
  // 59 checks make 59 minutes, one short of the hour, so the listing is still waited for; the next
  // check reaches 60 and gives it up. The event queue is not run in between, so the listing cannot
  // finish first.
  for (int minute = 1; minute < 60; ++minute) backup.MaintenanceCheck();
  ASSERT_TRUE(backup.IsJobListing(7));
  backup.MaintenanceCheck();
  EXPECT_FALSE(backup.IsJobListing(7));
  ASSERT_TRUE(backup.GetStateObject().IsJobRunning(7));
  EXPECT_EQ(backup.GetStateObject().GetElapsedMinutes(7), 60);
  ASSERT_EQ(documents_.FindFileIterator(backup.GetBackupIteratorID(7))->GetFileCount(), 0);
  // The file step is started even with an empty list, since it is the step that finds no file left
  // and ends the run.
  EXPECT_EQ(documents_.steps, std::vector<uint64_t>{7});
  FinishRun(7, 1);
  EXPECT_EQ(engine_.jobs[7].reports[1].JobFailureCode, 9);
  EXPECT_EQ(ModifiedHeader(1).GetLastStatus(), "Error: Run time limit exceeded");

  Job(8, "Weekly");
  Job(9, "Daily");
  backup.RunJob(8);
  // Stop() comes while job 8's result is still on its way. The same interface is then started
  // again, so a late result would find a live receiver.
  backup.Stop();
  backup.Start();
  EXPECT_FALSE(backup.IsJobListing(8));
  // Waiting for job 9 runs the event queue, which gives a late result of job 8 its chance to
  // arrive; the next line shows that it starts nothing.
  ASSERT_NO_FATAL_FAILURE(Run(backup, 9));
  EXPECT_FALSE(backup.GetStateObject().IsJobRunning(8));
  EXPECT_EQ(documents_.steps, (std::vector<uint64_t>{7, 9}));
}

// The limit does not interrupt a file. It moves the position to the last file, so that the file
// step finds nothing after the file it is working on and ends the run.
TEST_F(BackupInterfaceTest, ARunAtItsTimeLimitEndsAfterTheFileInFlightAsFailed) {
  FakeBackupJob& job = Job(7, "Nightly");
  job.header.AbortHours = 0;  // counts as one hour
  CBackupInterface& backup = Make();
  backup.Start();
  ASSERT_NO_FATAL_FAILURE(Run(backup, 7));
  VaulderFileIterator* iterator = documents_.FindFileIterator(backup.GetBackupIteratorID(7));
  ASSERT_NE(iterator, nullptr);
  // The job's file does not exist on disk, so the list is filled by hand: four files, with "/b" at
  // position 1 in flight.
  iterator->files = {"/a", "/b", "/c", "/d"};
  iterator->file_sizes = {1, 1, 1, 1};
  iterator->current_index = 1;
  // Its last run ended long after the check's moment: the check does not start it again.
  engine_.jobs[7].header.LastRunEndTime = clock_.Now();
  for (int minute = 1; minute < 60; ++minute) backup.MaintenanceCheck();
  EXPECT_EQ(backup.GetStateObject().GetElapsedMinutes(7), 59);
  EXPECT_EQ(iterator->current_index, 1);
  EXPECT_TRUE(documents_.changed.empty());
  backup.MaintenanceCheck();
  // Position 3 is the last of four files, so the step's next move goes past the end and "/c" and
  // "/d" are not backed up.
  EXPECT_EQ(iterator->current_index, 3) << "the file in flight is the run's last";
  EXPECT_EQ(documents_.changed.size(), 1u);
  backup.MaintenanceCheck();
  EXPECT_EQ(documents_.changed.size(), 1u) << "cut off once";

  // The file in flight still ends well and is recorded, yet the run is reported as failed because
  // it was cut off.
  backup.ReportFileSuccess(7, "/b", 2);
  FinishRun(7, 3);
  const VaulderBackupJobRunReport& report = engine_.jobs[7].reports[3];
  EXPECT_FALSE(report.JobSucceeded);
  EXPECT_EQ(report.JobFailureCode, 9);
  EXPECT_EQ(ModifiedHeader(1).GetLastStatus(), "Error: Run time limit exceeded");
  // The report and the job's header number their failures differently: the same time limit is 9 in
  // the report and 4 in the header.
  EXPECT_EQ(ModifiedHeader(1).LastFailureCode, 4);

  // Without the limit the same run goes on.
  engine_.jobs.clear();
  engine_.stored.clear();
  central_.actions.clear();
  Job(8, "Weekly").header.AbortEnabled = false;
  // From here on the earlier reference and iterator pointer must not be used, since Make() has
  // replaced the interface. FinishRun() acts on the new one.
  CBackupInterface& again = Make();
  again.Start();
  ASSERT_NO_FATAL_FAILURE(Run(again, 8));
  engine_.jobs[8].header.LastRunEndTime = clock_.Now();
  // 200 checks are 200 minutes, well past the single hour that ended the run above.
  for (int minute = 0; minute < 200; ++minute) again.MaintenanceCheck();
  FinishRun(8, 1);
  EXPECT_TRUE(engine_.jobs[8].reports[1].JobSucceeded);
}

// The first interface stores two runs and stops, and a second one loads them from the same fakes.
// A run survives the restart with its minutes, its report and its job's header, provided that its
// job is still in the store.
TEST_F(BackupInterfaceTest, ARestartContinuesTheRunAndDropsRunsOfJobsThatAreGone) {
  Job(7, "Nightly");
  Job(9, "Old");
  CBackupInterface& first = Make();
  first.Start();
  first.RunJob(7);
  first.RunJob(9);
  ASSERT_TRUE(Listed(first, {7, 9}));
  first.MaintenanceCheck();
  first.ReportFileSuccess(7, "/a", 1);
  first.SaveStateNow();
  // Taken while the run exists; after the restart the state no longer knows job 9 and could not
  // name its iterator.
  const uint64_t iterator_9 = first.GetBackupIteratorID(9);
  first.StoreState();
  first.Stop();

  // The job disappears between the sessions, so its stored run has nothing to continue when the
  // second interface starts.
  engine_.jobs.erase(9);
  CBackupInterface& second = Make();
  second.Start();
  EXPECT_TRUE(second.GetStateObject().IsJobRunning(7));
  EXPECT_EQ(second.GetStateObject().GetElapsedMinutes(7), 1);
  EXPECT_EQ(second.GetStateObject().GetBackupReport(7)->FileNames,
            (std::vector<std::string>{"/a"}));
  ASSERT_NE(second.GetStateObject().GetJob(7), nullptr);
  EXPECT_EQ(second.GetStateObject().GetJob(7)->Name, "Nightly");
  EXPECT_FALSE(second.GetStateObject().IsJobRunning(9)) << "its job is gone";
  EXPECT_NE(std::find(documents_.removed.begin(), documents_.removed.end(), iterator_9),
            documents_.removed.end());

  // A job deleted while its report waits: the entry goes with its iterator.
  engine_.jobs.erase(7);
  // Without the job there is no object to upload the report to, so the run is removed at once
  // instead of waiting for a server response.
  second.UploadBackupReport(7, -1);
  EXPECT_FALSE(second.GetStateObject().IsJobRunning(7));

  // A stored state that does not read starts empty.
  engine_.stored.back() ^= 0xFF;
  CBackupInterface& third = Make();
  third.Start();
  EXPECT_EQ(third.GetStateObject().GetCount(), 0u);

  // With a null key nothing is stored.
  engine_.null_key = true;
  const int stores = engine_.stores;
  // Even a direct request to save is passed over while the key is null, so the state is not
  // written without one.
  third.SaveStateNow();
  EXPECT_EQ(engine_.stores, stores);
}

// The file step first moves one position on and then takes that file. A resumed run therefore
// steps back by one when the file at its position is missing from the report, and stays where it
// is when the report holds it.
TEST_F(BackupInterfaceTest, AResumedRunTakesTheFileInHandAgainUnlessItsReportHoldsIt) {
  platform::testing::TempDir dir;
  std::vector<std::string> files;
  // The files have to exist, because the listing leaves out what it cannot find and the rows below
  // need three positions.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    std::ofstream(dir / name) << name;
    files.push_back((dir / name).string());
  }
  Job(7, "Nightly").metadata.Files = files;
  CBackupInterface& backup = Make();
  backup.Start();
  ASSERT_NO_FATAL_FAILURE(Run(backup, 7));
  const uint64_t iterator_id = backup.GetBackupIteratorID(7);
  VaulderFileIterator* iterator = documents_.FindFileIterator(iterator_id);
  ASSERT_NE(iterator, nullptr);
  ASSERT_EQ(iterator->GetFileCount(), 3);
  // In the first row position 1 is b.txt and the report holds only a.txt, so the position falls to
  // 0 and the step moves on to b.txt again. Positions -1 and 3 lie before the first and after the
  // last file, so there is nothing to take again and they stay.
  const struct {
    int32_t index;  // the stored position
    std::vector<std::string> reported;
    int32_t after;  // the position the file step moves on from
  } rows[] = {
      {1, {files[0]}, 0},            // b.txt was in hand: the step takes it again
      {1, {files[0], files[1]}, 1},  // b.txt is reported: the step takes c.txt
      {0, {}, -1},
      {-1, {}, -1},  // nothing was taken yet
      {3, {files[0], files[1], files[2]}, 3},
  };
  for (const auto& row : rows) {
    iterator->current_index = row.index;
    // Replaces the names recorded in the report, which are what decides whether the file in hand
    // counts as done.
    backup.GetBackupReport(7)->FileNames = row.reported;
    documents_.steps.clear();
    EXPECT_TRUE(backup.ResumeRun(iterator_id)) << row.index;
    EXPECT_EQ(iterator->current_index, row.after) << row.index;
    EXPECT_EQ(documents_.steps, std::vector<uint64_t>{7}) << row.index;
  }
  documents_.steps.clear();
  EXPECT_FALSE(backup.ResumeRun(iterator_id + 1)) << "no run holds that iterator";
  EXPECT_TRUE(documents_.steps.empty());
}

// At the login the user chose not to resume two runs (their iterators are gone) and resumed a
// third: the two end as failed, their reports uploaded, and leave the running state; the job
// whose run had backed up its only file without failure still reads "Error: Unknown error".
TEST_F(BackupInterfaceTest, ARunNotResumedEndsAsFailedWithItsReportUploaded) {
  Job(7, "Nightly");
  Job(8, "Weekly");
  Job(9, "Kept");
  CBackupInterface& backup = Make();
  backup.Start();
  for (const uint64_t id : {7, 8, 9}) backup.RunJob(id);
  ASSERT_TRUE(Listed(backup, {7, 8, 9}));
  backup.ReportFileSuccess(7, "/a", 1);
  // A run still in the state whose iterator is gone is how EndUnresumedRuns() recognises one that
  // was not resumed. Job 9 keeps its iterator and is left alone.
  documents_.iterators.erase(backup.GetBackupIteratorID(7));
  documents_.iterators.erase(backup.GetBackupIteratorID(8));
  // Drops the changes queued when the runs started, so the counts below belong to
  // EndUnresumedRuns() and ModifiedHeader(0) is the end of job 7's run.
  central_.actions.clear();

  backup.EndUnresumedRuns();
  ASSERT_EQ(central_.Of(kActionCreateVersion).size(), 2u);
  ASSERT_EQ(central_.Of(kActionUploadVersion).size(), 2u);
  EXPECT_EQ(central_.Of(kActionUploadVersion)[0]->object_ids, std::vector<uint64_t>{7});
  EXPECT_EQ(central_.Of(kActionUploadVersion)[1]->object_ids, std::vector<uint64_t>{8});
  EXPECT_TRUE(backup.GetStateObject().IsJobRunning(9)) << "its run goes on";
  // A copy, because the server's response below removes the run and its report from the state.
  const VaulderBackupJobRunReport report = *backup.GetStateObject().GetBackupReport(7);
  EXPECT_TRUE(report.IsClosed());
  EXPECT_FALSE(report.JobSucceeded);
  EXPECT_EQ(report.GetRunStatusText(), "Error: Unknown error");

  engine_.jobs[7].reports[2] = report;
  engine_.jobs[7].versions.push_back(2);
  Action uploaded;
  uploaded.object_ids = {7};
  uploaded.version_ids = {2};
  backup.ServerResponseUploadDequeue(uploaded);
  EXPECT_FALSE(backup.GetStateObject().IsJobRunning(7));
  const VaulderBackupJob ended = ModifiedHeader(0);
  EXPECT_EQ(ended.GetLastStatus(), "Error: Unknown error");
  EXPECT_NE(ended.LastRunEndTime, 0);
  // Job 8 is still in the state and still without an iterator, but its report is already closed,
  // so a second call must not upload it again.
  backup.EndUnresumedRuns();
  EXPECT_EQ(central_.Of(kActionUploadVersion).size(), 2u) << "job 8's report is on its way";
}

TEST_F(BackupInterfaceTest, ARunNowJobStartsWhenItsCreationSucceeds) {
  // The job is in the store from the beginning and plays the one that the server creates: its id
  // is written into the queued action further down, as a response would do.
  Job(7, "Now").header.ScheduleKind = RunNow;
  CBackupInterface& backup = Make();
  backup.Start();
  dialogs_.wizard_result = 1;
  // Stands for the user's input: the callback fills in the job and its folders, and result 1
  // accepts the wizard.
  dialogs_.fill_wizard = [](BackupJobWizParams& p) {
    p.job->Name = "Now";
    p.metadata->Folders = {"/tmp/none"};
  };
  backup.CreateJob();
  ASSERT_EQ(central_.Of(kActionCreateObjects).size(), 1u);
  Action& create = *central_.Of(kActionCreateObjects)[0];
  EXPECT_EQ(create.progress_text, "Creating backup job...");
  EXPECT_EQ(create.completion_text, "Backup job created");
  ASSERT_EQ(create.create_parameters->size(), 1u);
  EXPECT_TRUE((*create.create_parameters)[0].unique_id.is_null()) << "a job has no unique id";
  EXPECT_EQ(dialogs_.wizard_names, (std::vector<std::string>{"Now"}));
  create.object_ids = {7};
  // Creating the job alone starts nothing. The run begins here, once the server has confirmed the
  // job and its id is known.
  backup.ServerResponseCreateSuccess(create);
  EXPECT_TRUE(backup.IsJobListing(7));
  ASSERT_TRUE(Listed(backup, {7}));
  EXPECT_TRUE(backup.GetStateObject().IsJobRunning(7));

  // A cancelled wizard or an unreadable user list queues nothing.
  central_.actions.clear();
  dialogs_.wizard_result = 2;
  backup.CreateJob();
  // The wizard would be accepted this time, so it is the unreadable user list alone that keeps the
  // job from being queued.
  dialogs_.wizard_result = 1;
  engine_.users_readable = false;
  backup.CreateJob();
  EXPECT_TRUE(central_.actions.empty());
}

// Editing needs a single local job that is not running. Deleting needs at least one selected job
// that is not running, local or remote. A report needs a single job whose versions are held here,
// and it can be viewed offline, unlike the commands that change something on the server.
TEST_F(BackupInterfaceTest, CommandEnablingAsATable) {
  Job(1, "Local");
  Job(2, "Remote").locked_locally = false;
  Job(3, "Running");
  Job(4, "Unsynchronized").unsynchronized = true;
  CBackupInterface& backup = Make();
  backup.Start();
  ASSERT_NO_FATAL_FAILURE(Run(backup, 3));
  struct Row {
    const char* name;
    std::vector<uint64_t> selected;
    int32_t state;
    bool transaction;
    bool active;
    // Select all depends on the active view alone, while a new job needs no active view and no
    // selection, just a connection and no transaction in progress.
    bool select_all, new_job, edit, remove, report;
  };
  const Row rows[] = {
      {"one local job", {1}, 1, false, true, true, true, true, true, true},
      {"a remote job", {2}, 1, false, true, true, true, false, true, true},
      {"a running job", {3}, 1, false, true, true, true, false, false, true},
      {"an unsynchronized job", {4}, 1, false, true, true, true, true, true, false},
      {"two jobs", {1, 2}, 1, false, true, true, true, false, true, false},
      {"running and remote", {3, 2}, 1, false, true, true, true, false, true, false},
      {"nothing selected", {}, 1, false, true, true, true, false, false, false},
      {"offline", {1}, 2, false, true, true, false, false, false, true},
      {"during a transaction", {1}, 1, true, true, true, false, false, false, false},
      {"view not active", {1}, 1, false, false, false, true, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    list_.selected = row.selected;
    central_.connection_state = row.state;
    // The engine has its own online switch, which is kept in step with the connection state so
    // that both sources agree in each row.
    engine_.online = row.state == 1;
    central_.transaction = row.transaction;
    backup.SetActive(row.active);
    EXPECT_EQ(backup.IsCommandEnabled(kBackupSelectAll), row.select_all);
    EXPECT_EQ(backup.IsCommandEnabled(kBackupNewJob), row.new_job);
    EXPECT_EQ(backup.IsCommandEnabled(kBackupEdit), row.edit);
    EXPECT_EQ(backup.IsCommandEnabled(kBackupDelete), row.remove);
    EXPECT_EQ(backup.IsCommandEnabled(kBackupViewReport), row.report);
  }
}

// Job 2 runs throughout and job 4 is locked elsewhere. The first table checks the questions before
// a delete and what is queued after the answers; the second checks which jobs open the edit wizard
// and which message the others give.
TEST_F(BackupInterfaceTest, DeleteAndEditMessagesAsTables) {
  Job(1, "A");
  Job(2, "B");
  Job(3, "C");
  Job(4, "Remote").locked_locally = false;
  CBackupInterface& backup = Make();
  backup.Start();
  ASSERT_NO_FATAL_FAILURE(Run(backup, 2));
  struct DeleteRow {
    const char* name;
    std::vector<uint64_t> selected;
    // One answer for each question in the order asked; a No to the first question means that the
    // second is not asked.
    std::deque<bool> answers;
    std::vector<std::string> questions;  // their leading words
    std::vector<uint64_t> deleted;       // empty: nothing queued
    const char* progress;
    const char* completion;
  };
  const std::string first3 =
      "Are you sure you want to delete the currently selected 3 backup jobs?";
  const std::string first1 = "Are you sure you want to delete the currently selected 1 backup job?";
  const std::string running =
      "One or more of the selected backup jobs are currently running and so cannot be "
      "deleted.\nDo you wish to continue without these jobs?";
  // In the first row the question speaks of 3 jobs, as selected. Job 2 is running and drops out
  // after the second Yes, so 1 and 3 are queued and the progress text speaks of 2. With only job 2
  // selected, two Yes answers leave nothing to delete.
  const DeleteRow rows[] = {
      {"three, one running, Yes Yes",
       {1, 2, 3},
       {true, true},
       {first3, running},
       {1, 3},
       "Deleting 2 backup jobs...",
       "Backup jobs deleted"},
      {"three, one running, Yes No", {1, 2, 3}, {true, false}, {first3, running}, {}, "", ""},
      {"three, No", {1, 2, 3}, {false}, {first3}, {}, "", ""},
      {"one", {1}, {true}, {first1}, {1}, "Deleting 1 backup job...", "Backup job deleted"},
      {"only running ones", {2}, {true, true}, {first1, running}, {}, "", ""},
      {"nothing selected", {}, {}, {}, {}, "", ""},
  };
  for (const DeleteRow& row : rows) {
    SCOPED_TRACE(row.name);
    central_.actions.clear();
    dialogs_.questions.clear();
    dialogs_.answers = row.answers;
    list_.selected = row.selected;
    backup.DeleteSelectedJobs();
    EXPECT_EQ(dialogs_.questions, row.questions);
    const std::vector<Action*> deletes = central_.Of(kActionDeleteObjects);
    if (row.deleted.empty()) {
      EXPECT_TRUE(deletes.empty());
      // The checks below read the first delete action, which does not exist in rows that queue
      // nothing.
      continue;
    }
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0]->object_ids, row.deleted);
    EXPECT_EQ(deletes[0]->object_type, 3u);
    EXPECT_EQ(deletes[0]->progress_text, row.progress);
    EXPECT_EQ(deletes[0]->completion_text, row.completion);
  }

  struct EditRow {
    const char* name;
    uint64_t job;
    int32_t state;
    const char* message;  // null: none
    bool wizard;
  };
  // A remote or running job explains itself with a message, but being offline stops the edit
  // silently.
  const EditRow edits[] = {
      {"remote job", 4, 1, "You can only edit local backup jobs.", false},
      {"running job", 2, 1, "You can't edit backup jobs that are currently running.", false},
      {"offline", 1, 2, nullptr, false},
      {"local idle job", 1, 1, nullptr, true},
  };
  for (const EditRow& row : edits) {
    SCOPED_TRACE(row.name);
    dialogs_.messages.clear();
    dialogs_.wizards = 0;
    central_.actions.clear();
    central_.connection_state = row.state;
    dialogs_.wizard_result = 1;
    // Changes one value in the wizard, so the header queued below shows that the user's edit
    // reaches the server and not the stored job as it was.
    dialogs_.fill_wizard = [](BackupJobWizParams& p) { p.job->AbortHours = 6; };
    backup.EditJob(row.job);
    EXPECT_EQ(dialogs_.messages,
              row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{});
    EXPECT_EQ(dialogs_.wizards, row.wizard ? 1 : 0);
    if (row.wizard) {
      EXPECT_FALSE(dialogs_.wizard_new);
      ASSERT_EQ(central_.Of(kActionModifyMetadata).size(), 1u);
      EXPECT_EQ(ModifiedHeader(0).AbortHours, 6);
      EXPECT_EQ(central_.Of(kActionModifyMetadata)[0]->progress_text, "Updating backup job...");
    }
  }
}

TEST_F(BackupInterfaceTest, ViewReportAndTheStatusCount) {
  FakeBackupJob& job = Job(1, "Runs");
  // One closed run, started at 100 and ended at 200, serves as the report of all three versions.
  VaulderBackupJobRunReport run;
  run.ReportJobStart(100);
  run.ReportJobSuccess(200);
  job.versions = {1, 2, 3};
  job.reports = {{1, run}, {2, run}, {3, run}};
  Job(2, "Other");
  CBackupInterface& backup = Make();
  backup.Start();
  backup.ViewReport(1);
  EXPECT_EQ(dialogs_.reports_shown, 1);
  EXPECT_EQ(dialogs_.report_count, 3u);
  EXPECT_EQ(dialogs_.report_name, "Runs");
  // Version 2 stays in the job's list of versions while its report is gone, so two of three runs
  // could still be shown; the view stays closed rather than leave one out.
  engine_.jobs[1].reports.erase(2);
  backup.ViewReport(1);
  EXPECT_EQ(dialogs_.reports_shown, 1) << "one run that does not rebuild shows nothing";

  list_.selected = {1};
  // A selection takes precedence over the total: one of two jobs selected reads "1 selected", and
  // without a selection the text goes back to the number of jobs.
  backup.UpdateStatusCount();
  EXPECT_EQ(central_.status_count, "1 selected");
  list_.selected = {};
  backup.UpdateStatusCount();
  EXPECT_EQ(central_.status_count, "2 jobs");
  engine_.jobs.erase(2);
  // The refresh compares the rows with the store, so job 2, erased just before, is also reported
  // to the filter as removed.
  backup.RefreshList();
  EXPECT_EQ(central_.status_count, "1 job");
  EXPECT_EQ(filters_.removed, (std::vector<uint64_t>{2}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
