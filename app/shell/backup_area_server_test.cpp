// Backup jobs end to end in the program's frame against the in-process test server (one office
// and server for the suite; user02's session holds it). The rows run in order and share the
// office: user01 creates a Run Now job through the wizard over a folder three levels deep with
// one file that cannot be read; the job runs as soon as it is created, every other file
// becomes a document below the user's backups folder, the run's report reaches the server as
// the job's first version, and the list and the report's details name the failure. A second
// job's run, cut off by ending the client after its first file, goes on at the next login and
// ends with every file backed up once. Last, user01 on another computer (another data folder)
// lists both jobs as "Remote" and starts neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWizard>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/backup/backup_interface.h"
#include "app/backup/backup_job_wiz_dlg.h"
#include "app/backup/backup_list_view.h"
#include "app/backup/backup_report_dlg.h"
#include "app/core/internal_command.h"
#include "app/records/backup_job.h"
#include "app/records/document.h"
#include "app/shell/backup_area.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_session.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "gui_components/utilities/message_box.h"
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

  // user01's client with its data in `data`, online with the login's work done and the backup
  // list shown.
  void LogIn(const fs::path& data) {
    session_ = std::make_unique<ProgramSession>(*home_, *b_, kUser, data);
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

  // Creates a Run Now job over `folder` through New Backup Job and its wizard.
  void CreateJob(const fs::path& folder, const std::string& name) {
    int answered = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* wizard = dynamic_cast<CBackupJobWizDlg*>(widget);
        if (wizard == nullptr || !wizard->isVisible() || answered > 0) continue;
        ++answered;
        wizard->FilesPage()->Tree()->SetCheckedPaths({QString::fromStdString(folder.string())}, {});
        wizard->next();
        wizard->SchedulePage()->NameEdit()->setText(QString::fromStdString(name));
        wizard->button(QWizard::FinishButton)->click();
      }
    });
    answer.start(10);
    ASSERT_TRUE(Backup().IsCommandEnabled(kBackupNewJob));
    program_->Frame().Commands()->OnCommand(kIdNewBackupJob, false);
    answer.stop();
    ASSERT_EQ(answered, 1);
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
  Backup().ViewReport(id);
  answer.stop();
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

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
