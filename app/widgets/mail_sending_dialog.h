// The window that waits while an e-mail is sent on its worker thread: a line of text, a busy
// bar and Cancel, so that the program's windows go on answering however slowly the mail server
// takes or answers. It closes itself once the sending has ended; Cancel (the button, Escape or
// the window's close) asks the sending to stop and waits for that. A popup of the registry: a
// lockout or the end of the session closes it with -2, which cancels the sending as well.
//
// Waiting for the desktop's mail program to take a mail (app/mail/mail_hand_off.h), it offers
// no Cancel: the hand-off ends by itself within its deadline, and the mail program may open the
// mail whatever the program does meanwhile.
#ifndef APP_WIDGETS_MAIL_SENDING_DIALOG_H
#define APP_WIDGETS_MAIL_SENDING_DIALOG_H

#include <QTimer>
#include <functional>

#include "app/mail/mail_sender.h"
#include "app/widgets/prompt_dialog.h"

namespace vaulder_app {

class CMailSendingDialog final : public CPromptDialog {
 public:
  static constexpr const char* kTitle = "Vaulder - Sending Email";
  static constexpr const char* kText = "Sending the email to the mail server...";
  static constexpr const char* kCancellingText = "Cancelling...";
  static constexpr const char* kHandOffText = "Opening the email in your mail program...";
  // What RunModal answers when the sending ended by itself.
  static constexpr int kFinished = 1;

  enum class Waiting { kForMailServer, kForMailProgram };

  // `finished` and `cancel` as in vaulder::SendingWait::Wait; both outlive the dialog.
  CMailSendingDialog(QWidget* parent, std::function<bool()> finished, std::function<void()> cancel,
                     Waiting waiting = Waiting::kForMailServer);

  // Shows the dialog until the sending has ended: kFinished, kPromptDialogCancel when the user
  // cancelled it, -2 when the registry closed the dialog (the sending is cancelled then too,
  // and may still be ending). At once kFinished when it has ended already.
  int RunModal() override;

 private:
  void OnButton(int id) override;
  void Poll();

  std::function<bool()> finished_;
  std::function<void()> cancel_;
  bool cancelled_ = false;
  QTimer poll_;
};

// The program's wait for a sending or a hand-off: the dialog above over the active window. GUI
// thread only.
class DialogSendingWait final : public vaulder::SendingWait {
 public:
  explicit DialogSendingWait(
      CMailSendingDialog::Waiting waiting = CMailSendingDialog::Waiting::kForMailServer)
      : waiting_(waiting) {}
  void Wait(const std::function<bool()>& finished, const std::function<void()>& cancel) override;

 private:
  const CMailSendingDialog::Waiting waiting_;
};

}  // namespace vaulder_app

#endif  // APP_WIDGETS_MAIL_SENDING_DIALOG_H
