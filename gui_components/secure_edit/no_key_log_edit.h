// CNoKeyLogEdit: the plain multi-line edit of the message compose window.
#ifndef GUI_COMPONENTS_SECURE_EDIT_NO_KEY_LOG_EDIT_H
#define GUI_COMPONENTS_SECURE_EDIT_NO_KEY_LOG_EDIT_H

#include <QPlainTextEdit>

#include "gui_components/secure_edit/keystroke_shield.h"

namespace vaulder_gui {

// A plain text edit whose keys, while it has the focus, pass through a KeystrokeShield: no
// other event filter of the process sees them, and other X clients get none. GUI thread only.
class CNoKeyLogEdit : public QPlainTextEdit, public ShieldedKeyReceiver {
 public:
  explicit CNoKeyLogEdit(QWidget* parent = nullptr);
  ~CNoKeyLogEdit() override;

  void ReceiveShieldedKey(QKeyEvent* event) override;
  bool IsShielded() const { return shield_.IsActive(); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  KeystrokeShield shield_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SECURE_EDIT_NO_KEY_LOG_EDIT_H
