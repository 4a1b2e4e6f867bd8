// CNoKeyLogEdit: the plain edit of the message compose window (multi-line, or the one-line
// subject field).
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

  // One line: no wrapping or scroll bars, one line high, Enter is left to the window (not
  // inserted), line breaks pasted or set become blanks, Tab moves the focus.
  void SetSingleLine(bool single);
  bool IsSingleLine() const { return single_line_; }
  // The text, with line breaks made blanks in single-line mode.
  void SetText(const QString& text);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  QString OneLine(QString text) const;

  KeystrokeShield shield_;
  bool single_line_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SECURE_EDIT_NO_KEY_LOG_EDIT_H
