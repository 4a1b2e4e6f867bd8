// Backup jobs end to end in the program's frame against the in-process test server (one office
// and server for the suite; user02's session holds it). The rows run in order and share the
// office: user01 creates a Run Now job through the wizard over a folder three levels deep with
// one file that cannot be read; the job runs as soon as it is created, every other file
// becomes a document below the user's backups folder, the run's report reaches the server as
// the job's first version, and the list and the report's details name the failure. A second
// job's run, cut off by ending the client after its first file, goes on at the next login and
// ends with every file backed up once. Then user01 on another computer (another data folder)
// lists both jobs as "Remote" and starts neither. Last, back on the first computer with the
// test's clock, user01 reaches the job list through the filter tree, makes a Run Once job
// through the Backup menu's New Backup Job, the frame's 60-second timer starts it once the
// clock has passed its moment, user01 shares a document of the run with user02, whose client
// then holds it, and the run's report opens from menu 56 over the job's row. Then the runs'
// listing: a folder holding a named pipe and a deep tree, and a job's file that became a named
// pipe, are listed while the window goes on answering (its 10 ms timer is never late by
// 100 ms), the pipes left out; and a subfolder
// swapped for a link to a folder outside, after the listing and before its file is read,
// gives that file's failure and no document of what lies outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWizard>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/backup/backup_interface.h"
#include "app/backup/backup_job_rules.h"
#include "app/backup/backup_job_wiz_dlg.h"
#include "app/backup/backup_list_view.h"
#include "app/backup/backup_report_dlg.h"
#include "app/core/internal_command.h"
#include "app/documents/properties/properties_sharing.h"
#include "app/records/backup_job.h"
#include "app/records/document.h"
#include "app/shell/backup/backup_area.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/commands/frame_menus.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_session.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/menus/zr_menu.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "gui_components/testing/gui_pause_probe.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "platform/clock.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;
constexpr char kUser[] = "user01";
constexpr char kFailingJob[] = "Project files";
constexpr char kResumedJob[] = "Reports";
constexpr int kResumedFiles = 12;
constexpr char kScheduledJob[] = "Contracts";

// A document's place in the store: its folders and its name.
using Place = std::pair<std::vector<std::string>, std::string>;

// Where the backup of local file `path` of job `name` [`id`] belongs: the backups folder, the
// job's folder, "My Computer" and the path's own folders.
Place BackupPlace(const fs::path& path, const std::string& name, uint64_t id) {
  Place place;
  place.first = {std::string(kUser) + "'s backups",
                 "Backup Job - " + name + " [" + std::to_string(id) + "]", "My Computer"};
  for (const fs::path& element : path.parent_path().relative_path()) {
    place.first.push_back(element.string());
  }
  place.second = path.filename().string();
  return place;
}

class BackupServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_backup_server_test_" + std::to_string(getpid())));
    RegisterFrontEndClasses();
    LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = 0;
    vaulder::test_server::use_client_records(options.office.makers, 0);
    vaulder::test_server::use_client_passphrases(options.office);
    options.user = "user02";
    options.folder = "vaulder_backup_server_b";
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    b_ = new LoggedInEngine(std::move(options));
    ASSERT_EQ(b_->failure(), "");
    // Three levels below the job's folder, and a file no one may read.
    const fs::path source = Source();
    for (const char* file :
         {"top.txt", "level1/one.txt", "level1/unreadable.txt", "level1/level2/two.txt",
          "level1/level2/level3/three.txt", "level1/level2/level3/four.txt"}) {
      fs::create_directories((source / file).parent_path());
      std::ofstream(source / file) << "content of " << file;
    }
    fs::permissions(Unreadable(), fs::perms::none);
    for (int i = 0; i < kResumedFiles; ++i) {
      std::ofstream(ResumedSource() / ("report " + std::to_string(i) + ".txt"))
          << std::string(32 * 1024, static_cast<char>('a' + i));
    }
    for (const char* file : {"lease.txt", "2024/supply.txt"}) {
      fs::create_directories((ScheduledSource() / file).parent_path());
      std::ofstream(ScheduledSource() / file) << "terms of " << file;
    }
  }
  static void TearDownTestSuite() {
    delete b_;
    b_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

 protected:
  static fs::path Source() { return home_->root() / "home" / "Projects"; }
  static fs::path Unreadable() { return Source() / "level1" / "unreadable.txt"; }
  static fs::path ScheduledSource() { return home_->root() / "home" / "Contracts"; }
  static fs::path ResumedSource() {
    const fs::path folder = home_->root() / "home" / "Reports";
    fs::create_directories(folder);
    return folder;
  }
  // The files a run of the job over `folder` backs up.
  static std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
  }

  void SetUp() override { vaulder_gui::SetMessageBoxes(&boxes_); }
  void TearDown() override {
    LogOut();
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // user01's client with its data in `data` (and `clock` as its clock when given), online with
  // the login's work done and the backup list shown.
  void LogIn(const fs::path& data, platform::Clock* clock = nullptr) {
    session_ = std::make_unique<ProgramSession>(*home_, *b_, kUser, data, clock);
    program_ = &session_->Program();
    ASSERT_TRUE(session_->WaitForLogin(kWaitMs)) << ::testing::PrintToString(Boxes());
    ASSERT_NE(program_->Backup(), nullptr);
    ASSERT_TRUE(Backup().IsStarted());
    program_->Frame().Central()->SetFilter(kBackupJobsFilter);
    ASSERT_TRUE(Backup().IsActive());
  }
  // Ends the client as its user would: the connection closes, then the program.
  void LogOut() {
    if (session_ != nullptr) EXPECT_TRUE(session_->End(kWaitMs));
    session_.reset();
    program_ = nullptr;
  }

  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  CBackupInterface& Backup() { return program_->Backup()->Interface(); }
  EnginePort& Engine() { return program_->Frame().Engine(); }
  bool Idle() {
    return program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  }

  // Runs `open`, which opens the job wizard, and answers the wizard: `folder` checked, the job
  // named `name`, `schedule` (when given) set on the schedule page, Finish. The number of
  // wizards answered.
  static int AnswerJobWizard(const std::function<void()>& open, const fs::path& folder,
                             const std::string& name,
                             const std::function<void(CBackupJobWizPageSchedule&)>& schedule,
                             const QStringList& files = {}) {
    int answered = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* wizard = dynamic_cast<CBackupJobWizDlg*>(widget);
        if (wizard == nullptr || !wizard->isVisible() || answered > 0) continue;
        ++answered;
        wizard->FilesPage()->Tree()->SetCheckedPaths({QString::fromStdString(folder.string())},
                                                     files);
        wizard->next();
        wizard->SchedulePage()->NameEdit()->setText(QString::fromStdString(name));
        if (schedule) schedule(*wizard->SchedulePage());
        wizard->button(QWizard::FinishButton)->click();
      }
    });
    answer.start(10);
    open();
    answer.stop();
    return answered;
  }
  // Creates a Run Now job over `folder` (and the single `files`) through New Backup Job and its
  // wizard.
  void CreateJob(const fs::path& folder, const std::string& name, const QStringList& files = {}) {
    ASSERT_TRUE(Backup().IsCommandEnabled(kBackupNewJob));
    ASSERT_EQ(
        AnswerJobWizard([&] { program_->Frame().Commands()->OnCommand(kIdNewBackupJob, false); },
                        folder, name, nullptr, files),
        1);
  }
  // Runs `open`, which opens the job wizard, for a Run Once job at `moment` over `folder` (and
  // the single `files`) named `name`; `id` is the job's once its row is listed and nothing is
  // queued.
  void MakeRunOnceJob(const std::function<void()>& open, const fs::path& folder,
                      const std::string& name, int64_t moment, const QStringList& files,
                      uint64_t& id) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(moment);
    ASSERT_EQ(AnswerJobWizard(
                  open, folder, name,
                  [&](CBackupJobWizPageSchedule& schedule) {
                    schedule.Kind(RunOnce)->click();
                    schedule.OnceDate()->setDate(when.date());
                    schedule.Time(RunOnce)->setTime(when.time());
                  },
                  files),
              1);
    ASSERT_TRUE(WaitFor([&] {
      id = JobNamed(name);
      return id != 0 && Idle() && !Row(id).empty();
    })) << ::testing::PrintToString(Boxes());
  }
  // The id of the job named `name` in the local store; 0 when there is none.
  uint64_t JobNamed(const std::string& name) {
    std::vector<uint64_t> ids;
    if (!Engine().fetch_object_ids(kBackupObjectType, ids)) return 0;
    for (const uint64_t id : ids) {
      const std::unique_ptr<VaulderBackupJob> job = Header(id);
      if (job != nullptr && job->Name == name) return id;
    }
    return 0;
  }
  std::unique_ptr<VaulderBackupJob> Header(uint64_t id) {
    vaulder_object_info info;
    if (!Engine().get_object_info(id, vaulder_object_info::kHeader, info)) return nullptr;
    auto* job = dynamic_cast<VaulderBackupJob*>(info.get_header_object().get());
    if (job == nullptr) return nullptr;
    info.get_header_object().release();
    return std::unique_ptr<VaulderBackupJob>(job);
  }
  // The run of `id` has ended: no longer running, its end time stored and nothing queued.
  bool RunEnded(uint64_t id) {
    if (!Backup().IsStarted() || Backup().GetStateObject().IsJobRunning(id) || !Idle()) {
      return false;
    }
    const std::unique_ptr<VaulderBackupJob> job = Header(id);
    return job != nullptr && job->LastRunEndTime != 0;
  }
  // The report of the job's one run, rebuilt here from the version the server holds; null
  // unless the server holds exactly one.
  std::unique_ptr<VaulderBackupJobRunReport> OnlyRunReport(uint64_t id) {
    const std::unique_ptr<vaulder_object> held = b_->office().object_copy(id);
    if (held == nullptr || held->get_versions().size() != 1) return nullptr;
    return Backup().GetBackupReport(id, held->get_versions()[0]->get_version_id());
  }
  // Every document of the local store by its place; a place twice counts twice.
  std::multiset<Place> Documents() {
    std::multiset<Place> places;
    std::vector<uint64_t> ids;
    EXPECT_TRUE(Engine().fetch_object_ids(1, ids));
    for (const uint64_t id : ids) {
      vaulder_object_info info;
      if (!Engine().get_object_info(id, vaulder_object_info::kHeader, info)) continue;
      const auto* document = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
      if (document != nullptr) {
        places.insert({document->GetPathFolders(), document->GetLeadingString()});
      }
    }
    return places;
  }
  // The id of the document at `place` in the local store; 0 when there is none.
  uint64_t DocumentAt(const Place& place) {
    std::vector<uint64_t> ids;
    if (!Engine().fetch_object_ids(1, ids)) return 0;
    for (const uint64_t id : ids) {
      vaulder_object_info info;
      if (!Engine().get_object_info(id, vaulder_object_info::kHeader, info)) continue;
      const auto* document = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
      if (document != nullptr && document->GetPathFolders() == place.first &&
          document->GetLeadingString() == place.second) {
        return id;
      }
    }
    return 0;
  }
  // The cells of the job's row in the backup list; empty when it has no row.
  std::vector<std::string> Row(uint64_t id) {
    vaulder_gui::CCipherListCtrl* list = program_->Backup()->List()->List();
    const int32_t row = list->Cells().FindRowByUserData(static_cast<int64_t>(id));
    if (row < 0) return {};
    std::vector<std::string> cells;
    for (int32_t column = 0; column < kBackupColumnCount; ++column) {
      cells.push_back(list->Cells().GetItemText(row, column));
    }
    return cells;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }

  // Runs `open`, which opens the report dialog of a job; reads its runs, opens the details of
  // the first run and reads its files, and closes both.
  static void ReadReport(const std::function<void()>& open,
                         std::vector<std::vector<std::string>>& runs,
                         std::vector<std::vector<std::string>>& files);

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  static uint64_t failing_job_;
  static uint64_t resumed_job_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::unique_ptr<ProgramSession> session_;
  ProgramFrame* program_ = nullptr;
};
FrameTestHome* BackupServerTest::home_ = nullptr;
LoggedInEngine* BackupServerTest::b_ = nullptr;
uint64_t BackupServerTest::failing_job_ = 0;
uint64_t BackupServerTest::resumed_job_ = 0;

// The rows of a report dialog's list, each row's cells.
std::vector<std::vector<std::string>> Rows(QTreeWidget& list) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    std::vector<std::string> cells;
    for (int column = 0; column < list.columnCount(); ++column) {
      cells.push_back(list.topLevelItem(i)->text(column).toStdString());
    }
    rows.push_back(cells);
  }
  return rows;
}

void BackupServerTest::ReadReport(const std::function<void()>& open,
                                  std::vector<std::vector<std::string>>& runs,
                                  std::vector<std::vector<std::string>>& files) {
  bool details_seen = false;
  int ticks = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->isVisible()) continue;
      if (auto* details = dynamic_cast<CBackupReportDetailsDlg*>(widget)) {
        if (QApplication::activeModalWidget() != details) continue;
        files = Rows(*details->List());
        details_seen = true;
        details->Button(2)->click();
      } else if (auto* report = dynamic_cast<CBackupReportDlg*>(widget);
                 report != nullptr && QApplication::activeModalWidget() == report) {
        // Closed after the details, or after 30 s without them (the test then fails).
        if (!runs.empty()) {
          if (details_seen || ++ticks > 3000) report->Button(2)->click();
          continue;
        }
        runs = Rows(*report->List());
        report->List()->setCurrentItem(report->List()->topLevelItem(0));
        // Outside this timer's call: the details dialog's own loop must see the timer again.
        QTimer::singleShot(0, report->Button(1555), &QAbstractButton::click);
      }
    }
  });
  answer.start(10);
  open();
  answer.stop();
}

TEST_F(BackupServerTest, ARunNowJobRunsWhenCreatedAndItsReportNamesTheFileThatFailed) {
  // Root reads a file of any mode: for it the file is one another program is writing.
  int writer = -1;
  if (geteuid() == 0) writer = ::open(Unreadable().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const std::string failure = geteuid() == 0 ? "Error: File access failed" : "Error: File locked";
  ASSERT_NO_FATAL_FAILURE(LogIn(home_->root() / "data"));
  ASSERT_NO_FATAL_FAILURE(CreateJob(Source(), kFailingJob));
  ASSERT_TRUE(WaitFor([&] {
    failing_job_ = JobNamed(kFailingJob);
    return failing_job_ != 0 && RunEnded(failing_job_);
  })) << ::testing::PrintToString(Boxes());
  if (writer >= 0) ::close(writer);
  const uint64_t id = failing_job_;

  // Every other file is a document in the job's folder below the backups folder.
  std::multiset<Place> expected;
  for (const fs::path& file : FilesBelow(Source())) {
    if (file != Unreadable()) expected.insert(BackupPlace(file, kFailingJob, id));
  }
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(Documents(), expected);

  // The report is the job's first version on the server.
  const std::unique_ptr<vaulder_object> held = b_->office().object_copy(id);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->get_versions().size(), 1u);
  EXPECT_FALSE(b_->office().version_content(id, held->get_versions()[0]->get_version_id()).empty());

  const std::vector<std::string> row = Row(id);
  ASSERT_EQ(row.size(), static_cast<size_t>(kBackupColumnCount));
  EXPECT_EQ(row[kBackupJobName], kFailingJob);
  EXPECT_EQ(row[kBackupLocal], "Local");
  EXPECT_EQ(row[kBackupStatus], "Error: Some files failed");
  EXPECT_EQ(row[kBackupSchedule], "Expired: Run Now");
  EXPECT_FALSE(row[kBackupLastRun].empty());

  // View Report lists the run; its details name every file with its outcome.
  std::vector<std::vector<std::string>> runs, files;
  ReadReport([&] { Backup().ViewReport(id); }, runs, files);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0][0], "1");
  // A run that reached its end tells its files' outcome, as the job's status does.
  EXPECT_EQ(runs[0][1], "Error: Some files failed");
  ASSERT_EQ(files.size(), 6u);
  std::map<std::string, std::string> outcomes;
  for (const auto& file : files) outcomes[file[0]] = file[1];
  for (const fs::path& file : FilesBelow(Source())) {
    EXPECT_EQ(outcomes[file.string()], file == Unreadable() ? failure : "Success") << file;
  }
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// The file whose upload the end of the client cut off is taken again at the next login: its
// document's version left incomplete is uploaded from it (no new version may follow it).
TEST_F(BackupServerTest, ARunCutOffByEndingTheClientGoesOnAtTheNextLogin) {
  ASSERT_NO_FATAL_FAILURE(LogIn(home_->root() / "data"));
  ASSERT_NO_FATAL_FAILURE(CreateJob(ResumedSource(), kResumedJob));
  // The client ends once the run has handled a file and the document of the next one is
  // created here, its upload under way. (When the client ends before the answer to a
  // document's creation arrives, this installation cannot know the lock is its own: that file
  // fails as not locked.)
  const std::string folder = "Backup Job - " + std::string(kResumedJob) + " [";
  ASSERT_TRUE(WaitFor([&] {
    resumed_job_ = JobNamed(kResumedJob);
    if (resumed_job_ == 0 || !Backup().IsStarted() ||
        !Backup().GetStateObject().IsJobRunning(resumed_job_)) {
      return false;
    }
    const size_t reported = Backup().GetBackupReport(resumed_job_)->FileNames.size();
    size_t created = 0;
    for (const Place& place : Documents()) {
      created += place.first.size() > 1 && place.first[1].rfind(folder, 0) == 0 ? 1 : 0;
    }
    return reported >= 1 && created > reported;
  })) << ::testing::PrintToString(Boxes());
  const uint64_t id = resumed_job_;
  LogOut();
  ASSERT_EQ(b_->office().object_copy(id)->get_versions().size(), 0u) << "the run had ended";

  // The next login asks whether to go on (yes) and the run ends with every file once.
  ASSERT_NO_FATAL_FAILURE(LogIn(home_->root() / "data"));
  ASSERT_TRUE(WaitFor([&] { return RunEnded(id); })) << ::testing::PrintToString(Boxes());
  const std::vector<std::string> asked = Boxes();
  EXPECT_NE(std::find_if(asked.begin(), asked.end(),
                         [](const std::string& text) {
                           return text.find("Do you wish to resume this backup?") !=
                                      std::string::npos ||
                                  text.find("resume your uploads") != std::string::npos;
                         }),
            asked.end())
      << ::testing::PrintToString(asked);

  const std::unique_ptr<vaulder_object> held = b_->office().object_copy(id);
  ASSERT_EQ(held->get_versions().size(), 1u);
  const std::unique_ptr<VaulderBackupJobRunReport> report =
      Backup().GetBackupReport(id, held->get_versions()[0]->get_version_id());
  ASSERT_NE(report, nullptr);
  std::multiset<std::string> reported(report->FileNames.begin(), report->FileNames.end());
  std::multiset<std::string> files;
  std::multiset<Place> places;
  for (const fs::path& file : FilesBelow(ResumedSource())) {
    files.insert(file.string());
    places.insert(BackupPlace(file, kResumedJob, id));
  }
  ASSERT_EQ(files.size(), static_cast<size_t>(kResumedFiles));
  EXPECT_EQ(reported, files);
  EXPECT_EQ(report->GetFileFailureReportCount(), 0) << ::testing::PrintToString(report->FileNames)
                                                    << ::testing::PrintToString(report->FileStatus);
  const std::multiset<Place> stored = Documents();
  for (const Place& place : places) EXPECT_EQ(stored.count(place), 1u) << place.second;
  EXPECT_EQ(Row(id)[kBackupStatus], "Success");
}

// The jobs' locks were taken in the first data folder, whose tokens the server does not
// keep: here they are locks held elsewhere.
TEST_F(BackupServerTest, AnotherComputerListsTheJobsAsRemoteAndStartsNone) {
  ASSERT_NE(failing_job_, 0u);
  std::vector<uint64_t> jobs{failing_job_};
  if (resumed_job_ != 0) jobs.push_back(resumed_job_);
  ASSERT_NO_FATAL_FAILURE(LogIn(home_->root() / "elsewhere"));
  ASSERT_TRUE(WaitFor([&] { return Idle() && !Row(failing_job_).empty(); }));
  for (const uint64_t id : jobs) {
    const std::vector<std::string> row = Row(id);
    ASSERT_EQ(row.size(), static_cast<size_t>(kBackupColumnCount)) << id;
    EXPECT_EQ(row[kBackupLocal], "Remote") << id;
    EXPECT_EQ(row[kBackupSchedule], "Expired: Run Now") << id;
  }
  EXPECT_EQ(Row(failing_job_)[kBackupStatus], "Error: Some files failed");
  if (resumed_job_ != 0) EXPECT_EQ(Row(resumed_job_)[kBackupStatus], "Success");
  // Nothing runs here, and neither job can be edited here.
  program_->Backup()->MaintenanceCheck();
  EXPECT_EQ(Backup().GetStateObject().GetCount(), 0u);
  EXPECT_TRUE(Backup().FilterEditableJobs(jobs, true, false).empty());
}

// The menu bar's item of `id` (its menu shown first, as a person opens it, so that it has its
// enable state); null when no menu holds it.
QAction* MenuBarItem(CMainFrame& frame, uint32_t id) {
  for (QAction* entry : frame.menuBar()->actions()) {
    QMenu* menu = entry->menu();
    if (menu == nullptr) continue;
    if (QAction* item = FrameMenus::FindAction(menu, id)) {
      emit menu->aboutToShow();
      return item;
    }
  }
  return nullptr;
}

// Fires the frame's 60-second timer as its interval's end would.
bool FireScheduleTimer(CMainFrame& frame) {
  for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(&frame)) {
    if (timer.interval != 60000) continue;
    QTimerEvent event(timer.timerId);
    QApplication::sendEvent(&frame, &event);
    return true;
  }
  return false;
}

// The centre of the list's row of `id` in its viewport's coordinates.
QPoint RowCenter(vaulder_gui::CCipherListCtrl& list, uint64_t id) {
  const int32_t row = list.Cells().FindRowByUserData(static_cast<int64_t>(id));
  return list.visualRect(list.Cells().index(row, 0)).center();
}

// The context menu event the window system sends for a right click (at `at` of `target`) or
// for the menu key (to the focus widget).
void RequestContextMenu(QWidget* target, QContextMenuEvent::Reason reason, const QPoint& at) {
  QContextMenuEvent event(reason, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
}

// The popup menu shown now, once it is; null when none opened in time.
QMenu* OpenPopup() {
  QMenu* menu = nullptr;
  static_cast<void>(QTest::qWaitFor(
      [&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible();
      },
      5000));
  return menu;
}

TEST_F(BackupServerTest, AJobMadeFromTheMenusRunsAtItsMomentAndItsReportOpensFromTheListMenu) {
  // The test's clock stands at a whole minute; the job is due two minutes later.
  platform::FakeClock clock(static_cast<int64_t>(std::time(nullptr)) / 60 * 60);
  const int64_t moment = clock.Now() + 120;
  ASSERT_NO_FATAL_FAILURE(LogIn(home_->root() / "data", &clock));
  CMainFrame& frame = program_->Frame();
  frame.Central()->SetFilter(kFilterRecentDocuments);
  ASSERT_FALSE(Backup().IsActive());

  // The filter tree's Backup Jobs item shows the job list.
  CHostTreeView& tree = frame.HostView()->TreePane();
  const TreeItem item = tree.FilterItem(kFilterBackupJobs);
  ASSERT_NE(item, 0u);
  EXPECT_EQ(tree.Items().GetParentItem(item), tree.OfficeItem());
  const QModelIndex at = tree.Items().IndexOf(item);
  tree.Tree().scrollTo(at);
  QTest::mouseClick(tree.Tree().viewport(), Qt::LeftButton, {},
                    tree.Tree().visualRect(at).center());
  ASSERT_TRUE(Backup().IsActive());
  CBackupListView& view = *program_->Backup()->List();
  vaulder_gui::CCipherListCtrl& list = *view.List();
  EXPECT_TRUE(frame.HostView()->ListPane().currentWidget()->isAncestorOf(&list));

  // New Backup Job from the Backup menu: a Run Once job over a folder at the moment.
  QAction* create = MenuBarItem(frame, kIdNewBackupJob);
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(create->isEnabled());
  uint64_t id = 0;
  ASSERT_NO_FATAL_FAILURE(
      MakeRunOnceJob([&] { create->trigger(); }, ScheduledSource(), kScheduledJob, moment, {}, id));
  EXPECT_EQ(Row(id)[kBackupSchedule], "Run Once at " + vaulder_gui::DateTimeString(moment));
  EXPECT_EQ(Row(id)[kBackupStatus], "Never Run");

  // The frame's timer before the moment starts nothing; after it, the run.
  ASSERT_TRUE(FireScheduleTimer(frame));
  EXPECT_FALSE(Backup().GetStateObject().IsJobRunning(id));
  clock.Set(moment + 30);
  ASSERT_TRUE(FireScheduleTimer(frame));
  EXPECT_TRUE(Backup().IsJobListing(id) || Backup().GetStateObject().IsJobRunning(id) ||
              RunEnded(id));
  ASSERT_TRUE(WaitFor([&] { return RunEnded(id); })) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(Row(id)[kBackupStatus], "Success");
  EXPECT_EQ(Row(id)[kBackupSchedule],
            "Expired: Run Once at " + vaulder_gui::DateTimeString(moment));
  std::multiset<Place> expected;
  for (const fs::path& file : FilesBelow(ScheduledSource())) {
    expected.insert(BackupPlace(file, kScheduledJob, id));
  }
  ASSERT_EQ(expected.size(), 2u);
  const std::multiset<Place> stored = Documents();
  for (const Place& place : expected) EXPECT_EQ(stored.count(place), 1u) << place.second;

  // Menu 56 by a right click on the job's row: Edit its default, the run's report from View
  // Report with the run's times by the test's clock.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCenter(list, id));
  ASSERT_EQ(view.SelectedIds(), std::vector<uint64_t>{id});
  QTest::mousePress(list.viewport(), Qt::RightButton, {}, RowCenter(list, id));
  RequestContextMenu(list.viewport(), QContextMenuEvent::Mouse, RowCenter(list, id));
  QMenu* menu = OpenPopup();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->defaultAction(), nullptr);
  EXPECT_EQ(menu->defaultAction()->data().toUInt(), uint32_t{kIdEditBackupJob});
  QAction* report = FrameMenus::FindAction(menu, kIdViewBackupReport);
  ASSERT_NE(report, nullptr);
  for (const uint32_t command :
       {kIdEditBackupJob, kIdViewBackupReport, kIdDeleteBackupJob, kIdNewBackupJob}) {
    EXPECT_TRUE(FrameMenus::FindAction(menu, command)->isEnabled()) << command;
  }
  std::vector<std::vector<std::string>> runs, files;
  ReadReport(
      [&] { QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(report).center()); },
      runs, files);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0],
            (std::vector<std::string>{"1", "Success", vaulder_gui::DateTimeString(moment + 30),
                                      vaulder_gui::DateTimeString(moment + 30)}));
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) EXPECT_EQ(file[1], "Success") << file[0];

  // The menu key opens the menu at the selected row, offset by half its height (moved left
  // when the screen ends before the menu does).
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  list.setFocus();
  RequestContextMenu(&list, QContextMenuEvent::Keyboard, list.rect().center());
  menu = OpenPopup();
  ASSERT_NE(menu, nullptr);
  const QRect row = list.visualRect(
      list.Cells().index(list.Cells().FindRowByUserData(static_cast<int64_t>(id)), 0));
  const QPoint offset(row.height() / 2, row.height() / 2);
  const QPoint request = list.viewport()->mapToGlobal(row.topLeft() + offset);
  EXPECT_EQ(menu->pos().y(), request.y());
  EXPECT_LE(menu->pos().x(), request.x());
  menu->close();
  // With no row selected, a right click below the rows opens it for a new job only.
  const QPoint below(row.center().x(), list.viewport()->height() - 4);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
  ASSERT_TRUE(view.SelectedIds().empty());
  QTest::mousePress(list.viewport(), Qt::RightButton, {}, below);
  RequestContextMenu(list.viewport(), QContextMenuEvent::Mouse, below);
  menu = OpenPopup();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(FrameMenus::FindAction(menu, kIdNewBackupJob)->isEnabled());
  EXPECT_FALSE(FrameMenus::FindAction(menu, kIdEditBackupJob)->isEnabled());
  menu->close();
  // Tab from the list goes back to the filter tree.
  list.setFocus();
  QTest::keyClick(&list, Qt::Key_Tab);
  EXPECT_TRUE(tree.Tree().hasFocus());

  // Shared through the Documents menu's Sharing with user02, the run's document reaches
  // user02's client.
  const Place place = BackupPlace(ScheduledSource() / "lease.txt", kScheduledJob, id);
  const uint64_t document = DocumentAt(place);
  ASSERT_NE(document, 0u);
  QStringList folder;
  for (const std::string& name : place.first) folder << QString::fromStdString(name);
  frame.Central()->SetFilter(tree.GetPathID(folder));
  vaulder_gui::CCipherListCtrl& documents = *program_->Documents().List().List();
  ASSERT_TRUE(WaitFor(
      [&] { return documents.Cells().FindRowByUserData(static_cast<int64_t>(document)) >= 0; }));
  QTest::mouseClick(documents.viewport(), Qt::LeftButton, {}, RowCenter(documents, document));
  QAction* sharing = MenuBarItem(frame, kIdSharing);
  ASSERT_NE(sharing, nullptr);
  ASSERT_TRUE(sharing->isEnabled());
  int shared = 0;
  QTimer share;
  QObject::connect(&share, &QTimer::timeout, [&] {
    auto* page = dynamic_cast<CDocSecurityDlg*>(QApplication::activeModalWidget());
    if (page == nullptr || shared > 0) return;
    ++shared;
    if (page->OnlyShares()->isChecked()) page->OnlyShares()->click();
    UsersTree& users = dynamic_cast<CUsersTreeCtrl*>(page->Tree().Widget())->tree();
    users.SetUserHasInteracted(true);
    users.ToggleNode(users.FindUserNode(b_->user()));
    QApplication::sendPostedEvents();
    page->OnChangeTimer();
    page->OkButton()->click();
  });
  share.start(10);
  sharing->trigger();
  share.stop();
  ASSERT_EQ(shared, 1);
  EXPECT_TRUE(WaitFor([&] {
    vaulder_object_info info;
    if (!b_->engine().get_object_info(document, vaulder_object_info::kHeader, info)) return false;
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    return header != nullptr && header->GetLeadingString() == place.second &&
           header->GetPathFolders() == place.first;
  })) << ::testing::PrintToString(Boxes());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Opens the write end of a named pipe once `patience` has passed, unless the object goes
// first: a reader the pipe holds up is let go, so that a test meeting that fault fails instead
// of hanging.
class PipeWatchdog {
 public:
  PipeWatchdog(fs::path pipe, std::chrono::seconds patience)
      : thread_([this, pipe = std::move(pipe), patience] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (ended_.wait_for(lock, patience, [this] { return over_; })) return;
          const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (writer >= 0) {
            released_ = true;
            ::close(writer);
          }
        }) {}
  ~PipeWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  // A reader was waiting on the pipe when the patience ran out.
  bool Released() {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
  bool released_ = false;
  std::thread thread_;
};

// A Run Once job over a folder whose walk takes the helper a while (a named pipe no one writes
// to at its top, one file there, and 60 chains of 120 nested folders with a file at the bottom
// of two of them) and one file of its own, which becomes a named pipe before the run starts.
TEST_F(BackupServerTest, ADeepTreeAndAFileSwappedForAPipeAreListedWhileTheWindowAnswers) {
  constexpr char kJob[] = "Deep tree";
  const fs::path source = home_->root() / "home" / "Deep";
  const fs::path own = home_->root() / "home" / "deep-note.txt";
  fs::create_directories(source);
  ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0600), 0);
  std::ofstream(source / "top.txt") << "top";
  std::ofstream(own) << "a note";
  std::vector<fs::path> files{source / "top.txt"};
  for (int chain = 0; chain < 60; ++chain) {
    fs::path folder = source / ("chain" + std::to_string(chain));
    for (int depth = 0; depth < 120; ++depth) folder /= "d" + std::to_string(depth);
    fs::create_directories(folder);
    if (chain % 30 == 0) {
      files.push_back(folder / "deep.txt");
      std::ofstream(files.back()) << "bottom of chain " << chain;
    }
  }
  platform::FakeClock clock(static_cast<int64_t>(std::time(nullptr)) / 60 * 60);
  const int64_t moment = clock.Now() + 120;
  ASSERT_NO_FATAL_FAILURE(LogIn(home_->root() / "data", &clock));
  uint64_t id = 0;
  ASSERT_NO_FATAL_FAILURE(
      MakeRunOnceJob([&] { program_->Frame().Commands()->OnCommand(kIdNewBackupJob, false); },
                     source, kJob, moment, {QString::fromStdString(own.string())}, id));
  fs::remove(own);
  ASSERT_EQ(mkfifo(own.c_str(), 0600), 0);

  // From the frame's timer starting the run to the run holding its list.
  PipeWatchdog watchdog(own, std::chrono::seconds(30));
  auto meter = std::make_unique<vaulder_gui::GuiPauseProbe>();
  clock.Set(moment + 30);
  ASSERT_TRUE(FireScheduleTimer(program_->Frame()));
  const bool listing = Backup().IsJobListing(id);
  // Nothing but the listing's end is asked meanwhile: the test's own reads of the store would
  // count as the window's.
  ASSERT_TRUE(WaitFor([&] { return !Backup().IsJobListing(id); }))
      << ::testing::PrintToString(Boxes());
  const int64_t late = meter->LongestPauseMs();
  const int64_t with_queue = meter->LongestLatenessMs();
  meter.reset();
  EXPECT_TRUE(listing) << "the run started listing its files";
  EXPECT_TRUE(Backup().GetStateObject().IsJobRunning(id) || RunEnded(id));
  EXPECT_FALSE(watchdog.Released()) << "the pipe was opened";
  EXPECT_LT(late, 100) << "the window did not answer for " << late << " ms (" << with_queue
                       << " ms with the waits for a CPU)";

  ASSERT_TRUE(WaitFor([&] { return RunEnded(id); })) << ::testing::PrintToString(Boxes());
  const std::unique_ptr<VaulderBackupJobRunReport> report = OnlyRunReport(id);
  ASSERT_NE(report, nullptr);
  std::multiset<std::string> expected;
  for (const fs::path& file : files) expected.insert(file.string());
  EXPECT_EQ(std::multiset<std::string>(report->FileNames.begin(), report->FileNames.end()),
            expected)
      << "the pipes are left out";
  EXPECT_EQ(report->GetFileFailureReportCount(), 0);
  const std::multiset<Place> stored = Documents();
  for (const fs::path& file : files) {
    EXPECT_EQ(stored.count(BackupPlace(file, kJob, id)), 1u) << file;
  }
  EXPECT_EQ(Row(id)[kBackupStatus], "Success");
}

// The job backs up one file of its own (read first, its upload several round trips long) and a
// folder; once the run holds its list and works on that first file, a subfolder of the folder
// is swapped for a link to a folder outside that holds a file of the same name.
TEST_F(BackupServerTest, ASubfolderSwappedForALinkBeforeItsFileIsReadLeadsNowhereOutside) {
  constexpr char kJob[] = "Swapped";
  const fs::path home = home_->root() / "home";
  const fs::path source = home / "Swapped";
  const fs::path own = home / "own.bin";
  fs::create_directories(source / "sub");
  fs::create_directories(home / "Outside");
  std::ofstream(own) << std::string(2 * 1024 * 1024, 'o');
  std::ofstream(source / "kept.txt") << "kept";
  std::ofstream(source / "sub" / "secret.txt") << "inside";
  std::ofstream(home / "Outside" / "secret.txt") << "outside the backed-up folder";
  ASSERT_NO_FATAL_FAILURE(LogIn(home_->root() / "data"));
  ASSERT_NO_FATAL_FAILURE(CreateJob(source, kJob, {QString::fromStdString(own.string())}));
  uint64_t id = 0;
  ASSERT_TRUE(WaitFor([&] {
    id = JobNamed(kJob);
    if (id == 0 || !Backup().IsStarted() || !Backup().GetStateObject().IsJobRunning(id)) {
      return false;
    }
    const VaulderFileIterator* files =
        program_->Backup()->Documents().FindFileIterator(Backup().GetBackupIteratorID(id));
    return files != nullptr && files->current_index >= 0;
  })) << ::testing::PrintToString(Boxes());
  const VaulderFileIterator* files =
      program_->Backup()->Documents().FindFileIterator(Backup().GetBackupIteratorID(id));
  ASSERT_EQ(files->current_index, 0) << "the job's own file is in hand";
  ASSERT_EQ(files->GetFileCount(), 3);
  EXPECT_EQ(files->files[0], own.string());
  fs::rename(source / "sub", source / "sub.listed");
  fs::create_directory_symlink(home / "Outside", source / "sub");

  ASSERT_TRUE(WaitFor([&] { return RunEnded(id); })) << ::testing::PrintToString(Boxes());
  const std::unique_ptr<VaulderBackupJobRunReport> report = OnlyRunReport(id);
  ASSERT_NE(report, nullptr);
  std::map<std::string, std::string> outcomes;
  for (int32_t i = 0; i < report->GetFileReportCount(); ++i) {
    std::string name, status, time;
    report->GetFileReport(i, name, status, time, ShownBackupTimeTexts());
    outcomes[name] = status;
  }
  const std::string secret = (source / "sub" / "secret.txt").string();
  EXPECT_EQ(outcomes,
            (std::map<std::string, std::string>{{own.string(), "Success"},
                                                {(source / "kept.txt").string(), "Success"},
                                                {secret, "Error: File access failed"}}));
  const std::multiset<Place> stored = Documents();
  EXPECT_EQ(stored.count(BackupPlace(own, kJob, id)), 1u);
  EXPECT_EQ(stored.count(BackupPlace(source / "kept.txt", kJob, id)), 1u);
  EXPECT_EQ(stored.count(BackupPlace(source / "sub" / "secret.txt", kJob, id)), 0u)
      << "nothing of the folder outside";
  EXPECT_EQ(Row(id)[kBackupStatus], "Error: Some files failed");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
