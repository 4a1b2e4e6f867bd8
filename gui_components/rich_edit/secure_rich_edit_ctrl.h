// CSecureRichEditCtrl: the rich-text control of the chat, message, notes and warning windows.
#ifndef GUI_COMPONENTS_RICH_EDIT_SECURE_RICH_EDIT_CTRL_H
#define GUI_COMPONENTS_RICH_EDIT_SECURE_RICH_EDIT_CTRL_H

#include <QLine>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <string>
#include <vector>

#include "gui_components/rich_edit/rich_text_words.h"
#include "gui_components/secure_edit/keystroke_shield.h"

class SpellChecker;

namespace vaulder_gui {

// A QTextEdit that
// - takes its keys through a KeystrokeShield while it has the focus, as CNoKeyLogEdit does;
// - holds at most TextLimit() characters (1,048,576 unless the owner sets another limit): an
//   edit that would pass it keeps only what fits;
// - shows the links in its text (FindLinks) and, read-only, opens a left-clicked link on the
//   desktop when it is an http, https or mailto link; an editable control ignores clicks on
//   links and opens nothing;
// - with spell checking on, underlines the words the checker rejects with a red zigzag one
//   second after the last change, and offers up to ten suggestions on the context menu,
//   whose other items are Cut, Copy and Paste (plain text only);
// - loads and saves its content as RTF.
// GUI thread only.
class CSecureRichEditCtrl : public QTextEdit, public ShieldedKeyReceiver {
 public:
  static constexpr int kDefaultTextLimit = 0x100000;
  static constexpr int kSpellCheckDelayMs = 1000;
  static constexpr int kMaxSuggestions = 10;
  static constexpr uint32_t kFirstSuggestionCommand = 0xEF27;

  explicit CSecureRichEditCtrl(QWidget* parent = nullptr);
  ~CSecureRichEditCtrl() override;

  void SetTextLimit(int characters);
  int TextLimit() const { return limit_; }

  // The whole content as RTF.
  std::string GetRtfText() const;
  // Replaces the content with the RTF text; text that is not RTF is shown as plain text.
  void StreamInRtf(const std::string& rtf);

  // `checker` is not owned and must outlive the control or the next call; switching off
  // stops a pending check and removes every underline.
  void EnableSpellCheck(bool on, SpellChecker* checker);
  bool IsSpellCheckOn() const { return spell_check_; }
  bool IsSpellCheckPending() const { return spell_timer_.isActive(); }
  // Checks the whole text now (what the timer runs).
  void CheckSpelling();
  const std::vector<TextRange>& MisspelledRanges() const { return misspelled_; }
  // The links found in the text (FindLinks over the whole text), in text order.
  const std::vector<TextRange>& Links() const { return links_; }
  // The zigzag strokes the next paint draws, in viewport coordinates: none for a word that
  // wraps over two lines or lies outside the visible area.
  std::vector<QLine> UnderlineStrokes() const;

  // The context menu of the point (viewport coordinates), as the user would pick from it;
  // contextMenuEvent calls it with the clicked point.
  void RunContextMenu(const QPoint& viewport_point);

  // The link at a viewport point, empty when there is none.
  QString LinkAt(const QPoint& viewport_point) const;
  bool IsShielded() const { return shield_.IsActive(); }

  void ReceiveShieldedKey(QKeyEvent* event) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void OnTextChanged();
  void ClearMarks();
  // Finds the links of the document anew, watching it for changes.
  void WatchLinks();
  // Finds the links again in the paragraphs an edit touched only (a link never crosses a
  // paragraph), so an edit costs the same in a long text as in a short one.
  void OnContentsChange(int position, int removed, int added);
  void ShowLinks();
  // How many characters an edit that replaces the selection may insert.
  int Room() const;
  void InsertPlainTextWithinLimit(const QString& text);

  KeystrokeShield shield_;
  int limit_ = kDefaultTextLimit;
  std::vector<TextRange> links_;
  // The document links_ belongs to and its character count then.
  QPointer<QTextDocument> links_document_;
  QMetaObject::Connection links_connection_;
  int links_count_ = 0;
  bool links_moved_ = false;
  bool spell_check_ = false;
  SpellChecker* checker_ = nullptr;
  QTimer spell_timer_;
  std::vector<TextRange> misspelled_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_RICH_EDIT_SECURE_RICH_EDIT_CTRL_H
