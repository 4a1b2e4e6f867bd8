/*
 * Lets the user make or edit a backup job on two wizard pages that work on the caller's own job
 * and metadata records. On first entry a page copies the records into its widgets; when QWizard
 * validates the page, SaveSelection or SaveSchedule writes the widgets back or keeps the page open
 * with a balloon. Both pages reach the sheet for the shell roots and for storing the window
 * placement. Leaving by Cancel or by the window's close button goes through one confirmation, and
 * RunBackupJobWizard turns the dialog's result into the caller's code.
 */
#include "app/backup/backup_job_wiz_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <ctime>

#include "app/backup/backup_banner.h"
#include "app/backup/backup_job_rules.h"
#include "engine/base/date_time_format.h"
#include "engine/base/fatal_error.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {

// LoadPlacement and SavePlacement must be given the same pair, or a stored placement is not found
// again.
constexpr char kDialogSettings[] = "Dialog Settings";
constexpr char kPlacement[] = "Backup Job Wizard";

QIcon WarningIcon() { return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning); }

// Breaks a time value down in the local time zone. localtime_r fills the struct declared here, not
// a buffer shared with other callers.
std::tm LocalParts(int64_t time) {
  const auto t = static_cast<time_t>(time);
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

// The inverse of LocalParts, taking calendar numbers as people write them. A tm counts years from
// 1900 and months from 0, so 28 December 2026 goes in as 126, 11, 28.
int64_t LocalMoment(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  // With -1 mktime works out itself whether summer time applies on that date; a fixed 0 would put
  // summer times an hour off.
  parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&parts));
}

// Seconds are dropped, as the pickers are set to whole minutes.
QTime TimeOf(int64_t time) {
  const std::tm parts = LocalParts(time);
  return QTime(parts.tm_hour, parts.tm_min);
}

QDate DateOf(int64_t time) {
  const std::tm parts = LocalParts(time);
  return QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// A time of day as a time value: today's date at the picker's hour and minute.
int64_t TimeValue(const QTime& time) {
  // The date is only a carrier: TimeOf reads back nothing but the hour and minute, so a job saved
  // on another day still shows the same time.
  const QDate today = QDate::currentDate();
  return LocalMoment(today.year(), today.month(), today.day(), time.hour(), time.minute());
}

QLabel* Text(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// ---- Files page ---------------------------------------------------------------------------------

CBackupJobWizPageFiles::CBackupJobWizPageFiles(BackupJobWizParams& params, CBackupJobWizDlg& sheet)
    : params_(params), sheet_(sheet) {
  auto* layout = new QVBoxLayout(this);
  // The outer layout has no margins so that the banner reaches the page's edges; the body below it
  // brings its own.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new BackupBanner(QStringLiteral("Backup Job: Files"), this));
  auto* body = new QVBoxLayout;
  body->setContentsMargins(11, 6, 11, 6);
  QLabel* intro = Text(
      "Select the folders and files to back up in this job.  If a folder is fully selected, all "
      "files in the folder are archived when the job runs.  Otherwise, only the specified files "
      "are archived.",
      this);
  intro->setObjectName(QStringLiteral("1295"));
  body->addWidget(intro);
  tree_ = new vaulder_gui::CShellTreeCtrl(this);
  tree_->setObjectName(QStringLiteral("1526"));
  body->addWidget(tree_, 1);
  layout->addLayout(body, 1);
}

void CBackupJobWizPageFiles::initializePage() {
  // A second run would fill the tree again from the saved record and lose what the user has
  // checked since.
  if (filled_) return;
  filled_ = true;
  // Roots handed to the sheet replace the ones the tree finds by itself.
  if (sheet_.Roots().has_value()) {
    tree_->PopulateRoots(*sheet_.Roots());
  } else {
    tree_->PopulateRoots();
  }
  // A new job starts with no paths to check. For an existing one the saved paths are applied after
  // the roots have been filled in, as they refer to entries of that tree.
  if (!params_.NewJob) {
    QStringList folders, files;
    for (const std::string& path : params_.metadata->Folders) {
      folders << QString::fromStdString(path);
    }
    for (const std::string& path : params_.metadata->Files) files << QString::fromStdString(path);
    tree_->SetCheckedPaths(folders, files);
  }
}

// The test for an empty selection comes before the metadata is touched, so a refused page leaves
// the earlier lists as they were.
bool CBackupJobWizPageFiles::SaveSelection() {
  QStringList folders, files;
  tree_->GetCheckedPaths(folders, files);
  if (folders.isEmpty() && files.isEmpty()) {
    vaulder_gui::ShowBalloonTip(tree_, QStringLiteral("Missing backup items"),
                                QStringLiteral("You must select at least one folder or file to "
                                               "back up"),
                                this, WarningIcon());
    tree_->setFocus();
    return false;
  }
  // An edited job arrives with its old paths; without clearing, the new selection would be added
  // to them and unchecked items would stay in the job.
  params_.metadata->Folders.clear();
  params_.metadata->Files.clear();
  for (const QString& path : folders) params_.metadata->Folders.push_back(path.toStdString());
  for (const QString& path : files) params_.metadata->Files.push_back(path.toStdString());
  // A finished wizard does not pass through reject(), which stores the placement on cancelling, so
  // each page stores it when it is accepted.
  sheet_.SavePlacementNow();
  return true;
}

// ---- Schedule page ------------------------------------------------------------------------------

CBackupJobWizPageSchedule::CBackupJobWizPageSchedule(BackupJobWizParams& params,
                                                     CBackupJobWizDlg& sheet)
    : params_(params), sheet_(sheet) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new BackupBanner(QStringLiteral("Backup Job: Schedule"), this));
  auto* body = new QVBoxLayout;
  body->setContentsMargins(11, 6, 11, 6);
  body->addWidget(
      Text("Specify a name for this backup job.  This name is used to reference the "
           "job when the backup is running and when restoring files.",
           this));
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel(QStringLiteral("Job Name:"), this));
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("1431"));
  name_row->addWidget(name_, 1);
  body->addLayout(name_row);
  body->addWidget(
      Text("Choose when to run this job.  Periodic jobs automatically perform "
           "incremental and differential backup.  All jobs automatically use data "
           "compression and encryption.",
           this));
  auto* grid = new QGridLayout;
  // The order is that of the schedule kinds: a button's index is saved as ScheduleKind and is also
  // its grid row. Moving a label would give saved jobs another schedule.
  const char* const labels[] = {"Run Now", "Run Once", "Run Daily", "Run Weekly", "Run Monthly"};
  for (int kind = 0; kind < 5; ++kind) {
    kinds_[static_cast<size_t>(kind)] = new QRadioButton(QString::fromUtf8(labels[kind]), this);
    grid->addWidget(kinds_[static_cast<size_t>(kind)], kind, 0);
    // clicked is emitted for the user's clicks but not for setChecked, which is why initializePage
    // calls UpdateControls itself.
    connect(kinds_[static_cast<size_t>(kind)], &QRadioButton::clicked, this,
            [this] { UpdateControls(); });
  }
  once_date_ = new QDateEdit(QDate::currentDate(), this);
  once_date_->setDisplayFormat(vaulder_gui::ShortDateFormat());
  once_date_->setCalendarPopup(true);
  grid->addWidget(once_date_, 1, 1);
  // Starts at 1 because Run Now has no time; times_[0] stays null and must not be used.
  for (int kind = 1; kind < 5; ++kind) {
    auto* time =
        new QTimeEdit(QTime(QTime::currentTime().hour(), QTime::currentTime().minute()), this);
    time->setDisplayFormat(vaulder_gui::TimeOfDayFormat());
    times_[static_cast<size_t>(kind)] = time;
    grid->addWidget(time, kind, 2);
  }
  week_day_ = new QComboBox(this);
  // Days count from 1 and combo entries from 0, so day 3 is entry 2. Loading subtracts one and
  // saving adds it back, here and in the month list.
  for (int day = 1; day <= 7; ++day) {
    week_day_->addItem(QString::fromStdString(vaulder::DayOfWeekName(day)));
  }
  grid->addWidget(week_day_, 3, 1);
  month_day_ = new QComboBox(this);
  for (int day = 1; day <= 31; ++day) {
    month_day_->addItem(QString::fromStdString(vaulder::DayOfMonthFormat(day)));
  }
  grid->addWidget(month_day_, 4, 1);
  grid->setColumnStretch(3, 1);
  body->addLayout(grid);
  body->addWidget(
      Text("The job can be automatically aborted if its run time exceeds a specified "
           "threshold.",
           this));
  auto* limit = new QHBoxLayout;
  abort_ = new QCheckBox(QStringLiteral("Abort job if total run time exceeds"), this);
  hours_ = new QLineEdit(this);
  // The pattern also accepts an empty field and any number of digits; ParseAbortHours turns these
  // into 0 and a capped number.
  hours_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), hours_));
  hours_->setMaximumWidth(60);
  limit->addWidget(abort_);
  limit->addWidget(hours_);
  limit->addWidget(new QLabel(QStringLiteral("hours."), this));
  limit->addStretch(1);
  body->addLayout(limit);
  body->addStretch(1);
  layout->addLayout(body, 1);
  setFinalPage(true);
}

void CBackupJobWizPageSchedule::initializePage() {
  // Going Back and then Next makes QWizard initialize this page again; the flag keeps what the
  // user has entered by then.
  if (filled_) return;
  filled_ = true;
  const VaulderBackupJob& job = *params_.job;
  week_day_->setCurrentIndex(0);
  month_day_->setCurrentIndex(0);
  if (!params_.NewJob) {
    // The name of an existing job is shown but cannot be edited, and SaveSchedule neither checks
    // nor writes it.
    name_->setText(QString::fromStdString(job.Name));
    name_->setReadOnly(true);
  }
  // The kind is used as an index into kinds_ and times_ below, so a value outside the five has to
  // be stopped first.
  if (job.ScheduleKind < RunNow || job.ScheduleKind > RunMonthly) {
    VAULDER_FATAL("CBackupJobWizPageSchedule::OnInitDialog");
  }
  kinds_[static_cast<size_t>(job.ScheduleKind)]->setChecked(true);
  // Only the pickers of the job's own kind are set from the record. The others keep the current
  // date and time from the constructor as a starting point.
  if (job.ScheduleKind == RunOnce) {
    once_date_->setDate(DateOf(job.RunDate));
    times_[RunOnce]->setTime(TimeOf(job.RunTime));
  } else if (job.ScheduleKind != RunNow) {
    times_[static_cast<size_t>(job.ScheduleKind)]->setTime(TimeOf(job.RunTime));
    // A day outside the list leaves the first entry selected, as set above; the monthly case does
    // the same.
    if (job.ScheduleKind == RunWeekly && job.RunDay >= 1 && job.RunDay <= 7) {
      week_day_->setCurrentIndex(job.RunDay - 1);
    }
    if (job.ScheduleKind == RunMonthly && job.RunDay >= 1 && job.RunDay <= 31) {
      month_day_->setCurrentIndex(job.RunDay - 1);
    }
  }
  UpdateControls();
  abort_->setChecked(job.AbortEnabled);
  hours_->setText(QString::number(job.AbortHours));
}

void CBackupJobWizPageSchedule::UpdateControls() {
  once_date_->setEnabled(kinds_[RunOnce]->isChecked());
  for (int kind = 1; kind < 5; ++kind) {
    times_[static_cast<size_t>(kind)]->setEnabled(kinds_[static_cast<size_t>(kind)]->isChecked());
  }
  week_day_->setEnabled(kinds_[RunWeekly]->isChecked());
  month_day_->setEnabled(kinds_[RunMonthly]->isChecked());
}

bool CBackupJobWizPageSchedule::SaveSchedule() {
  VaulderBackupJob& job = *params_.job;
  // The name is checked before anything is written, so a refused name leaves the whole job
  // unchanged. The trimmed name is stored, not the typed text.
  if (params_.NewJob) {
    std::string name;
    const JobNameCheck check = CheckJobName(name_->text().toStdString(), params_.JobNames, name);
    if (check != JobNameCheck::kAccepted) {
      vaulder_gui::ShowBalloonTip(name_, QString::fromUtf8(JobNameCheckTitle(check)),
                                  QString::fromUtf8(JobNameCheckText(check)), this, WarningIcon());
      name_->setFocus();
      return false;
    }
    job.Name = name;
  }
  // Radio buttons with the same parent exclude each other, so at most one is found. If none is
  // checked, the job's schedule stays as it is.
  int checked = -1;
  for (int kind = 0; kind < 5; ++kind) {
    if (kinds_[static_cast<size_t>(kind)]->isChecked()) checked = kind;
  }
  if (checked >= 0) {
    job.ScheduleKind = checked;
    if (checked == RunOnce) {
      const QDate date = once_date_->date();
      // Date and time are kept apart: for 28 December at 22:00, RunDate is midnight at the start
      // of that day and RunTime is 22:00 on the day of saving. Readers must combine the two.
      job.RunDate = LocalMoment(date.year(), date.month(), date.day(), 0, 0);
    }
    if (checked != RunNow) job.RunTime = TimeValue(times_[static_cast<size_t>(checked)]->time());
    // RunDay has two meanings, 1 to 7 for a weekly job and 1 to 31 for a monthly one, and can be
    // read only together with ScheduleKind. Other kinds leave its old value in place.
    if (checked == RunWeekly) job.RunDay = week_day_->currentIndex() + 1;
    if (checked == RunMonthly) job.RunDay = month_day_->currentIndex() + 1;
  }
  job.AbortEnabled = abort_->isChecked();
  job.AbortHours = ParseAbortHours(hours_->text().toStdString());
  sheet_.SavePlacementNow();
  return true;
}

// ---- Sheet --------------------------------------------------------------------------------------

CBackupJobWizDlg::CBackupJobWizDlg(BackupJobWizParams& params,
                                   std::optional<vaulder_gui::ShellRoots> roots)
    : CResizeWizard(params.parent),
      RegisteredPropertySheet(this),
      params_(params),
      roots_(std::move(roots)) {
  // The pages and the window title dereference both records without further tests, so null is
  // stopped here.
  if (params.job == nullptr || params.metadata == nullptr) {
    VAULDER_FATAL("CBackupJobWizDlg::CBackupJobWizDlg");
  }
  // Each page keeps references to params and to this sheet, so params must outlive the wizard.
  // QWizard visits pages in the order they are added.
  files_ = new CBackupJobWizPageFiles(params, *this);
  schedule_ = new CBackupJobWizPageSchedule(params, *this);
  addPage(files_);
  addPage(schedule_);
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  setOption(QWizard::HaveHelpButton, true);
  connect(this, &QWizard::helpRequested, this, [this] { vaulder_gui::RequestHelp(this); });
  setOption(QWizard::NoCancelButton, false);
  // The minimise and maximise buttons stand for the system menu's Restore, Size, Minimize
  // and Maximize entries.
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  resize(540, 600);
  setWindowTitle(params.NewJob ? QStringLiteral("Vaulder - New Backup Job")
                               : QStringLiteral("Vaulder - Backup Job: ") +
                                     QString::fromStdString(params.job->Name));
}

void CBackupJobWizDlg::OnInitDialog() {
  CResizeWizard::OnInitDialog();
  // A dialog that was closed while it was being initialized needs no placement.
  if (vaulder_gui::KilledOnInit(*this)) return;
  LoadPlacement(parentWidget(), kDialogSettings, kPlacement);
}

void CBackupJobWizDlg::SavePlacementNow() { SavePlacement(kDialogSettings, kPlacement); }

bool CBackupJobWizDlg::ConfirmDiscard() {
  return vaulder_gui::MessageBoxes().Show(
             this, QStringLiteral("Vaulder"),
             QStringLiteral("Are you sure you want to discard your changes?"),
             QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Cancel and the window's close button both end here. Only a confirmed reject stores the placement
// and closes; answering No returns with the wizard still open.
void CBackupJobWizDlg::reject() {
  if (!closing_confirmed_ && !ConfirmDiscard()) return;
  // The confirmation counts for one closing; left set, it would let a later Cancel through without
  // the question.
  closing_confirmed_ = false;
  SavePlacementNow();
  CResizeWizard::reject();
}

// QDialog's close handling calls reject(). The question is asked here first and the flag tells
// reject() not to ask it again; on No the ignored event keeps the window open.
void CBackupJobWizDlg::closeEvent(QCloseEvent* event) {
  if (!ConfirmDiscard()) {
    event->ignore();
    return;
  }
  closing_confirmed_ = true;
  CResizeWizard::closeEvent(event);
}

int RunBackupJobWizard(BackupJobWizParams& params) {
  CBackupJobWizDlg wizard(params);
  const int result = wizard.exec();
  // The registry's result is tested first, as it would otherwise be reported as an ordinary
  // cancel.
  if (result == vaulder_gui::kPopupKilled) return -2;
  return result == QDialog::Accepted ? 1 : 2;
}

}  // namespace vaulder_app
