/*
 * Turns key presses into UTF-8 bytes in phrase_, then has Redraw rebuild the line edit's own text
 * from a character count, so the base class is given asterisks and not the phrase. keyPressEvent
 * is where typed bytes enter and leave. The mouse, menu and input method handlers accept their
 * events without passing them to QLineEdit, which would otherwise select or insert text by itself.
 */
#include "archive_extractor/masked_edit.h"

#include <QApplication>
#include <QKeyEvent>

#include "archive_format/archive_bytes.h"

namespace vaulder::extractor {

MaskedEdit::MaskedEdit(QWidget* parent) : QLineEdit(parent) {
  setContextMenuPolicy(Qt::NoContextMenu);
  setDragEnabled(false);
  setAcceptDrops(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

void MaskedEdit::ClearPhrase() {
  phrase_.Clear();
  caret_ = 0;
  Redraw();
}

void MaskedEdit::Redraw() {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < phrase_.Length(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: the bytes 70 c3 a4 give
    // two asterisks.
    if ((phrase_.At(i) & 0xc0) != 0x80) ++characters;
  }
  setText(QString(static_cast<int>(characters), QLatin1Char('*')));
  setCursorPosition(text().size());
}

void MaskedEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Backspace:
      // The whole UTF-8 character before the caret.
      while (caret_ > 0) {
        // Removes from the back up to and including a lead byte. With 70 c3 a4 and caret_ 3, a4
        // goes first, then c3 ends the loop, leaving caret_ at 1.
        --caret_;
        const uint8_t byte = phrase_.At(caret_);
        phrase_.Remove(caret_);
        if ((byte & 0xc0) != 0x80) break;
      }
      Redraw();
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Delete:
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // The dialog's default button, Cancel and focus moves.
      event->ignore();
      return;
    default:
      break;
  }
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Copy) ||
      event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
      event->matches(QKeySequence::Redo) || event->matches(QKeySequence::SelectAll)) {
    return;
  }
  const QString typed = event->text();
  QByteArray utf8 = typed.toUtf8();
  bool changed = false;
  for (const char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    // The cast to unsigned matters here: as a signed char, the bytes of a character beyond ASCII
    // would be negative and dropped as control characters.
    if (byte < 32 || byte == 0x7f) continue;
    // Keeps the character count within the int that Redraw casts it to.
    if (phrase_.Length() >= static_cast<std::size_t>(INT32_MAX)) {
      QApplication::beep();
      break;
    }
    phrase_.Insert(caret_++, byte);
    changed = true;
  }
  // The loop ends with break rather than return, so this copy is wiped even when the phrase is
  // full.
  archive::wipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
  if (changed) Redraw();
}

void MaskedEdit::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void MaskedEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void MaskedEdit::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void MaskedEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void MaskedEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

void MaskedEdit::focusInEvent(QFocusEvent* event) {
  // A line edit selects its text when it gains the focus; there is no selection here.
  QLineEdit::focusInEvent(event);
  deselect();
  setCursorPosition(text().size());
}

bool MaskedEdit::event(QEvent* event) {
  // Shortcuts such as Ctrl+V would otherwise reach the line edit's own handling first.
  if (event->type() == QEvent::ShortcutOverride) {
    // An accepted override makes Qt deliver the keys as an ordinary key press, which keyPressEvent
    // then filters.
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

}  // namespace vaulder::extractor
