// CEditUserDetailsDlg: the user's own details (dialog 178 "Vaulder - Edit User Details"): full
// name, e-mail address, phone and description of the logged-in user's record.
#ifndef APP_SHELL_ACCOUNT_EDIT_USER_DETAILS_DLG_H
#define APP_SHELL_ACCOUNT_EDIT_USER_DETAILS_DLG_H

#include <functional>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class vaulder_user;

namespace vaulder_app {

// A registered dialog. OK writes the four fields into the record and ends with Accepted when
// anything changed; an unchanged record ends with Rejected, as Cancel does (nothing to send).
// GUI thread only.
class CEditUserDetailsDlg : public vaulder_gui::VaulderDialog,
                            public vaulder_gui::RegisteredDialog {
 public:
  enum Control : int {
    kUserName = 1054,
    kFullName = 1447,
    kEmail = 1056,
    kPhone = 1451,
    kDescription = 1053,
    kHelp = 57670,
  };

  // `user` must outlive the dialog; it is changed only by an OK that changed something.
  CEditUserDetailsDlg(vaulder_user& user, QWidget* frame);

  QLabel* UserName() const { return user_name_; }
  QLineEdit* FullName() const { return full_name_; }
  QLineEdit* Email() const { return email_; }
  QLineEdit* Phone() const { return phone_; }
  QPlainTextEdit* Description() const { return description_; }

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  vaulder_user& user_;
  QLabel* user_name_;
  QLineEdit* full_name_;
  QLineEdit* email_;
  QLineEdit* phone_;
  QPlainTextEdit* description_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ACCOUNT_EDIT_USER_DETAILS_DLG_H
