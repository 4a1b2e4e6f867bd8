// What a test or gallery page gives a program's frame in place of a person and the network:
// the connect dialog filled by a function and the security warnings accepted unseen
// (`AnsweredFrameDialogs`) and a mail sender that sends nothing (`NoMailSent`). The login-time
// checks are the program's own: an office whose policy and passphrases meet them
// (vaulder::test_server::use_client_passphrases) leaves them nothing to force. Header-only.
#ifndef APP_TESTING_PROGRAM_FRAME_FIXTURES_H
#define APP_TESTING_PROGRAM_FRAME_FIXTURES_H

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "app/mail/mail_sender.h"
#include "app/shell/main_frame.h"

namespace vaulder_app::testing {

class AnsweredFrameDialogs final : public FrameDialogs {
 public:
  // Cancel while `answer` is empty.
  int RunConnectDialog(connection_parameters& profile, QWidget*) override {
    if (!answer) return QDialog::Rejected;
    answer(profile);
    return QDialog::Accepted;
  }
  int ShowWarning(int, QWidget*) override { return QDialog::Accepted; }
  std::function<void(connection_parameters&)> answer;
};

class NoMailSent final : public vaulder::MailSender {
 public:
  bool Send(const std::string&, uint16_t, const vaulder::OutgoingMail&, std::string&) override {
    return false;
  }
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_PROGRAM_FRAME_FIXTURES_H
