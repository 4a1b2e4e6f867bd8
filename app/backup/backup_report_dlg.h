// The backup report dialogs: CBackupReportDlg lists the runs of one job (number, status,
// start and end), CBackupReportDetailsDlg the files of one run (name, status, time). Both are
// resizable, registered with the popup registry, and keep their placement and column widths
// under "Dialog Settings".
//
// The run's Status is the job's status text from the run's counts ("Success", "Error: Some
// files failed", "Error: All files failed") unless the run itself failed: the file step closes
// every run it finishes as succeeded, so the run's own flag alone said "Success" for runs
// whose files failed. Stored reports are unchanged.
// GUI thread only.
#ifndef APP_BACKUP_BACKUP_REPORT_DLG_H
#define APP_BACKUP_BACKUP_REPORT_DLG_H

#include <QPushButton>
#include <functional>
#include <utility>
#include <vector>

#include "app/backup/backup_params.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class QLabel;

namespace vaulder_app {

class CBackupReportDlg final : public vaulder_gui::CResizeDialog,
                               public vaulder_gui::RegisteredDialog {
 public:
  explicit CBackupReportDlg(BackupReportParams& params);

  vaulder_gui::CszListCtrl* List() const { return list_; }
  QPushButton* Button(int id) const;  // 2 OK, 57670 Help, 1555 Details
  // Opens the details dialog modally; tests replace it.
  std::function<void(BackupReportParams&)> details_runner;
  void OnDetails();

  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void SaveLayout();

  BackupReportParams& params_;
  vaulder_gui::CszListCtrl* list_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

class CBackupReportDetailsDlg final : public vaulder_gui::CResizeDialog,
                                      public vaulder_gui::RegisteredDialog {
 public:
  // params.SelectedReport outside the list is an invalid-argument error of the list access.
  explicit CBackupReportDetailsDlg(BackupReportParams& params);

  vaulder_gui::CszListCtrl* List() const { return list_; }
  QPushButton* Button(int id) const;  // 2 OK, 57670 Help

  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void SaveLayout();

  BackupReportParams& params_;
  vaulder_gui::CszListCtrl* list_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_REPORT_DLG_H
