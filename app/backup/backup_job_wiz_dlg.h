// CBackupJobWizDlg: the two-page wizard that makes a new backup job or edits one in place:
// the files page (CBackupJobWizPageFiles: the folders and files checked in the shell tree)
// and the schedule page (CBackupJobWizPageSchedule: the name, one of five schedules and the
// run time limit). Only a finished wizard has filled the job and its metadata. The placement
// is kept under "Dialog Settings"/"Backup Job Wizard".
// GUI thread only.
#ifndef APP_BACKUP_BACKUP_JOB_WIZ_DLG_H
#define APP_BACKUP_BACKUP_JOB_WIZ_DLG_H

#include <QWizardPage>
#include <array>
#include <optional>

#include "app/backup/backup_params.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"
#include "gui_components/shell_tree/shell_tree_model.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

namespace vaulder_gui {
class CShellTreeCtrl;
}

namespace vaulder_app {

class CBackupJobWizDlg;

class CBackupJobWizPageFiles final : public QWizardPage {
 public:
  CBackupJobWizPageFiles(BackupJobWizParams& params, CBackupJobWizDlg& sheet);
  void initializePage() override;
  bool validatePage() override { return SaveSelection(); }
  // Replaces the metadata's lists with the checked ones; none checked: the balloon, the page
  // stays.
  bool SaveSelection();
  vaulder_gui::CShellTreeCtrl* Tree() const { return tree_; }

 private:
  BackupJobWizParams& params_;
  CBackupJobWizDlg& sheet_;
  vaulder_gui::CShellTreeCtrl* tree_;
  bool filled_ = false;
};

class CBackupJobWizPageSchedule final : public QWizardPage {
 public:
  CBackupJobWizPageSchedule(BackupJobWizParams& params, CBackupJobWizDlg& sheet);
  void initializePage() override;
  bool validatePage() override { return SaveSchedule(); }
  // Enables each schedule's controls only while its own button is checked.
  void UpdateControls();
  // Checks the name (new jobs) and writes the schedule and limit; a refused name: the
  // balloon, the page stays.
  bool SaveSchedule();

  QLineEdit* NameEdit() const { return name_; }
  QRadioButton* Kind(int kind) const { return kinds_[static_cast<size_t>(kind)]; }
  QDateEdit* OnceDate() const { return once_date_; }
  // The time picker of kinds 1 to 4.
  QTimeEdit* Time(int kind) const { return times_[static_cast<size_t>(kind)]; }
  QComboBox* WeekDay() const { return week_day_; }
  QComboBox* MonthDay() const { return month_day_; }
  QCheckBox* AbortBox() const { return abort_; }
  QLineEdit* HoursEdit() const { return hours_; }

 private:
  BackupJobWizParams& params_;
  CBackupJobWizDlg& sheet_;
  QLineEdit* name_;
  std::array<QRadioButton*, 5> kinds_{};
  QDateEdit* once_date_;
  std::array<QTimeEdit*, 5> times_{};  // index 0 unused
  QComboBox* week_day_;
  QComboBox* month_day_;
  QCheckBox* abort_;
  QLineEdit* hours_;
  bool filled_ = false;
};

class CBackupJobWizDlg final : public vaulder_gui::CResizeWizard,
                               public vaulder_gui::RegisteredPropertySheet {
 public:
  // `roots` (tests) stands in for the system's shell roots.
  explicit CBackupJobWizDlg(BackupJobWizParams& params,
                            std::optional<vaulder_gui::ShellRoots> roots = std::nullopt);

  CBackupJobWizPageFiles* FilesPage() const { return files_; }
  CBackupJobWizPageSchedule* SchedulePage() const { return schedule_; }
  const std::optional<vaulder_gui::ShellRoots>& Roots() const { return roots_; }
  void SavePlacementNow();

  void reject() override;  // Cancel asks first

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool ConfirmDiscard();

  BackupJobWizParams& params_;
  std::optional<vaulder_gui::ShellRoots> roots_;
  CBackupJobWizPageFiles* files_;
  CBackupJobWizPageSchedule* schedule_;
  bool closing_confirmed_ = false;
};

// Runs the wizard modally: -2 closed by the popup registry, 2 cancelled, 1 finished.
int RunBackupJobWizard(BackupJobWizParams& params);

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_JOB_WIZ_DLG_H
