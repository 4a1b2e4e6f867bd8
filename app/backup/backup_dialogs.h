// The backup interface's dialogs as the program shows them: the message boxes (through the
// message box seam, titled "Vaulder"), the job wizard and the report dialog.
#ifndef APP_BACKUP_BACKUP_DIALOGS_H
#define APP_BACKUP_BACKUP_DIALOGS_H

#include "app/backup/backup_seams.h"

class QWidget;

namespace vaulder_app {

class QtBackupDialogs final : public BackupDialogs {
 public:
  // `owner` (the main frame) owns the boxes and dialogs; not owned.
  explicit QtBackupDialogs(QWidget* owner) : owner_(owner) {}
  bool AskYesNo(const std::string& text) override;
  void Inform(const std::string& text) override;
  int RunJobWizard(BackupJobWizParams& params) override;
  void ShowReport(BackupReportParams& params) override;

 private:
  QWidget* owner_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_DIALOGS_H
