/*
 * Shows the backup interface's questions, notices, wizard and report as modal windows over the
 * owner widget. The wizard and report get that owner through their parameters, set just before
 * they open, so callers needn't fill in a parent.
 */
#include "app/backup/backup_dialogs.h"

#include <QMessageBox>

#include "app/backup/backup_job_wiz_dlg.h"
#include "app/backup/backup_params.h"
#include "app/backup/backup_report_dlg.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

// Anything but the Yes button counts as no, so closing the box never confirms a deletion.
bool QtBackupDialogs::AskYesNo(const std::string& text) {
  return vaulder_gui::MessageBoxes().Show(owner_, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtBackupDialogs::Inform(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(owner_, QStringLiteral("Vaulder"), QString::fromStdString(text),
                                   QMessageBox::Information, QMessageBox::Ok);
}

int QtBackupDialogs::RunJobWizard(BackupJobWizParams& params) {
  params.parent = owner_;
  return RunBackupJobWizard(params);
}

void QtBackupDialogs::ShowReport(BackupReportParams& params) {
  params.parent = owner_;
  CBackupReportDlg dialog(params);
  dialog.exec();
}

}  // namespace vaulder_app
