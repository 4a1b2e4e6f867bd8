// Keeps the keys typed into a secret-bearing control away from everything else in the
// process and, on X11, from other clients.
#ifndef GUI_COMPONENTS_SECURE_EDIT_KEYSTROKE_SHIELD_H
#define GUI_COMPONENTS_SECURE_EDIT_KEYSTROKE_SHIELD_H

#include <QObject>

class QKeyEvent;
class QWidget;

namespace vaulder_gui {

// A control that takes its keys from the shield instead of through event delivery.
class ShieldedKeyReceiver {
 public:
  virtual void ReceiveShieldedKey(QKeyEvent* event) = 0;

 protected:
  ~ShieldedKeyReceiver() = default;
};

// How a control holds the keyboard to itself: the real one grabs the X11 keyboard through
// Qt (QWidget::grabKeyboard), so that other X clients get no key events while it lasts (the
// X server still shows them to raw-input listeners such as XInput2 and XRecord, which no
// client can prevent); tests install a recording one.
class KeyboardGrabSeam {
 public:
  virtual ~KeyboardGrabSeam() = default;
  virtual void Grab(QWidget* widget) = 0;
  virtual void Release(QWidget* widget) = 0;
};
KeyboardGrabSeam& KeyboardGrab();
// Installs `grab` (not owned; nullptr returns to the real one). GUI thread only.
void SetKeyboardGrab(KeyboardGrabSeam* grab);

// From Activate (the control's focus gain) to Deactivate (its focus loss): an event filter on
// the application, installed last and so asked before every filter installed earlier, takes
// every key event of the process, hands it to the control and stops it there; the keyboard is
// grabbed. GUI thread only.
class KeystrokeShield : public QObject {
 public:
  KeystrokeShield(QWidget* control, ShieldedKeyReceiver* receiver);
  ~KeystrokeShield() override;

  void Activate();
  void Deactivate();
  bool IsActive() const { return active_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* control_;
  ShieldedKeyReceiver* receiver_;
  bool active_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SECURE_EDIT_KEYSTROKE_SHIELD_H
