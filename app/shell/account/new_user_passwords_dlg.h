// The temporary passwords of the users just created, shown once to the security officer when
// the welcome mail goes through the desktop's mail program. That mail is handed over on the mail
// program's command line, which every local user can read, so it carries no password: the
// officer gives each new user theirs another way. Each password sits in a secure edit (never in
// a QString), in clear and read-only; OK closes the window. A popup of the registry: a lockout
// or the end of the session closes it with -2.
#ifndef APP_SHELL_ACCOUNT_NEW_USER_PASSWORDS_DLG_H
#define APP_SHELL_ACCOUNT_NEW_USER_PASSWORDS_DLG_H

#include <string>
#include <vector>

#include "app/widgets/prompt_dialog.h"

class ObfuscatedString;

namespace vaulder_gui {
class CSecureEditEx;
}

namespace vaulder_app {

class CNewUserPasswordsDlg final : public CPromptDialog {
 public:
  static constexpr const char* kTitle = "Vaulder - Temporary Passwords";
  static constexpr const char* kText =
      "The temporary passwords are not handed to your mail program, where other users of this "
      "computer could read them. Please give each new user the temporary password below another "
      "way. They are shown only this once.";
  static constexpr int kIdOk = 1;

  // One row per new user: "full name (user name)" and the password; the three lists are
  // parallel.
  CNewUserPasswordsDlg(QWidget* parent, const std::vector<std::string>& user_names,
                       const std::vector<std::string>& full_names,
                       const std::vector<ObfuscatedString>& passwords);
  ~CNewUserPasswordsDlg() override;

  size_t RowCount() const { return names_.size(); }
  QLabel* Name(size_t row) const { return names_.at(row); }
  vaulder_gui::CSecureEditEx* Password(size_t row) const { return passwords_.at(row); }

 private:
  std::vector<QLabel*> names_;
  std::vector<vaulder_gui::CSecureEditEx*> passwords_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ACCOUNT_NEW_USER_PASSWORDS_DLG_H
