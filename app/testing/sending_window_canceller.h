// Cancels the program's window that waits for a mail sending, once it has shown that the
// program keeps answering while it waits: a ticker counts 10 ms turns of the event loop, and the
// first look at the window from turn `after_ticks` on notes what it says and presses its
// Cancel. For sendings held by a mail server that drips its replies. Header-only.
#ifndef APP_TESTING_SENDING_WINDOW_CANCELLER_H
#define APP_TESTING_SENDING_WINDOW_CANCELLER_H

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

#include "app/widgets/mail_sending_dialog.h"
#include "app/widgets/prompt_dialog.h"

namespace vaulder_app::testing {

class SendingWindowCanceller {
 public:
  // `stuck`, where given, runs at each look from 2 s on while no window was cancelled: the
  // bound for a sending that shows no window.
  explicit SendingWindowCanceller(int after_ticks, std::function<void()> stuck = nullptr) {
    QObject::connect(&ticker_, &QTimer::timeout, [this] { ++ticks_; });
    ticker_.start(10);
    QObject::connect(&finder_, &QTimer::timeout, [this, after_ticks, stuck = std::move(stuck)] {
      if (ticks_seen_ >= 0) return;
      auto* waiting = dynamic_cast<CMailSendingDialog*>(QApplication::activeModalWidget());
      if (waiting == nullptr || ticks_ < after_ticks) {
        if (stuck && ticks_ >= 200) stuck();
        return;
      }
      ticks_seen_ = ticks_;
      title_ = waiting->windowTitle();
      text_ = waiting->Text(0)->text();
      waiting->Button(kPromptDialogCancel)->click();
    });
    finder_.start(20);
  }
  SendingWindowCanceller(const SendingWindowCanceller&) = delete;
  SendingWindowCanceller& operator=(const SendingWindowCanceller&) = delete;

  // The turn at which the window was cancelled; -1 while it was not.
  int TicksSeen() const { return ticks_seen_; }
  // The window's title and first line of text when it was cancelled.
  const QString& Title() const { return title_; }
  const QString& Text() const { return text_; }

 private:
  int ticks_ = 0;
  int ticks_seen_ = -1;
  QString title_;
  QString text_;
  QTimer ticker_;
  QTimer finder_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_SENDING_WINDOW_CANCELLER_H
