#include "gui_components/secure_edit/no_key_log_edit.h"

#include <QKeyEvent>

namespace vaulder_gui {

CNoKeyLogEdit::CNoKeyLogEdit(QWidget* parent) : QPlainTextEdit(parent), shield_(this, this) {}

CNoKeyLogEdit::~CNoKeyLogEdit() { shield_.Deactivate(); }

void CNoKeyLogEdit::ReceiveShieldedKey(QKeyEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(event);
  } else {
    keyReleaseEvent(event);
  }
}

void CNoKeyLogEdit::focusInEvent(QFocusEvent* event) {
  shield_.Activate();
  QPlainTextEdit::focusInEvent(event);
}

void CNoKeyLogEdit::focusOutEvent(QFocusEvent* event) {
  shield_.Deactivate();
  QPlainTextEdit::focusOutEvent(event);
}

}  // namespace vaulder_gui
