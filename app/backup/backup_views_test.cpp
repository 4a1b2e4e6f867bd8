// The backup list, both report dialogs and the job wizard offscreen: rows in every state with
// their tooltips, a restored filter state, the report's run statuses from the counts, the
// details of a run, and the wizard's pages with their refusals and the values they write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/backup/backup_job_rules.h"
#include "app/backup/backup_job_wiz_dlg.h"
#include "app/backup/backup_list_view.h"
#include "app/backup/backup_report_dlg.h"
#include "app/testing/users_fixtures.h"
#include "engine/base/test_time_zone.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// A local job that has not run yet. The fields left at their defaults (no counts, elapsed -1, time
// 0) are the ones that give empty cells, so a test changes just what it is about.
BackupJobRow Row(uint64_t id, const std::string& name) {
  BackupJobRow row;
  row.id = id;
  row.name = name;
  row.local = true;
  row.status = "Never Run";
  row.schedule = "Run Now";
  return row;
}

// Base of the widget tests. The default locale, the current popup registry and the message boxes
// are process-wide, so the destructor puts them back for whichever test runs next.
class BackupViewsTest : public ::testing::Test {
 protected:
  // Times read in one locale's form, whatever the machine's.
  BackupViewsTest() : zone_("UTC") {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Set before a test body builds its dialogs, since those are RegisteredDialogs.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
  }
  // The body runs before the members are destroyed, so the registry pointer is cleared while
  // registry_ still exists.
  ~BackupViewsTest() override {
    QLocale::setDefault(QLocale::system());
    vaulder_gui::CloseBalloons();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Holds the zone at UTC for the whole test, which lets fixed epoch seconds be compared with
  // fixed clock texts.
  vaulder::ScopedTimeZone zone_;
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
};

// Checks one set of expected texts twice, in BackupRowTexts without a widget and in the list's
// cells, so the two cannot drift apart. The rows cover a running job in KB, one in bytes, one that
// has not run and a remote one that failed.
TEST_F(BackupViewsTest, JobRowsInEveryStateWithTheirTooltips) {
  BackupJobRow running = Row(1, "Photos");
  running.running = true;
  running.position = 3;
  running.files = 10;
  // 1536 * 1024 bytes must come out as 1536 in the "1536/4096 KB" cell, and the 65 minutes below
  // as 01:05.
  running.completed_size = 1536 * 1024;
  running.total_size = 4096 * 1024;
  running.elapsed_minutes = 65;
  running.time_shown = 1765792800;  // 2025-12-15 10:00 UTC
  // Same name and state as the first row, with another id and smaller sizes: 300 of 900 bytes is
  // shown in bytes, and the equal names prove that rows are told apart by id.
  BackupJobRow small = running;
  small.id = 2;
  small.completed_size = 300;
  small.total_size = 900;
  BackupJobRow never = Row(3, "Never");
  BackupJobRow remote = Row(4, "Remote");
  remote.local = false;
  remote.status = "Error: Some files failed";
  remote.time_shown = 1765792800;
  // A null tooltip skips that comparison. The tooltips also pin that a line without a value is
  // left out: the job that has not run has three lines, the running one seven.
  const struct {
    const BackupJobRow* row;
    std::vector<std::string> texts;
    const char* tooltip;
  } rows[] = {
      {&running,
       {"Photos", "Local", "In progress", "Run Now", "3/10", "1536/4096 KB", "01:05",
        "12/15/2025 10:00 AM"},
       "Job Name: Photos (Local)\nStatus: In progress\nSchedule: Run Now\nFiles: 3/10\n"
       "Size: 1536/4096 KB\nElapsed Time: 01:05\nLast Run Time: 12/15/2025 10:00 AM"},
      {&small,
       {"Photos", "Local", "In progress", "Run Now", "3/10", "300/900 bytes", "01:05",
        "12/15/2025 10:00 AM"},
       nullptr},
      {&never,
       {"Never", "Local", "Never Run", "Run Now", "", "", "", ""},
       "Job Name: Never (Local)\nStatus: Never Run\nSchedule: Run Now"},
      {&remote,
       {"Remote", "Remote", "Error: Some files failed", "Run Now", "", "", "",
        "12/15/2025 10:00 AM"},
       "Job Name: Remote (Remote)\nStatus: Error: Some files failed\nSchedule: Run Now\n"
       "Last Run Time: 12/15/2025 10:00 AM"},
  };
  QWidget host;
  host.resize(800, 400);
  // Declared after its parent, so it is destroyed first and detaches itself; in the other order
  // the host would delete an object that lives on the stack.
  CBackupView view(&host);
  CBackupListView& list = *view.List();
  // Called directly because CBackupView::Initialize demands a backup interface, which this test
  // does not have.
  list.InitializeList();
  for (const auto& row : rows) list.SetJobRow(*row.row);
  list.Redisplay();
  ASSERT_EQ(list.RowCount(), 4);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row->name + std::to_string(row.row->id));
    EXPECT_EQ(BackupRowTexts(*row.row), row.texts);
    // Looks the row up by its id, so the test does not depend on the order in which the list keeps
    // its rows.
    const int32_t at = list.List()->Cells().FindRowByUserData(static_cast<int64_t>(row.row->id));
    ASSERT_GE(at, 0);
    for (int32_t column = 0; column < kBackupColumnCount; ++column) {
      EXPECT_EQ(list.List()->Cells().GetItemText(at, column),
                row.texts[static_cast<size_t>(column)]);
    }
    EXPECT_EQ(list.List()->Cells().GetItemImage(at, kBackupJobName),
              row.row->local ? kBackupLocalImage : kBackupRemoteImage);
    if (row.tooltip != nullptr) EXPECT_EQ(list.ToolTipText(at).toStdString(), row.tooltip);
  }
  // At the default widths no status, local mark or title is cut.
  const QFontMetrics metrics(list.List()->font());
  // The longest texts expected in the narrow columns, and two column titles. The width must exceed
  // the bare text by more than 8 pixels, measured in the list's own font.
  const std::pair<int32_t, const char*> widest[] = {
      {kBackupStatus, "Error: Run time limit exceeded"},
      {kBackupStatus, "Error: Job not downloaded"},
      {kBackupLocal, "Remote"},
      {kBackupElapsed, "Elapsed Time"},
      {kBackupLastRun, "Last Run Time"},
  };
  for (const auto& [column, text] : widest) {
    EXPECT_GT(list.List()->columnWidth(column), metrics.horizontalAdvance(text) + 8) << text;
  }
  std::vector<std::string> names = list.GetJobNames();
  // Sorted so that only the names count, not the row order; the repeated Photos must appear twice.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Never", "Photos", "Photos", "Remote"}));
  // Removes the second Photos by id; the first one, with the same name, has to stay, which leaves
  // three rows.
  list.DeleteRow(2);
  EXPECT_FALSE(list.HasRow(2));
  EXPECT_EQ(list.RowCount(), 3);
}

// Restores saved states one after another on the same list, so each must replace the selection of
// the one before: after 30 and 31, the second state has to leave 2 alone.
TEST_F(BackupViewsTest, AFilterStateComesBackWithItsSelectionWhateverTheTopIndex) {
  QWidget host;
  host.resize(600, 200);
  CBackupView view(&host);
  // The view is sized itself, as a child does not follow its parent's size on its own. Forty rows
  // do not fit into 200 pixels, so there is something to scroll.
  view.resize(600, 200);
  CBackupListView& list = *view.List();
  list.InitializeList();
  for (uint64_t id = 1; id <= 40; ++id) list.SetJobRow(Row(id, "Job " + std::to_string(id)));
  list.Redisplay();
  host.show();
  // Lets the pending show and layout events run first, because scroll positions depend on the
  // list's real size.
  QApplication::processEvents();
  const struct {
    int32_t top;
    std::vector<uint64_t> selected;
    std::vector<uint64_t> restored;
  } rows[] = {
      {25, {30, 31}, {30, 31}},
      {400, {2}, {2}},     // beyond the rows: the scroll position stays, the selection comes
      {-1, {7, 99}, {7}},  // an id no longer listed is skipped
  };
  for (const auto& row : rows) {
    // The filter id keeps its default, kBackupJobsFilter, since a state of another filter breaks
    // an invariant.
    BackupFilterStateData state;
    state.top_index = row.top;
    state.selected_ids = row.selected;
    list.SetFilterStateData(state);
    EXPECT_EQ(list.SelectedIds(), row.restored) << row.top;
    // Reads the selection back through the saved state as well, so that saving what was restored
    // loses nothing but the skipped ids.
    EXPECT_EQ(list.GetFilterStateData().selected_ids, row.restored);
  }
  BackupFilterStateData top;
  top.top_index = 25;
  list.SetFilterStateData(top);
  QApplication::processEvents();
  // Asks only that the list has left its first row: the exact top row depends on the row height,
  // and so on the font.
  EXPECT_GE(list.GetFilterStateData().top_index, 1) << "the saved top row is scrolled into view";
  list.SelectAll();
  EXPECT_EQ(list.SelectedIds().size(), 40u);
}

// Two runs exactly a day apart (86400 seconds). The first has one good file; the second has one
// good and one failed file yet is closed with ReportJobSuccess, the case in which the status must
// come from the counts.
BackupReportParams TwoRuns() {
  BackupReportParams params;
  params.Name = "Nightly";
  auto first = std::make_unique<VaulderBackupJobRunReport>();
  first->ReportJobStart(1765792800);
  first->ReportFileSuccess("/home/a/one.txt", 2, 1765792860);
  first->ReportJobSuccess(1765792900);
  auto second = std::make_unique<VaulderBackupJobRunReport>();
  second->ReportJobStart(1765879200);
  second->ReportFileSuccess("/home/a/one.txt", 3, 1765879260);
  second->ReportFileFailure("/home/a/locked.txt", 1, 1765879270);
  second->ReportJobSuccess(1765879300);
  params.Reports.push_back(std::move(first));
  params.Reports.push_back(std::move(second));
  return params;
}

// Follows one BackupReportParams through both dialogs: the run list writes SelectedReport, and the
// details dialog built on the same object shows that run's files.
TEST_F(BackupViewsTest, TheReportListsRunsInVersionOrderAndTheDetailsTheirFiles) {
  BackupReportParams params = TwoRuns();
  auto limited = std::make_unique<VaulderBackupJobRunReport>();
  limited->ReportJobStart(1765965600);
  limited->ReportFileSuccess("/home/a/one.txt", 4, 1765965660);
  // The only file succeeded, so the time limit text can come only from the run's own failure,
  // which goes before the counts.
  limited->ReportJobFailure(9, 1765969200);
  params.Reports.push_back(std::move(limited));
  // A run without a single file, closed as succeeded, is expected to read "Error: All files
  // failed".
  auto empty = std::make_unique<VaulderBackupJobRunReport>();
  empty->ReportJobStart(1766052000);
  empty->ReportJobSuccess(1766052001);
  params.Reports.push_back(std::move(empty));

  CBackupReportDlg dialog(params);
  BackupReportParams* opened = nullptr;
  // Replaces the default runner, whose exec would block the test, and records the object it was
  // given.
  dialog.details_runner = [&](BackupReportParams& p) { opened = &p; };
  // The title and the rows are set in OnInitDialog, not in the constructor, so the dialog has to
  // be shown before anything is checked.
  dialog.show();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Vaulder - Backup Report: Nightly");
  QTreeWidget& list = *dialog.List();
  ASSERT_EQ(list.topLevelItemCount(), 4);
  const char* const statuses[] = {"Success", "Error: Some files failed",
                                  "Error: Run time limit exceeded", "Error: All files failed"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.topLevelItem(i)->text(0).toInt(), i + 1);
    EXPECT_EQ(list.topLevelItem(i)->text(1).toStdString(), statuses[i]) << i;
  }
  EXPECT_EQ(list.topLevelItem(0)->text(2).toStdString(), "12/15/2025 10:00 AM");
  // The run ended 100 seconds after 10:00:00, at 10:01:40, and the text drops the seconds.
  EXPECT_EQ(list.topLevelItem(0)->text(3).toStdString(), "12/15/2025 10:01 AM");

  dialog.OnDetails();
  EXPECT_EQ(opened, nullptr) << "no row selected, no details";
  list.setCurrentItem(list.topLevelItem(1));
  dialog.Button(1555)->click();
  ASSERT_EQ(opened, &params);
  // The second row shows run number 2 but carries index 1, and it is the index that is handed on.
  EXPECT_EQ(params.SelectedReport, 1);

  // Uses the index the click left in params, so it must show the second run with its two files.
  CBackupReportDetailsDlg details(params);
  details.show();
  EXPECT_EQ(details.windowTitle().toStdString(), "Vaulder - Backup Report Details: Nightly");
  QTreeWidget& files = *details.List();
  ASSERT_EQ(files.topLevelItemCount(), 2);
  EXPECT_EQ(files.topLevelItem(1)->text(0).toStdString(), "/home/a/locked.txt");
  EXPECT_EQ(files.topLevelItem(1)->text(1).toStdString(), "Error: File locked");
  EXPECT_EQ(files.topLevelItem(1)->text(2).toStdString(), "12/16/2025 10:01 AM");
  EXPECT_EQ(files.topLevelItem(0)->text(1).toStdString(), "Success");
  details.Button(2)->click();
  dialog.Button(2)->click();
}

// Needs no fixture, as the rules work on plain values. Names are trimmed before they are judged,
// and the duplicate check minds case: " Nightly" with a tab is a duplicate, "nightly" is not.
TEST(BackupJobRulesTest, NamesAndHours) {
  const std::vector<std::string> names = {"Nightly", "Photos"};
  // Only "." and ".." are refused as whole names, so "..." passes. The literal with the control
  // character is split in two because a following b would be read as another hex digit of the
  // escape.
  const struct {
    const char* typed;
    JobNameCheck check;
    const char* name;
  } rows[] = {
      {"  Weekly  ", JobNameCheck::kAccepted, "Weekly"},
      {"   ", JobNameCheck::kEmpty, ""},
      {"", JobNameCheck::kEmpty, ""},
      {"Nightly", JobNameCheck::kDuplicate, "Nightly"},
      {" Nightly\t", JobNameCheck::kDuplicate, "Nightly"},
      {"nightly", JobNameCheck::kAccepted, "nightly"},
      {".", JobNameCheck::kForbidden, "."},
      {"..", JobNameCheck::kForbidden, ".."},
      {"...", JobNameCheck::kAccepted, "..."},
      {"a/b", JobNameCheck::kForbidden, "a/b"},
      {"a\\b", JobNameCheck::kForbidden, "a\\b"},
      {"a:b", JobNameCheck::kForbidden, "a:b"},
      {"a*", JobNameCheck::kForbidden, "a*"},
      {"a?", JobNameCheck::kForbidden, "a?"},
      {"\"a\"", JobNameCheck::kForbidden, "\"a\""},
      {"<a>", JobNameCheck::kForbidden, "<a>"},
      {"a|b", JobNameCheck::kForbidden, "a|b"},
      {"a\x01"
       "b",
       JobNameCheck::kForbidden,
       "a\x01"
       "b"},
      {"a\x7f", JobNameCheck::kForbidden, "a\x7f"},
      {"Sauvegarde été", JobNameCheck::kAccepted, "Sauvegarde été"},
  };
  for (const auto& row : rows) {
    std::string name;
    EXPECT_EQ(CheckJobName(row.typed, names, name), row.check) << row.typed;
    // The trimmed name is written for refused input too, not only for accepted input.
    EXPECT_EQ(name, row.name) << row.typed;
  }
  EXPECT_STREQ(JobNameCheckTitle(JobNameCheck::kDuplicate), "Duplicate Job Name");
  EXPECT_STREQ(JobNameCheckText(JobNameCheck::kEmpty), "You must assign a name to this job");
  // Leading digits count and the rest is ignored, so "7x" gives 7 and "x7" gives 0; a number too
  // large for int32_t stops at 2147483647 instead of wrapping.
  const struct {
    const char* text;
    int32_t hours;
  } hours[] = {{"", 0}, {"0", 0}, {"12", 12}, {"7x", 7}, {"x7", 0}, {"99999999999", 2147483647}};
  for (const auto& row : hours) EXPECT_EQ(ParseAbortHours(row.text), row.hours) << row.text;
}

// A folder tree for the shell tree: the roots are this folder alone.
class WizardTest : public BackupViewsTest {
 protected:
  WizardTest() {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ =
        std::filesystem::temp_directory_path() / ("backup-wizard-" + std::to_string(::getpid()));
    // The docs folder holds a single file and photos a single folder, so checking that one entry
    // checks all its parent contains.
    std::filesystem::create_directories(root_ / "docs");
    std::ofstream(root_ / "docs" / "a.txt") << "a";
    std::filesystem::create_directories(root_ / "photos" / "2024");
    std::ofstream(root_ / "photos" / "2024" / "p.jpg") << "p";
    roots_.computer = {{QString::fromStdString(root_.string()), QStringLiteral("Root")}};
    roots_.home = QString::fromStdString(root_.string());
    // The discard question is answered from a script; a real modal box would wait for a user.
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  ~WizardTest() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  vaulder_gui::ShellRoots roots_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  // The wizard writes into these through the pointers in its params. As fixture members they
  // outlive the wizard, which is local to each test body.
  VaulderBackupJob job_;
  VaulderBackupJobMetadata metadata_;
};

// Walks a new job through the wizard: refused on the files page, refused on the schedule page,
// saved with two schedules, then cancelled. The job is read after each step to see what was
// written and when.
TEST_F(WizardTest, ANewJobRefusesAnEmptySelectionAndBadNamesAndWritesItsSchedule) {
  BackupJobWizParams params;
  params.NewJob = true;
  params.JobNames = {"Nightly"};
  params.job = &job_;
  params.metadata = &metadata_;
  CBackupJobWizDlg wizard(params, roots_);
  wizard.show();
  EXPECT_EQ(wizard.windowTitle().toStdString(), "Vaulder - New Backup Job");
  EXPECT_EQ(wizard.currentPage(), wizard.FilesPage());
  CBackupJobWizPageSchedule& schedule = *wizard.SchedulePage();

  wizard.next();
  EXPECT_EQ(wizard.currentPage(), wizard.FilesPage()) << "nothing checked";
  ASSERT_NE(vaulder_gui::ShownBalloon(), nullptr);
  EXPECT_EQ(vaulder_gui::ShownBalloon()->Message().toStdString(),
            "You must select at least one folder or file to back up");
  // Closed so that the balloon found by a later check belongs to that check and is not left over
  // from this one.
  vaulder_gui::CloseBalloons();

  const std::string docs = (root_ / "docs").string();
  wizard.FilesPage()->Tree()->SetCheckedPaths({QString::fromStdString(docs)}, {});
  wizard.next();
  ASSERT_EQ(wizard.currentPage(), wizard.SchedulePage());
  // Leaving the files page is what writes the checked paths to the metadata.
  EXPECT_EQ(metadata_.Folders, (std::vector<std::string>{docs}));
  // A new job starts on Run Now, so the time of a schedule that is not chosen cannot be edited.
  EXPECT_TRUE(schedule.Kind(RunNow)->isChecked());
  EXPECT_FALSE(schedule.Time(RunDaily)->isEnabled());

  const struct {
    const char* typed;
    const char* balloon;  // null: accepted
  } names[] = {
      {"   ", "You must assign a name to this job"},
      {"Nightly", "This name is already assigned to another job"},
      {"..", JobNameCheckText(JobNameCheck::kForbidden)},
      {"a/b", JobNameCheckText(JobNameCheck::kForbidden)},
  };
  // SaveSchedule is called directly, without finishing the wizard, and must answer false and raise
  // the matching balloon for each refused name.
  for (const auto& row : names) {
    schedule.NameEdit()->setText(QString::fromUtf8(row.typed));
    EXPECT_FALSE(schedule.SaveSchedule()) << row.typed;
    ASSERT_NE(vaulder_gui::ShownBalloon(), nullptr) << row.typed;
    EXPECT_EQ(vaulder_gui::ShownBalloon()->Message().toStdString(), row.balloon);
    vaulder_gui::CloseBalloons();
  }
  EXPECT_TRUE(job_.Name.empty()) << "nothing written while the name is refused";

  // Differs from the listed Nightly in case and has spaces around it, so it is accepted and stored
  // trimmed, while the edit field keeps what was typed.
  schedule.NameEdit()->setText(QStringLiteral(" nightly "));
  schedule.Kind(RunWeekly)->click();
  EXPECT_TRUE(schedule.WeekDay()->isEnabled());
  EXPECT_FALSE(schedule.MonthDay()->isEnabled());
  // The stored day is one-based: index 1 becomes RunDay 2, which the description reads as Monday.
  schedule.WeekDay()->setCurrentIndex(1);
  schedule.Time(RunWeekly)->setTime(QTime(7, 45));
  // An empty hours field with the abort box checked is not refused; it is stored as 0.
  schedule.HoursEdit()->clear();
  schedule.AbortBox()->setChecked(true);
  EXPECT_TRUE(schedule.SaveSchedule());
  EXPECT_EQ(job_.Name, "nightly");
  EXPECT_EQ(job_.ScheduleKind, RunWeekly);
  EXPECT_EQ(job_.RunDay, 2);
  EXPECT_EQ(job_.AbortHours, 0);
  EXPECT_EQ(job_.GetJobScheduleDescription(ShownBackupTimeTexts()),
            "Run Weekly on Monday at " + vaulder_gui::TimeOfDayText(7, 45).toStdString());

  schedule.Kind(RunMonthly)->click();
  // The same one-based rule for the month: index 30 becomes day 31. Saving again replaces the
  // weekly day in the same job.
  schedule.MonthDay()->setCurrentIndex(30);
  EXPECT_TRUE(schedule.SaveSchedule());
  EXPECT_EQ(job_.RunDay, 31);

  // Cancel, then No: the wizard stays with its input; Yes ends it.
  boxes_.SetNextAnswer(QMessageBox::No);
  wizard.reject();
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_EQ(schedule.NameEdit()->text().toStdString(), " nightly ");
  // Exactly one question was asked up to here, so neither the refused names nor the saves opened a
  // message box.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(), "Are you sure you want to discard your changes?");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  wizard.reject();
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

// The job's folder and file come back checked as they were saved, although each fills its
// own folder, and leaving the page keeps them.
TEST_F(WizardTest, AnEditShowsTheJobWithTheOtherSchedulesDisabled) {
  const std::string file = (root_ / "docs" / "a.txt").string();
  const std::string folder = (root_ / "photos" / "2024").string();
  job_.Name = "Photos";
  job_.ScheduleKind = RunDaily;
  job_.RunTime = 1765792800 + 30 * 60;  // 10:30
  job_.AbortEnabled = false;
  // The hours are kept while the limit is off, so the page must show 3 beside an unchecked box.
  job_.AbortHours = 3;
  metadata_.Folders = {folder};
  metadata_.Files = {file};
  BackupJobWizParams params;
  params.NewJob = false;
  // The list contains the edited job itself, as it would for any existing job; for a new job this
  // name would be a duplicate.
  params.JobNames = {"Photos"};
  params.job = &job_;
  params.metadata = &metadata_;
  CBackupJobWizDlg wizard(params, roots_);
  wizard.show();
  EXPECT_EQ(wizard.windowTitle().toStdString(), "Vaulder - Backup Job: Photos");
  QStringList folders, files;
  wizard.FilesPage()->Tree()->GetCheckedPaths(folders, files);
  EXPECT_EQ(folders, QStringList{QString::fromStdString(folder)});
  EXPECT_EQ(files, QStringList{QString::fromStdString(file)});
  vaulder_gui::ShellTreeModel& tree = wizard.FilesPage()->Tree()->Model();
  // Looks at the file's own node too, so the path list cannot be right while the tree shows
  // something else.
  EXPECT_EQ(tree.State(tree.FindLoaded(QString::fromStdString(file))), vaulder_gui::kChecked);
  wizard.next();
  // The metadata was filled before the wizard opened, so this proves that writing it back neither
  // adds the parent folder nor drops an entry.
  EXPECT_EQ(metadata_.Folders, std::vector<std::string>{folder});
  EXPECT_EQ(metadata_.Files, std::vector<std::string>{file});
  CBackupJobWizPageSchedule& schedule = *wizard.SchedulePage();
  EXPECT_EQ(schedule.NameEdit()->text().toStdString(), "Photos");
  EXPECT_TRUE(schedule.NameEdit()->isReadOnly());
  EXPECT_TRUE(schedule.Kind(RunDaily)->isChecked());
  EXPECT_EQ(schedule.Time(RunDaily)->time(), QTime(10, 30));
  EXPECT_TRUE(schedule.Time(RunDaily)->isEnabled());
  // Only the time of the chosen daily schedule may be edited; the others stay disabled although
  // the page was filled from a saved job.
  for (const int other : {RunOnce, RunWeekly, RunMonthly}) {
    EXPECT_FALSE(schedule.Time(other)->isEnabled()) << other;
  }
  EXPECT_FALSE(schedule.OnceDate()->isEnabled());
  EXPECT_FALSE(schedule.AbortBox()->isChecked());
  EXPECT_EQ(schedule.HoursEdit()->text().toStdString(), "3");
  // The name of an edited job is not checked again, even though the list holds it.
  EXPECT_TRUE(schedule.SaveSchedule());
  EXPECT_EQ(job_.Name, "Photos");
  // Nothing was changed on the page, so the saved schedule must still describe 10:30. The expected
  // time goes through TimeOfDayText to follow the same locale form.
  EXPECT_EQ(job_.GetJobScheduleDescription(ShownBackupTimeTexts()),
            "Run Daily at " + vaulder_gui::TimeOfDayText(10, 30).toStdString());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
