/*
 * Runs a plain text edit in multi-line or one-line mode and keeps a keystroke shield active from
 * focus-in to focus-out. Keys handed over by the shield go directly to the key handlers. In
 * one-line mode Enter is left unhandled there, and text that is set or pasted passes through
 * OneLine first.
 */
#include "gui_components/secure_edit/no_key_log_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>

namespace vaulder_gui {

CNoKeyLogEdit::CNoKeyLogEdit(QWidget* parent) : QPlainTextEdit(parent), shield_(this, this) {}

// The body runs before the members and the QPlainTextEdit base are destroyed, so the shield is let
// go while the widget is still whole.
CNoKeyLogEdit::~CNoKeyLogEdit() { shield_.Deactivate(); }

void CNoKeyLogEdit::ReceiveShieldedKey(QKeyEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(event);
  } else {
    keyReleaseEvent(event);
  }
}

void CNoKeyLogEdit::SetSingleLine(bool single) {
  single_line_ = single;
  setLineWrapMode(single ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(single ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(single ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setTabChangesFocus(single);
  if (single) {
    // Margin and frame each count twice, for top and bottom: line spacing 17, margin 4 and frame 1
    // give 17 + 8 + 2 = 27 pixels.
    const int margins = static_cast<int>(document()->documentMargin() * 2);
    setFixedHeight(fontMetrics().lineSpacing() + margins + 2 * frameWidth());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (toPlainText().contains(QLatin1Char('\n'))) setPlainText(OneLine(toPlainText()));
  } else {
    // setFixedHeight set both the minimum and the maximum, so both have to be lifted.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

void CNoKeyLogEdit::SetText(const QString& text) {
  setPlainText(single_line_ ? OneLine(text) : text);
}

QString CNoKeyLogEdit::OneLine(QString text) const {
  // The pair goes first so that it becomes one blank; replacing the two characters singly would
  // leave two.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
  text.replace(QChar::LineSeparator, QLatin1Char(' '));
  return text;
}

void CNoKeyLogEdit::keyPressEvent(QKeyEvent* event) {
  if (single_line_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CNoKeyLogEdit::insertFromMimeData(const QMimeData* source) {
  if (!single_line_ || source == nullptr || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  textCursor().insertText(OneLine(source->text()));
  ensureCursorVisible();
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
