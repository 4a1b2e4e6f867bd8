// CSecureEditEx: the password edit of every dialog that asks for a passphrase or another
// secret.
#ifndef GUI_COMPONENTS_SECURE_EDIT_SECURE_EDIT_EX_H
#define GUI_COMPONENTS_SECURE_EDIT_SECURE_EDIT_EX_H

#include <QWidget>
#include <functional>

#include "engine/secure/obfuscated_string.h"
#include "gui_components/secure_edit/keystroke_shield.h"
#include "gui_components/secure_edit/masked_edit_state.h"

namespace vaulder_gui {

// A widget of its own rather than a QLineEdit, which would keep the text in a QString and in
// its undo history. Keys go straight into the masked store (UTF-8); the window paints one
// asterisk per character, or, unmasked, the characters themselves from a wiped temporary.
// There is no selection, copy, cut, drag, undo or input method; Shift+Home and Shift+End
// empty the field; Ctrl+V and Shift+Insert paste the clipboard's text at the caret.
// Accessibility and input-method queries see asterisks only. While it has the focus its keys
// pass through a KeystrokeShield. GUI thread only.
class CSecureEditEx : public QWidget, public ShieldedKeyReceiver {
 public:
  explicit CSecureEditEx(QWidget* parent = nullptr);
  ~CSecureEditEx() override;

  void GetSecureText(ObfuscatedString& out) const;
  void SetSecureText(const ObfuscatedString& text);
  void ClearText();
  // Runs `handler` after every change of the text, typed or set (the edit's change
  // notification); an empty handler stops the calls.
  void SetChangeHandler(std::function<void()> handler) { on_change_ = std::move(handler); }
  // True shows the characters; false asterisks again. The secret stays as it is.
  void SetUnmasked(bool show_in_clear);
  bool IsMasked() const { return masked_; }
  // For a secret a person reads out to another (a temporary password): shown in clear, in full
  // strength, in a font that tells "l" from "1" and "O" from "0", and out of reach of keys and
  // the mouse (nothing edits it).
  void ShowForReadingOut();

  // What the window shows: asterisks while masked.
  QString DisplayText() const;
  int Caret() const { return state_.Caret(); }

  QSize sizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void ReceiveShieldedKey(QKeyEvent* event) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The character index nearest to x in the widget.
  int CharacterAt(int x) const;
  int TextLeft() const;
  void Paste();

  MaskedEditState state_;
  std::function<void()> on_change_;
  bool masked_ = true;
  KeystrokeShield shield_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SECURE_EDIT_SECURE_EDIT_EX_H
