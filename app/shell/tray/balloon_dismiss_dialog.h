// BalloonDismissDialog: asked when the user dismisses a notification balloon, whether that kind
// of balloon should still be shown.
#ifndef APP_SHELL_TRAY_BALLOON_DISMISS_DIALOG_H
#define APP_SHELL_TRAY_BALLOON_DISMISS_DIALOG_H

#include <QString>
#include <functional>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QLabel;

namespace vaulder_app {

// Dialog 28 "Vaulder - Notification Balloons". Ends with 1 ("&Don't Display Balloons": no more
// balloons of this kind), 2 ("Display &Balloons", the default) or -2 when killed.
class BalloonDismissDialog : public vaulder_gui::VaulderDialog,
                             public vaulder_gui::RegisteredDialog {
 public:
  enum Control : int { kDontDisplay = 1, kDisplay = 2, kText = 1330, kHelp = 57670 };

  // `subject` completes the sentence "You have chosen to dismiss a balloon notifying you that
  // ...", e.g. "a new message has been received".
  BalloonDismissDialog(QWidget* frame, const QString& subject);

  QLabel* Text() const { return text_; }
  // Esc answers as the Cancel button does: keep the balloons.
  void reject() override { done(kDisplay); }

 protected:
  void OnInitDialog() override;

 private:
  QString subject_;
  QLabel* text_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_TRAY_BALLOON_DISMISS_DIALOG_H
