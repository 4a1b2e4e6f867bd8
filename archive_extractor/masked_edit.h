// The password edit of the extractor: typed characters go into a MaskedString and the line
// shows one asterisk per character; the edit itself never holds the phrase. Cursor keys,
// Delete, selection, the clipboard and undo do nothing.
#ifndef ARCHIVE_EXTRACTOR_MASKED_EDIT_H
#define ARCHIVE_EXTRACTOR_MASKED_EDIT_H

#include <QLineEdit>

#include "archive_extractor/masked_string.h"

namespace vaulder::extractor {

class MaskedEdit : public QLineEdit {
 public:
  explicit MaskedEdit(QWidget* parent = nullptr);

  const MaskedString& Phrase() const { return phrase_; }
  void ClearPhrase();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // One asterisk per UTF-8 character, the cursor at the end.
  void Redraw();

  MaskedString phrase_;
  std::size_t caret_ = 0;  // bytes; always the end, as no key moves it
};

}  // namespace vaulder::extractor

#endif  // ARCHIVE_EXTRACTOR_MASKED_EDIT_H
