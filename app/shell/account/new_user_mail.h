// The welcome mail to the users a security officer has just created: user name, office name
// and, when the officer chose so, the temporary password. The central interface calls it once
// the server has accepted the new accounts.
//
// The user option "E-mail Transport" chooses the way: 0 hands each mail to the user's own mail
// program (the desktop's `xdg-email`, app/mail/simple_mapi.h), which shows it ready to send;
// 1 sends it through the SMTP server of the option "SMTP Server" on port 25. Without
// `xdg-email` nobody is mailed and the officer is told why.
//
// The mail program takes its mail on its command line, which every local user can read while
// it runs: that mail never holds a temporary password. Its password line reads as without
// passwords, and the officer is shown the passwords once (CNewUserPasswordsDlg), whatever came
// of the mails, to give each new user another way.
#ifndef APP_SHELL_ACCOUNT_NEW_USER_MAIL_H
#define APP_SHELL_ACCOUNT_NEW_USER_MAIL_H

#include <string>
#include <vector>

#include "app/shell/central/central_result_seams.h"

class ClearString;
class COptions;
class QWidget;

namespace vaulder {
class MailSender;
}

namespace vaulder_app {

// The sending officer and the options that choose the transport.
class NewUserMailContext {
 public:
  virtual ~NewUserMailContext() = default;
  virtual std::string GetUserFullName() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetUserEmailAddress() = 0;
  // The session's user options; none is a broken invariant.
  virtual const COptions* GetUserOptions() = 0;
};

inline constexpr char kNewUserMailSubject[] = "Your new Vaulder account info";
// What the officer is told when the desktop's mail program took every mail: it opens them, the
// officer sends them.
inline constexpr char kNewUserMailOpenedText[] =
    "Email to the new users is open in your mail program. Please send it from there.";
inline constexpr char kNoPasswordText[] = "(contact Security Officer)";

// The welcome text for one new user, in a container that wipes it.
void FormatNewUserMailBody(const std::string& full_name, const std::string& officer_full_name,
                           const std::string& officer_user_name, const std::string& user_name,
                           const std::string& office_name, const char* password, ClearString& out);

// Message boxes through vaulder_gui::MessageBoxes(), titled "Vaulder". GUI thread only.
class NewUserMail final : public NewUserMailer {
 public:
  NewUserMail(NewUserMailContext& context, vaulder::MailSender& sender, QWidget* owner);

  // True only when every new user was mailed.
  bool SendNewUserEmail(const std::vector<std::string>& emails,
                        const std::vector<std::string>& user_names,
                        const std::vector<std::string>& office_names,
                        const std::vector<std::string>& full_names,
                        const std::vector<ObfuscatedString>* passwords) override;

 private:
  // Mails every new user, each body with its password when `passwords` is given; the boxes
  // as SendNewUserEmail describes them.
  bool MailAll(bool mail_program, const std::vector<std::string>& emails,
               const std::vector<std::string>& user_names,
               const std::vector<std::string>& office_names,
               const std::vector<std::string>& full_names,
               const std::vector<ObfuscatedString>* passwords);
  bool SendOne(const std::string& server, const std::string& email, const std::string& full_name,
               const ClearString& body);
  // Transport 0: the mail handed to the user's mail program.
  static bool HandToMailProgram(const std::string& email, const std::string& full_name,
                                const ClearString& body);

  NewUserMailContext& context_;
  vaulder::MailSender& sender_;
  QWidget* owner_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ACCOUNT_NEW_USER_MAIL_H
