#include "app/widgets/mail_sending_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vaulder_app {

namespace {

// How often the dialog looks whether the sending has ended.
constexpr int kPollMilliseconds = 50;

}  // namespace

CMailSendingDialog::CMailSendingDialog(QWidget* parent, std::function<bool()> finished,
                                       std::function<void()> cancel, Waiting waiting)
    : CPromptDialog(parent, QString::fromLatin1(kTitle)),
      finished_(std::move(finished)),
      cancel_(std::move(cancel)) {
  const bool server = waiting == Waiting::kForMailServer;
  AddText(QString::fromLatin1(server ? kText : kHandOffText));
  auto* bar = new QProgressBar(this);
  bar->setRange(0, 0);  // busy: how far a server has got is not known
  bar->setTextVisible(false);
  AddWidget(bar);
  if (server) AddButton(kPromptDialogCancel, QStringLiteral("Cancel"));
  poll_.setInterval(kPollMilliseconds);
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
}

int CMailSendingDialog::RunModal() {
  if (finished_()) return kFinished;
  poll_.start();
  const int result = exec();
  poll_.stop();
  // Closed by the registry: the sending must not outlive what the session's end tears down.
  if (result != kFinished && !cancelled_) cancel_();
  return result;
}

void CMailSendingDialog::OnButton(int id) {
  if (id != kPromptDialogCancel || cancelled_) return;
  cancelled_ = true;
  Text(0)->setText(QString::fromLatin1(kCancellingText));
  Button(kPromptDialogCancel)->setEnabled(false);
  cancel_();
}

void CMailSendingDialog::Poll() {
  if (!finished_()) return;
  done(cancelled_ ? kPromptDialogCancel : kFinished);
}

void DialogSendingWait::Wait(const std::function<bool()>& finished,
                             const std::function<void()>& cancel) {
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = QApplication::activeWindow();
  CMailSendingDialog dialog(parent, finished, cancel, waiting_);
  static_cast<void>(dialog.RunModal());
}

}  // namespace vaulder_app
