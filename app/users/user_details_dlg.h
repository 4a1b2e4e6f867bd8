// CUserManagerDetailsDlg: the directory fields of one user record (user name, full name,
// e-mail, phone, description, "Account Disa&bled", "&Security Officer"), edited in place. OK
// checks every field before it writes any, so a refused OK leaves the record as it was; a
// problem is a balloon at its field. The result is kIdOk only when a field changed.
#ifndef APP_USERS_USER_DETAILS_DLG_H
#define APP_USERS_USER_DETAILS_DLG_H

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class vaulder_user;

namespace vaulder_app {

class UsersTree;

// A user name names the user's folders: the characters a folder name cannot hold, control
// characters, "." and ".." are refused (such a user could never log in).
bool IsFolderName(const std::string& name);
// Why a record made elsewhere (an imported users file) would not pass this dialog's OK: the
// user name empty, with blanks at an end or not a folder name, the full name empty, the
// e-mail address invalid. Empty when it would pass.
std::string UserDetailsRefusal(const vaulder_user& user);

class CUserManagerDetailsDlg final : public vaulder_gui::VaulderDialog,
                                     public vaulder_gui::RegisteredDialog {
 public:
  // `user` and `tree` (may be none) are not owned.
  CUserManagerDetailsDlg(vaulder_user& user, const std::string& office_name, const UsersTree* tree,
                         bool locked, bool view_only, QWidget* parent = nullptr);

  void accept() override;  // OnOK
  void reject() override;  // OnCancel

  // The controls, for the tests and the gallery.
  QLineEdit* UserName() const { return user_name_; }
  QLineEdit* FullName() const { return full_name_; }
  QLineEdit* Email() const { return email_; }
  QLineEdit* Phone() const { return phone_; }
  QLineEdit* Description() const { return description_; }
  QCheckBox* Disabled() const { return disabled_; }
  QCheckBox* SecurityOfficer() const { return officer_; }
  QPushButton* Ok() const { return ok_; }
  QLabel* UserNameLabel() const { return user_name_label_; }
  QLabel* FullNameLabel() const { return full_name_label_; }
  QLabel* EmailLabel() const { return email_label_; }

 protected:
  void OnInitDialog() override;

 private:
  bool Refuse(QWidget* control, const char* title, const QString& text);

  vaulder_user& user_;
  std::string office_name_;
  const UsersTree* tree_;
  bool locked_;
  bool view_only_;
  QLineEdit* user_name_;
  QLineEdit* full_name_;
  QLineEdit* email_;
  QLineEdit* phone_;
  QLineEdit* description_;
  QCheckBox* disabled_;
  QCheckBox* officer_;
  QPushButton* ok_;
  QLabel* user_name_label_;
  QLabel* full_name_label_;
  QLabel* email_label_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USER_DETAILS_DLG_H
