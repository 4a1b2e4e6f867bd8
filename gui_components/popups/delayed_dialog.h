// A modal dialog that stays out of sight for its first second: work that ends within it (a
// quick store, an empty wipe queue) is never seen. Until it appears, its owner window is
// disabled, as a modal dialog's owner is.
#ifndef GUI_COMPONENTS_POPUPS_DELAYED_DIALOG_H
#define GUI_COMPONENTS_POPUPS_DELAYED_DIALOG_H

#include <QBasicTimer>
#include <QPointer>

#include "gui_components/popups/init_dialog.h"

class QEventLoop;

namespace vaulder_gui {

class DelayedDialog : public VaulderDialog {
 public:
  static constexpr int kRevealMs = 1000;

  // Opens the dialog (OnOpen), runs its modal loop with the dialog hidden and shows it when
  // timer 1 fires after kRevealMs; returns the code done() was given.
  int exec() override;
  void done(int result) override;
  // Whether the dialog has appeared.
  bool Shown() const { return shown_; }
  // Timer 1's step: shows the dialog and stops the timer.
  void Reveal();

 protected:
  explicit DelayedDialog(QWidget* parent);
  // The dialog's opening, run by exec before its loop starts; it may end the dialog.
  virtual void OnOpen() = 0;
  void timerEvent(QTimerEvent* event) override;

 private:
  void ReleaseOwner();

  QBasicTimer reveal_timer_;
  QEventLoop* loop_ = nullptr;
  bool shown_ = false;
  bool ended_ = false;
  QPointer<QWidget> disabled_owner_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_POPUPS_DELAYED_DIALOG_H
