// CheckInOptionsDialog ("Vaulder - Check-in Options"): the options of a check-in, shown with
// Shift held or while the user option asks for it. Its texts are plural for several
// documents; the e-mail box is enabled only when some document is shared, three-state when
// documents with and without automatic notification are both checked in. Resizable; its
// placement is kept under "Dialog Settings" as "Check In Options Dialog" when OK or Cancel
// closes it. A popup of the registry (-2 when a lockout or a disconnect closes it). GUI
// thread only.
#ifndef APP_DOCUMENTS_LOCK_CHECK_IN_OPTIONS_DIALOG_H
#define APP_DOCUMENTS_LOCK_CHECK_IN_OPTIONS_DIALOG_H

#include "app/documents/doc_command_host.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vaulder_app {

class CheckInOptionsDialog final : public vaulder_gui::CResizeDialog,
                                   public vaulder_gui::RegisteredDialog {
 public:
  CheckInOptionsDialog(QWidget* parent, const CheckInOptionsRequest& request);

  // Runs modally: 1 after OK (then Answer() holds the choices), 2 Cancel (Escape and the
  // window's close too), -2 closed.
  int RunModal() { return exec(); }
  CheckInOptions Answer() const;

  QCheckBox* KeepLocked() const { return keep_locked_; }
  QCheckBox* SecureDelete() const { return secure_delete_; }
  QCheckBox* ReadReceipt() const { return read_receipt_; }
  QCheckBox* Email() const { return email_; }
  QCheckBox* OnlyWithShift() const { return only_with_shift_; }
  QLineEdit* Description() const { return description_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  // Keeps the placement, then ends with `result`.
  void Close(int result);

  QCheckBox* keep_locked_;
  QCheckBox* secure_delete_;
  QCheckBox* read_receipt_;
  QCheckBox* email_;
  QCheckBox* only_with_shift_;
  QLineEdit* description_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LOCK_CHECK_IN_OPTIONS_DIALOG_H
