/*
 * Runs a modal loop around a dialog that may stay hidden to the end. exec disables an enabled
 * owner, starts the timer, lets OnOpen run and waits in its own event loop, since QDialog::exec
 * would show the dialog at once. Either done or the timer's Reveal gives the owner back.
 */
#include "gui_components/popups/delayed_dialog.h"

#include <QEventLoop>
#include <QTimerEvent>

namespace vaulder_gui {

DelayedDialog::DelayedDialog(QWidget* parent) : VaulderDialog(parent) { setModal(true); }

int DelayedDialog::exec() {
  ended_ = false;
  setResult(0);
  QWidget* owner = parentWidget();
  if (owner != nullptr && owner->isEnabled()) {
    owner->setEnabled(false);
    disabled_owner_ = owner;
  }
  reveal_timer_.start(kRevealMs, this);
  OnOpen();
  // OnOpen may already have called done, while loop_ was still null; entering the loop then would
  // wait for an exit that has passed.
  if (!ended_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
  }
  reveal_timer_.stop();
  ReleaseOwner();
  return result();
}

void DelayedDialog::done(int result) {
  ended_ = true;
  reveal_timer_.stop();
  ReleaseOwner();
  VaulderDialog::done(result);
  if (loop_ != nullptr) loop_->exit();
}

void DelayedDialog::ReleaseOwner() {
  if (disabled_owner_ != nullptr) disabled_owner_->setEnabled(true);
  disabled_owner_ = nullptr;
}

void DelayedDialog::Reveal() {
  reveal_timer_.stop();
  if (ended_ || shown_) return;
  shown_ = true;
  ReleaseOwner();  // the dialog's own modality takes over
  show();
}

void DelayedDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() == reveal_timer_.timerId()) {
    Reveal();
  } else {
    VaulderDialog::timerEvent(event);
  }
}

}  // namespace vaulder_gui
