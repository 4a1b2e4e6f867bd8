/*
 * Mails a welcome text to a batch of new users and reports the outcome to the officer.
 * SendNewUserEmail checks the parallel lists and picks the transport, and MailAll loops over the
 * users, formatting each body and passing it to HandToMailProgram or SendOne. The rule that ties
 * these together is about the passwords: they are dropped before MailAll when the mail program is
 * used, and otherwise stay in wiping containers while a body is put together. A failed mail does
 * not end the batch by itself; the officer decides whether to go on.
 */
#include "app/shell/account/new_user_mail.h"

#include <QApplication>
#include <QString>
#include <cstring>
#include <string_view>

#include "app/mail/mail_sender.h"
#include "app/mail/simple_mapi.h"
#include "app/records/options.h"
#include "app/shell/account/new_user_passwords_dlg.h"
#include "app/widgets/mail_sending_dialog.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

// Names the operation in log lines and fatal errors; a test compares the whole log line, this
// prefix included.
constexpr char kFunction[] = "CCentralInterface::SendNewUserEmail";

// The pieces concatenated straight into the wiping container, so the text with the password
// never lives in an ordinary string.
void Concatenate(std::initializer_list<std::string_view> pieces, ClearString& out) {
  // The total is summed first so that the container is sized once. Pieces "ab" and "cde" give
  // length 5 and are copied to offsets 0 and 2. Growing the buffer piece by piece could leave
  // earlier copies of the password behind.
  size_t length = 0;
  for (std::string_view piece : pieces) length += piece.size();
  char* text = out.Reset(length);
  for (std::string_view piece : pieces) {
    std::memcpy(text, piece.data(), piece.size());
    text += piece.size();
  }
}

QMessageBox::StandardButton Box(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons) {
  return vaulder_gui::MessageBoxes().Show(owner, QStringLiteral("Vaulder"), text, icon, buttons);
}

}  // namespace

// The officer's two names come before the new user's name and the office. All are plain strings,
// so swapped arguments would compile and produce a wrong mail. A null password prints
// kNoPasswordText, while an empty one leaves its line blank.
void FormatNewUserMailBody(const std::string& full_name, const std::string& officer_full_name,
                           const std::string& officer_user_name, const std::string& user_name,
                           const std::string& office_name, const char* password, ClearString& out) {
  Concatenate({full_name,
               ",\r\n\r\nWelcome to Vaulder.\r\n\r\nA Vaulder account has been created for you "
               "by ",
               officer_full_name, " (", officer_user_name,
               ").\r\nThis person is a Security Officer and can help you if you have any "
               "problems.\r\n\r\nYou will need the following information to use your new "
               "account:\r\n\r\n  User name:          ",
               user_name, "\r\n  Office name:        ", office_name,
               "\r\n  Temporary password: ", password != nullptr ? password : kNoPasswordText,
               "\r\n\r\nIf you have any further questions or problems, please contact your "
               "Security Officer.\r\n"},
              out);
}

// Context and sender are kept by reference and must outlive this object. The owner may be null, as
// in the tests.
NewUserMail::NewUserMail(NewUserMailContext& context, vaulder::MailSender& sender, QWidget* owner)
    : context_(context), sender_(sender), owner_(owner) {}

bool NewUserMail::SendNewUserEmail(const std::vector<std::string>& emails,
                                   const std::vector<std::string>& user_names,
                                   const std::vector<std::string>& office_names,
                                   const std::vector<std::string>& full_names,
                                   const std::vector<ObfuscatedString>* passwords) {
  const size_t count = emails.size();
  // Index i means the same user in every list, and MailAll indexes them all up to emails.size()
  // without checking. Three addresses with two user names therefore stop here.
  if (user_names.size() != count || office_names.size() != count || full_names.size() != count ||
      (passwords != nullptr && passwords->size() != count)) {
    VAULDER_FATAL(kFunction);
  }
  // Tested before the options are fetched, so an empty batch succeeds without a box and whatever
  // the transport.
  if (count == 0) return true;

  const COptions* options = context_.GetUserOptions();
  if (options == nullptr) VAULDER_FATAL("CMainFrame::GetUserOptions");
  // Only 0 and 1 have a meaning here; another value is fatal rather than treated as one of them.
  if (options->EmailTransport != 0 && options->EmailTransport != 1) VAULDER_FATAL(kFunction);
  const bool mail_program = options->EmailTransport == 0;
  // For the mail program the password list is replaced by null at this point, so no code below can
  // put a password into such a mail. The result is kept until the passwords have been shown.
  const bool mailed = MailAll(mail_program, emails, user_names, office_names, full_names,
                              mail_program ? nullptr : passwords);
  // The mail program's mail went without the passwords: the officer passes them on.
  if (mail_program && passwords != nullptr) {
    CNewUserPasswordsDlg shown(owner_, user_names, full_names, *passwords);
    // How the officer closes this window does not alter the result, which speaks only of the
    // mails.
    static_cast<void>(shown.RunModal());
  }
  return mailed;
}

bool NewUserMail::MailAll(bool mail_program, const std::vector<std::string>& emails,
                          const std::vector<std::string>& user_names,
                          const std::vector<std::string>& office_names,
                          const std::vector<std::string>& full_names,
                          const std::vector<ObfuscatedString>* passwords) {
  const size_t count = emails.size();
  // Copied once, so every mail of the batch goes to the same server even if the option changes
  // while a box is open.
  const std::string server = context_.GetUserOptions()->SmtpServer;
  // Loaded once ahead of the loop, so a missing mail program gives one box instead of one for each
  // user. With SMTP the first operand is false and nothing is loaded.
  if (mail_program && vaulder::LoadSimpleMAPI() != vaulder::SUCCESS_SUCCESS) {
    Box(owner_, QString::fromUtf8(vaulder::kMapiUnavailableText), QMessageBox::NoIcon,
        QMessageBox::Ok);
    vaulder::WriteLogLine(std::string(kFunction) +
                          " - the mail program cannot be reached: xdg-email is not installed");
    return false;
  }
  // The hand-off is given up on every way out.
  struct Unload {
    // False for SMTP, which loaded nothing. A failed load has already returned above, so it is not
    // unloaded either.
    bool loaded;
    ~Unload() {
      if (loaded) static_cast<void>(vaulder::UnloadSimpleMAPI());
    }
  } unload{mail_program};

  const std::string officer_full_name = context_.GetUserFullName();
  const std::string officer_user_name = context_.GetUserName();
  std::vector<std::string> not_mailed;
  for (size_t i = 0; i < count; ++i) {
    ClearString body;
    {
      // This inner scope ends before the sending starts, so the separate clear copy of the
      // password does not last through a slow transfer; only the body still holds it.
      ClearString password;
      if (passwords != nullptr) (*passwords)[i].GetClearString(password);
      // Two cases are kept apart: without a list the formatter gets null and refers the user to
      // the officer, while a password whose clear text is null is passed as "" and leaves the line
      // blank.
      FormatNewUserMailBody(
          full_names[i], officer_full_name, officer_user_name, user_names[i], office_names[i],
          passwords != nullptr ? (password.text != nullptr ? password.text : "") : nullptr, body);
    }
    // When SendOne fails it has already shown the transport's error, so the officer sees that box
    // first and then the one below. HandToMailProgram reports only through its return value.
    if (mail_program ? HandToMailProgram(emails[i], full_names[i], body)
                     : SendOne(server, emails[i], full_names[i], body)) {
      continue;
    }

    const QString name = QString::fromStdString(user_names[i]);
    // After the last user there is nobody left to continue with, so this is a plain warning. In a
    // batch of one, the first user is already the last.
    if (i + 1 == count) {
      Box(owner_, QStringLiteral("Unable to send email for user %1.").arg(name),
          QMessageBox::Warning, QMessageBox::Ok);
      return false;
    }
    // Anything other than Yes stops the batch; users already mailed stay mailed.
    if (Box(owner_,
            QStringLiteral("Unable to send email for user %1.\n\nContinue with other users?")
                .arg(name),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
      return false;
    }
    // Reached only after a Yes, so the last user is never added here.
    not_mailed.push_back(user_names[i]);
  }

  // Getting here means the last user was mailed, since a failure there returns inside the loop.
  // "The other new users" in the text below therefore stands for at least one person.
  if (!not_mailed.empty()) {
    // Only when every mail went out is it said that the new users were mailed; otherwise the
    // officer learns whom to tell another way.
    QString names;
    for (const std::string& user : not_mailed)
      names += QStringLiteral("\n  ") + QString::fromStdString(user);
    // The desktop's mail program only opens each mail: the officer sends it from there.
    const QString done = mail_program ? QStringLiteral(
                                            "Email to the other new users is open in your mail "
                                            "program for you to send, but not to:")
                                      : QStringLiteral(
                                            "Email has been sent to the other new users, but "
                                            "not to:");
    // Both values go into one arg() call, which fills the places in a single pass; with chained
    // calls, a user name containing "%2" could be taken for a place marker. For one missed user
    // "cat" the list part is "\n  cat", which leaves an empty line above it.
    Box(owner_,
        QStringLiteral("%1\n%2\n\nPlease give these users their account information another way.")
            .arg(done, names),
        QMessageBox::Warning, QMessageBox::Ok);
    return false;
  }
  Box(owner_,
      mail_program ? QString::fromLatin1(kNewUserMailOpenedText)
                   : QStringLiteral("Email has successfully been sent to the new users."),
      QMessageBox::Information, QMessageBox::Ok);
  return true;
}

bool NewUserMail::HandToMailProgram(const std::string& email, const std::string& full_name,
                                    const ClearString& body) {
  vaulder::MapiMessage message;
  message.subject = kNewUserMailSubject;
  // The body holds no password on this path, because SendNewUserEmail passed none for this
  // transport.
  message.note_text = body.text != nullptr ? body.text : "";
  message.recips.push_back({vaulder::MAPI_TO, full_name, "SMTP:" + email});
  // The hand-off runs on its worker while a window waits for it.
  DialogSendingWait wait(CMailSendingDialog::Waiting::kForMailProgram);
  // Success means that the mail program took the mail, not that it was sent; the closing box in
  // MailAll is worded to match.
  return vaulder::MAPISendMail(0, wait, message, vaulder::MAPI_LOGON_UI, 0) ==
         vaulder::SUCCESS_SUCCESS;
}

bool NewUserMail::SendOne(const std::string& server, const std::string& email,
                          const std::string& full_name, const ClearString& body) {
  const std::string sender_address = context_.GetUserEmailAddress();
  const std::string sender_name = context_.GetUserFullName();
  vaulder::OutgoingMail mail;
  mail.sender_name = sender_name;
  mail.sender_address = sender_address;
  mail.recipient_name = full_name;
  mail.recipient_address = email;
  mail.subject = kNewUserMailSubject;
  // A string view must not be built from a null pointer, so a body without text becomes an empty
  // view.
  mail.body = body.text != nullptr ? std::string_view(body.text) : std::string_view();
  std::string error;
  // Override cursors are stacked, so each one set needs its own restore. It is restored before the
  // error box, which would otherwise appear under a wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool sent = sender_.Send(server, 25, mail, error);
  QApplication::restoreOverrideCursor();
  if (!sent) {
    Box(owner_,
        QStringLiteral("There was an error sending the email.\n\nError:\n") +
            QString::fromStdString(error),
        QMessageBox::NoIcon, QMessageBox::Ok);
  }
  return sent;
}

}  // namespace vaulder_app
