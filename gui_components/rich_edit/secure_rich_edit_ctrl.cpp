/*
 * A text edit with a length limit, marked links, delayed spell checking and its own context menu.
 * Typed, pasted and dropped text is held to the limit by Room, and StreamInRtf cuts what it loads.
 * Each edit reaches OnContentsChange first, which keeps links_ in step with the text, then
 * OnTextChanged, which redraws the links and restarts the spelling timer. CheckSpelling fills
 * misspelled_, and paintEvent draws its underlines. The links also serve mouse clicks and the
 * menu. The key shield is active only while the control has the focus.
 */
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include "engine/base/log.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/menus/menu_commands.h"
#include "gui_components/menus/menu_tracking.h"
#include "gui_components/menus/zr_menu.h"
#include "gui_components/rich_edit/rich_text_conversion.h"
#include "gui_components/utilities/url_opening.h"
#include "security_tools/rtf/rtf_reader.h"
#include "security_tools/rtf/rtf_writer.h"
#include "security_tools/spell/spell_checker.h"

namespace vaulder_gui {
namespace {

// Shows the wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // Qt stacks override cursors, so each set needs exactly one restore; a copy would restore twice.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// characterCount includes the final paragraph mark: an empty document counts 1 and has length 0.
int Length(const QTextDocument& document) { return document.characterCount() - 1; }

// The links of the paragraphs `first` to `last`, at document positions. A paragraph's text reads
// as toPlainText gives it, so the links are those FindLinks finds in the whole text.
void AppendLinksOf(const QTextBlock& first, const QTextBlock& last, std::vector<TextRange>& links) {
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    QString text = block.text();
    // Characters are swapped one for one and never removed, so an offset in `text` plus the
    // block's position is a document position.
    for (QChar& c : text) {
      if (c == QChar::Nbsp) c = QLatin1Char(' ');
      if (c == QChar::LineSeparator || c.unicode() == 0xfdd0 || c.unicode() == 0xfdd1) {
        c = QLatin1Char('\n');
      }
    }
    for (TextRange link : FindLinks(text)) {
      link.start += block.position();
      link.end += block.position();
      links.push_back(link);
    }
    // `last` itself is searched too, so the test comes after the work.
    if (block == last) break;
  }
}

}  // namespace

CSecureRichEditCtrl::CSecureRichEditCtrl(QWidget* parent) : QTextEdit(parent), shield_(this, this) {
  // Pasted and dropped text arrives as plain text only (see insertFromMimeData).
  setAcceptRichText(false);
  // Single shot, and restarted by OnTextChanged on each change: the check runs once, after a pause
  // in the typing.
  spell_timer_.setSingleShot(true);
  spell_timer_.setInterval(kSpellCheckDelayMs);
  connect(&spell_timer_, &QTimer::timeout, this, &CSecureRichEditCtrl::CheckSpelling);
  connect(this, &QTextEdit::textChanged, this, &CSecureRichEditCtrl::OnTextChanged);
  WatchLinks();
}

// The control may be destroyed while it has the focus. Once the base destructors run,
// focusOutEvent of this class can no longer be reached, so the shield is ended here.
CSecureRichEditCtrl::~CSecureRichEditCtrl() { shield_.Deactivate(); }

// A negative limit becomes 0. Text already present is not cut; Room may then be negative until
// enough is deleted.
void CSecureRichEditCtrl::SetTextLimit(int characters) { limit_ = std::max(characters, 0); }

std::string CSecureRichEditCtrl::GetRtfText() const {
  return vaulder::WriteRtf(DocumentContent(*document()));
}

void CSecureRichEditCtrl::StreamInRtf(const std::string& rtf) {
  const auto content = vaulder::ReadRtf(rtf);
  if (content) {
    SetDocumentContent(*document(), *content);
  } else {
    // Whatever ReadRtf does not accept is shown as plain text, character for character.
    setPlainText(QString::fromStdString(rtf));
  }
  // The limit applies to the loaded text, not to the RTF source: with a limit of 10, a text of 14
  // loses positions 10 to 14.
  if (Length(*document()) > limit_) {
    QTextCursor tail(document());
    tail.setPosition(limit_);
    tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    tail.removeSelectedText();
  }
  // Otherwise an undo could bring back the cut tail or the earlier content.
  document()->clearUndoRedoStacks();
  moveCursor(QTextCursor::Start);
}

int CSecureRichEditCtrl::Room() const {
  const QTextCursor cursor = textCursor();
  // Selected text counts as free because an insertion replaces it: limit 100, length 98 and 5
  // selected leave 100 - (98 - 5) = 7.
  return limit_ - (Length(*document()) - (cursor.selectionEnd() - cursor.selectionStart()));
}

void CSecureRichEditCtrl::InsertPlainTextWithinLimit(const QString& text) {
  const int room = Room();
  // QString::left returns the whole string for a negative count, so a text already over its limit
  // must stop here.
  if (room <= 0) return;
  insertPlainText(text.left(room));
}

void CSecureRichEditCtrl::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Backspace, arrows and shortcuts carry no printable text, so they get through even when the
  // control is full.
  const bool inserts =
      !isReadOnly() && !text.isEmpty() && (text[0].isPrint() || text[0] == '\r' || text[0] == '\t');
  if (inserts && static_cast<int>(text.size()) > Room()) {
    // Accepted although nothing is inserted, so that the key does not travel on to the parent
    // widget.
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

// QTextEdit calls this for paste and for drop, so both obey the limit and lose their formatting.
void CSecureRichEditCtrl::insertFromMimeData(const QMimeData* source) {
  if (source != nullptr && source->hasText()) InsertPlainTextWithinLimit(source->text());
}

void CSecureRichEditCtrl::OnTextChanged() {
  // setDocument gives the control another document, whose changes the links follow from now.
  if (document() != links_document_) WatchLinks();
  if (links_moved_) ShowLinks();
  // Links come before this test, so they are kept up with spell checking off as well.
  if (!spell_check_) return;
  spell_timer_.stop();
  // The marks hold positions in the text before the edit; left in place, they would underline the
  // wrong characters until the next check.
  if (!misspelled_.empty()) ClearMarks();
  spell_timer_.start();
}

void CSecureRichEditCtrl::WatchLinks() {
  disconnect(links_connection_);
  links_document_ = document();
  links_connection_ = connect(links_document_, &QTextDocument::contentsChange, this,
                              &CSecureRichEditCtrl::OnContentsChange);
  // The base for the next shift: OnContentsChange compares the new count with it, so it must be
  // taken from the same document as the connection.
  links_count_ = links_document_->characterCount();
  links_.clear();
  AppendLinksOf(links_document_->firstBlock(), links_document_->lastBlock(), links_);
  ShowLinks();
}

void CSecureRichEditCtrl::OnContentsChange(int position, int removed, int added) {
  static_cast<void>(removed);
  QTextDocument* watched = links_document_;
  if (watched == nullptr) return;
  // Qt may count the final paragraph mark in what it reports: the shift of what follows is
  // taken from the character counts, and the touched range is clamped to the text.
  const int count = watched->characterCount();
  const int shift = count - links_count_;
  links_count_ = count;
  const int from = std::clamp(position, 0, count - 1);
  const int to = std::clamp(position + added, from, count - 1);
  const QTextBlock first = watched->findBlock(from);
  const QTextBlock last = watched->findBlock(to);
  const int start = first.position();
  // The mark ending the last touched paragraph, now and before the edit.
  const int end = last.position() + last.length() - 1;
  // The links in links_ still have their positions from before the edit, so they are compared with
  // the old end.
  const int old_end = end - shift;
  std::vector<TextRange> links;
  links.reserve(links_.size());
  bool changed = false;
  auto it = links_.begin();
  // links_ is sorted by start, and these loops rely on it: links before the touched paragraphs are
  // kept, those inside are dropped and looked up again, those after are shifted. Appending in this
  // order keeps the list sorted.
  for (; it != links_.end() && it->start < start; ++it) links.push_back(*it);
  // A dropped link counts as a change even if the search finds the same one again, since its text
  // may have grown or shrunk.
  for (; it != links_.end() && it->start <= old_end; ++it) changed = true;
  const size_t found = links.size();
  AppendLinksOf(first, last, links);
  changed = changed || links.size() != found;
  for (; it != links_.end(); ++it) links.push_back({it->start + shift, it->end + shift});
  links_ = std::move(links);
  // The shown links' cursors move with the text; they are made anew, once the layout has
  // taken the edit (textChanged), only when a link came or went.
  links_moved_ = links_moved_ || changed;
}

void CSecureRichEditCtrl::ShowLinks() {
  links_moved_ = false;
  // Extra selections lie over the text without changing the document, so the link colour and
  // underline reach neither GetRtfText nor the undo stack.
  QList<ExtraSelection> selections;
  for (const TextRange& link : links_) {
    ExtraSelection selection;
    selection.cursor = QTextCursor(document());
    selection.cursor.setPosition(link.start);
    selection.cursor.setPosition(link.end, QTextCursor::KeepAnchor);
    selection.format.setForeground(palette().color(QPalette::Link));
    selection.format.setFontUnderline(true);
    selections.append(selection);
  }
  setExtraSelections(selections);
}

// Only the pointer is kept, so `checker` must stay alive while checking is on. Switching on marks
// nothing by itself: marks come with the next CheckSpelling, which a text change schedules.
void CSecureRichEditCtrl::EnableSpellCheck(bool on, SpellChecker* checker) {
  spell_check_ = on;
  checker_ = checker;
  if (!on) {
    spell_timer_.stop();
    ClearMarks();
  }
}

void CSecureRichEditCtrl::ClearMarks() {
  misspelled_.clear();
  viewport()->update();
}

void CSecureRichEditCtrl::CheckSpelling() {
  if (!spell_check_ || checker_ == nullptr) return;
  {
    // The inner block gives the cursor back as soon as the search is done.
    WaitCursor wait;
    misspelled_ = FindMisspelledWords(toPlainText(), *checker_);
  }
  // When called directly, this drops a check still waiting, which would only repeat the work.
  spell_timer_.stop();
  viewport()->update();
}

std::vector<QLine> CSecureRichEditCtrl::UnderlineStrokes() const {
  std::vector<QLine> strokes;
  if (!spell_check_) return strokes;
  const QRect client = viewport()->rect();
  for (const TextRange& range : misspelled_) {
    QTextCursor at(document());
    // Clamped because a stored range may reach past the end of a document that has become shorter.
    at.setPosition(std::min(range.start, Length(*document())));
    const QRect first = cursorRect(at);
    at.setPosition(std::min(range.end, Length(*document())));
    const QRect last = cursorRect(at);
    if (first.top() != last.top()) continue;  // the word wraps
    const int y = first.bottom() - 2;
    // Each step draws one V, 4 pixels wide and 2 deep. From 10 to 20 there are two, at 10 and 14;
    // the last 2 pixels stay bare. A V that does not lie wholly inside the viewport is left out.
    for (int x = first.left(); x <= last.left() - 4; x += 4) {
      if (x > client.left() && y > client.top() && x + 4 < client.right() &&
          y + 2 < client.bottom()) {
        strokes.emplace_back(x, y, x + 2, y + 2);
        strokes.emplace_back(x + 2, y + 2, x + 4, y);
      }
    }
  }
  return strokes;
}

void CSecureRichEditCtrl::paintEvent(QPaintEvent* event) {
  // The text is painted first so that the underlines lie on top. The strokes are worked out anew
  // at each paint, since cursorRect changes with scrolling and layout.
  QTextEdit::paintEvent(event);
  const std::vector<QLine> strokes = UnderlineStrokes();
  if (strokes.empty()) return;
  QPainter painter(viewport());
  painter.setPen(QPen(QColor(255, 0, 0), 1));
  for (const QLine& stroke : strokes) painter.drawLine(stroke);
}

QString CSecureRichEditCtrl::LinkAt(const QPoint& viewport_point) const {
  // hitTest works in document coordinates, so the scroll offsets are added to the viewport point.
  // With ExactHit, a point beside the text gives -1 instead of the nearest character.
  const QPoint in_document =
      viewport_point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const int position = document()->documentLayout()->hitTest(in_document, Qt::ExactHit);
  if (position < 0) return {};
  for (const TextRange& link : links_) {
    if (position >= link.start && position < link.end) {
      return toPlainText().mid(link.start, link.end - link.start);
    }
  }
  return {};
}

void CSecureRichEditCtrl::mousePressEvent(QMouseEvent* event) {
  const QString link =
      event->button() == Qt::LeftButton ? LinkAt(event->position().toPoint()) : QString();
  if (!link.isEmpty()) {
    if (!isReadOnly()) {
      // An editable control's own links are still being written: a click opens nothing.
      event->accept();
      return;
    }
    const QString target = OpenableLinkTarget(link);
    // A link that may not be opened is simply passed over. In a read-only control the click then
    // goes on to QTextEdit in either case, so selecting text still works.
    if (!target.isEmpty()) {
      WaitCursor wait;
      if (!InstalledUrlOpener().Open(target.toStdString())) {
        vaulder::WriteLogLine("CSecureRichEditCtrl::OnLink: the link could not be opened");
      }
    }
  }
  QTextEdit::mousePressEvent(event);
}

void CSecureRichEditCtrl::contextMenuEvent(QContextMenuEvent* event) {
  // A request from the keyboard puts the menu, and the point whose word is checked, at the
  // viewport's top left corner.
  RunContextMenu(event->reason() == QContextMenuEvent::Keyboard ? QPoint(0, 0) : event->pos());
  event->accept();
}

void CSecureRichEditCtrl::RunContextMenu(const QPoint& viewport_point) {
  // These states are taken once, before the menu opens; they grey its items and are tested again
  // when a command comes back.
  const bool selection = textCursor().hasSelection();
  const QMimeData* clipboard = QApplication::clipboard()->mimeData();
  const bool can_cut = !isReadOnly() && selection;
  const bool can_paste = !isReadOnly() && clipboard != nullptr && clipboard->hasText();

  TextRange word;
  std::vector<QString> suggestions;
  bool misspelled = false;
  if (spell_check_ && checker_ != nullptr) {
    WaitCursor wait;
    const QString text = toPlainText();
    word = WordAt(text, cursorForPosition(viewport_point).position());
    const QString word_text = text.mid(word.start, word.end - word.start);
    const QByteArray utf8 = word_text.toUtf8();
    // links_ follows every edit, so it fits the text just read and no new search is needed.
    if (!word.empty() && !IsInLinkOrAddress(text, links_, word) &&
        !checker_->IsWord(std::string_view(utf8.constData(), utf8.size()))) {
      misspelled = true;
      std::vector<std::string> found;
      checker_->GetSuggestions(std::string_view(utf8.constData(), utf8.size()), &found,
                               kMaxSuggestions);
      for (const std::string& s : found) {
        suggestions.push_back(MatchSuggestionCase(word_text, QString::fromStdString(s)));
      }
    }
  }

  ZRMenu menu;
  if (!menu.CreatePopupMenu()) return;
  if (misspelled) {
    if (suggestions.empty()) {
      // The placeholder shares the first suggestion's number, but with no suggestions the command
      // range tested below is empty, so it can replace nothing.
      menu.AppendItem(QStringLiteral("(no suggestions)"), kMenuGrayed, kFirstSuggestionCommand);
    }
    for (size_t i = 0; i < suggestions.size(); ++i) {
      // The command number carries the index: the third suggestion is kFirstSuggestionCommand + 2,
      // and the replacement subtracts the base again.
      menu.AppendItem(suggestions[i], 0, kFirstSuggestionCommand + static_cast<uint32_t>(i));
    }
    menu.AppendItem(QString(), kMenuSeparator, 0);
  }
  const auto state = [](bool enabled) { return enabled ? 0u : uint32_t{kMenuGrayed}; };
  menu.AppendItem(QStringLiteral("Cut"), state(can_cut), kCommandEditCut);
  menu.AppendItem(QStringLiteral("Copy"), state(selection), kCommandEditCopy);
  menu.AppendItem(QStringLiteral("Paste"), state(can_paste), kCommandEditPaste);
  menu.LoadToolbarImages(kBitmapEditToolbar);

  const uint32_t command =
      InstalledMenuTracker().Track(menu, viewport()->mapToGlobal(viewport_point));
  // The state is tested along with the command, so a greyed item does nothing even if the tracker
  // returns it.
  if (command == kCommandEditCut && can_cut) {
    cut();
  } else if (command == kCommandEditCopy && selection) {
    copy();
  } else if (command == kCommandEditPaste && can_paste) {
    InsertPlainTextWithinLimit(QApplication::clipboard()->text());
  } else if (misspelled && command >= kFirstSuggestionCommand &&
             command < kFirstSuggestionCommand + suggestions.size()) {
    // The saved selection is a cursor of its own, so it follows the replacement.
    const QTextCursor saved = textCursor();
    // A separate cursor selects the word, so the replacement does not depend on what the user has
    // selected.
    QTextCursor replace(document());
    replace.setPosition(word.start);
    replace.setPosition(word.end, QTextCursor::KeepAnchor);
    replace.insertText(suggestions[command - kFirstSuggestionCommand]);
    setTextCursor(saved);
  }
}

// Goes through this class's own keyPressEvent, so keys from the shield meet the same length limit
// as others. Any event that is not a press is handled as a release.
void CSecureRichEditCtrl::ReceiveShieldedKey(QKeyEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(event);
  } else {
    keyReleaseEvent(event);
  }
}

void CSecureRichEditCtrl::focusInEvent(QFocusEvent* event) {
  // Activate here and Deactivate in focusOutEvent form a pair; both must stay if either handler is
  // changed.
  shield_.Activate();
  QTextEdit::focusInEvent(event);
}

void CSecureRichEditCtrl::focusOutEvent(QFocusEvent* event) {
  shield_.Deactivate();
  QTextEdit::focusOutEvent(event);
}

}  // namespace vaulder_gui
