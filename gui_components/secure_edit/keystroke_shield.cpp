/*
 * Routes the process's key events to one control while its shield is active. Activate installs the
 * application-wide filter and grabs the keyboard, and Deactivate undoes both; active_ keeps the
 * two paired, so repeated calls do nothing. The grab goes through KeyboardGrab(), which uses the
 * installed object or else the real one.
 */
#include "gui_components/secure_edit/keystroke_shield.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vaulder_gui {

namespace {

class QtKeyboardGrab final : public KeyboardGrabSeam {
 public:
  void Grab(QWidget* widget) override { widget->grabKeyboard(); }
  void Release(QWidget* widget) override { widget->releaseKeyboard(); }
};

KeyboardGrabSeam* g_installed_grab = nullptr;

}  // namespace

KeyboardGrabSeam& KeyboardGrab() {
  static QtKeyboardGrab real;
  return g_installed_grab != nullptr ? *g_installed_grab : real;
}

void SetKeyboardGrab(KeyboardGrabSeam* grab) { g_installed_grab = grab; }

KeystrokeShield::KeystrokeShield(QWidget* control, ShieldedKeyReceiver* receiver)
    : QObject(control), control_(control), receiver_(receiver) {}

// Ends a shield that is still active, so that neither the filter nor the grab outlives it.
KeystrokeShield::~KeystrokeShield() { Deactivate(); }

void KeystrokeShield::Activate() {
  if (active_) return;
  active_ = true;
  // Qt asks application filters in reverse order of installation: this one comes first.
  qApp->installEventFilter(this);
  KeyboardGrab().Grab(control_);
}

void KeystrokeShield::Deactivate() {
  if (!active_) return;
  active_ = false;
  qApp->removeEventFilter(this);
  KeyboardGrab().Release(control_);
}

// The watched object is ignored: a key meant for another widget also goes to the receiver.
// Returning true ends its delivery.
bool KeystrokeShield::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      receiver_->ReceiveShieldedKey(static_cast<QKeyEvent*>(event));
      return true;
    case QEvent::ShortcutOverride:
      // The control decides about every key itself; no shortcut sees the key first.
      event->accept();
      return true;
    default:
      return false;
  }
}

}  // namespace vaulder_gui
