// What a test or gallery page gives a program's frame in place of a person and the network:
// the connect dialog filled by a function and the security warnings accepted unseen
// (`AnsweredFrameDialogs`) and a mail sender that sends nothing (`NoMailSent`). The login-time
// checks are the program's own: an office whose policy and passphrases meet them
// (vaulder::test_server::use_client_passphrases) leaves them nothing to force. For a frame
// under test on its own (the frame's tests, not the program's wiring): parts that record what
// the frame hands on (`RecordingFrameParts`). Header-only.
#ifndef APP_TESTING_PROGRAM_FRAME_FIXTURES_H
#define APP_TESTING_PROGRAM_FRAME_FIXTURES_H

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/mail/mail_sender.h"
#include "app/shell/main_frame.h"
#include "app/testing/recording_central_seams.h"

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

// The five recording areas, made at the first showing, each logging under its name into
// `areas_log`; everything else the frame hands on is a line in `calls`, answered from the
// plain fields.
class RecordingFrameParts final : public FrameParts {
 public:
  explicit RecordingFrameParts(CentralLog& areas_log) : areas_log_(areas_log) {}
  CentralAreas MakeAreas() override { return std::move(RecordingAreas(areas_log_).areas); }
  bool PostLoginWork() override {
    calls.push_back("post-login work");
    return post_login_answer;
  }
  bool CanDisconnect() override {
    calls.push_back("can disconnect");
    return can_disconnect_answer;
  }
  void ReceiveInterOfficeExport(const std::string& sender,
                                const std::vector<uint8_t>& data) override {
    calls.push_back("hand-over " + sender + ":" + std::string(data.begin(), data.end()));
  }
  void OnSessionCommand(uint32_t id) override { calls.push_back("command " + std::to_string(id)); }
  void DoUserManager(Action&) override { calls.push_back("user manager"); }
  void OnNotifierMessage(uint32_t message, uintptr_t, intptr_t) override {
    calls.push_back("notifier " + std::to_string(message));
  }
  void OnSessionDisplayChanged() override { calls.push_back("display changed"); }
  void OnInactivityTimer() override { calls.push_back("inactivity timer"); }
  void OnBackupScheduleTimer() override { calls.push_back("backup timer"); }

  std::vector<std::string> calls;
  bool post_login_answer = true;
  bool can_disconnect_answer = true;

 private:
  CentralLog& areas_log_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_PROGRAM_FRAME_FIXTURES_H
