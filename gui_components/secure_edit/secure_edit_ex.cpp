/*
 * Shows and edits a secret that is held in a MaskedEditState, without the text storage of a
 * standard line edit. Focus-in activates the shield, which hands keys to ReceiveShieldedKey;
 * keyPressEvent then changes the state, asks for a repaint and reports a change of length to the
 * handler. Painting, mouse hits and the accessible value are based on DisplayText, which gives
 * asterisks or clear text depending on the masked flag. A change made by SetSecureText is reported
 * without comparing the old and new text.
 */
#include "gui_components/secure_edit/secure_edit_ex.h"

#include <string.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include "engine/secure/clear_string.h"

namespace vaulder_gui {

namespace {

constexpr int kMargin = 4;

// What assistive technology reads of the edit: asterisks, never the characters.
class SecureEditAccessible final : public QAccessibleWidget {
 public:
  explicit SecureEditAccessible(CSecureEditEx* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText), edit_(edit) {}
  QString text(QAccessible::Text t) const override {
    // Only the length of the shown text is used, so the value stays asterisks even while the edit
    // is unmasked.
    if (t == QAccessible::Value) return QString(edit_->DisplayText().size(), QLatin1Char('*'));
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.passwordEdit = true;
    return s;
  }

 private:
  CSecureEditEx* edit_;
};

struct InkRows {
  int top = 0, bottom = 0;  // relative to the baseline
};

// The rows an asterisk's ink covers in `font`, found by drawing one: the font's own glyph
// bounds are not reliable for where the ink of a small glyph is.
InkRows AsteriskInk(const QFont& font) {
  const QFontMetrics metrics(font);
  // The image has 4 spare pixels on each side, so ink that reaches a little beyond the font's
  // metrics is still caught.
  QImage image(metrics.horizontalAdvance(QLatin1Char('*')) + 8, metrics.height() + 8,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const int baseline = 4 + metrics.ascent();
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(4, baseline, QStringLiteral("*"));
  painter.end();
  // If no pixel gets any ink, both rows stay at half the ascent above the baseline. Rows above the
  // baseline are negative.
  InkRows ink{-metrics.ascent() / 2, -metrics.ascent() / 2};
  bool found = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      // Rows are scanned downwards, so the first inked row fixes the top and each later one moves
      // the bottom. One inked pixel settles a row.
      if (!found) ink.top = y - baseline;
      ink.bottom = y - baseline;
      found = true;
      break;
    }
  }
  return ink;
}

QPushButton* DefaultButton(QDialog* dialog) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    // A disabled default button is passed over, so Enter then does nothing.
    if (button->isDefault() && button->isEnabled()) return button;
  }
  return nullptr;
}

QAccessibleInterface* SecureEditAccessibleFactory(const QString&, QObject* object) {
  if (auto* edit = dynamic_cast<CSecureEditEx*>(object)) return new SecureEditAccessible(edit);
  // A null result tells Qt that this factory does not serve the object, and Qt goes on to look
  // elsewhere.
  return nullptr;
}

}  // namespace

CSecureEditEx::CSecureEditEx(QWidget* parent) : QWidget(parent), shield_(this, this) {
  // A function-local static is initialised once, so the factory is installed with the first edit
  // and not again for later ones.
  static const bool factory_installed = [] {
    QAccessible::installFactory(&SecureEditAccessibleFactory);
    return true;
  }();
  static_cast<void>(factory_installed);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setAcceptDrops(false);
  setCursor(Qt::IBeamCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The shield was given this widget as its receiver, so it is let go before any part of the widget
// is destroyed.
CSecureEditEx::~CSecureEditEx() { shield_.Deactivate(); }

void CSecureEditEx::GetSecureText(ObfuscatedString& out) const { out = state_.Text(); }

void CSecureEditEx::SetSecureText(const ObfuscatedString& text) {
  // The caret ends up behind the last character of the new text. ClearText comes through here too
  // and so also notifies.
  state_.SetText(text);
  update();
  if (on_change_) on_change_();
}

void CSecureEditEx::ClearText() { SetSecureText(ObfuscatedString()); }

void CSecureEditEx::SetUnmasked(bool show_in_clear) {
  masked_ = !show_in_clear;
  update();
}

void CSecureEditEx::ShowForReadingOut() {
  SetUnmasked(true);
  // Without a focus policy neither Tab nor a click gives the edit the focus, so no key handling
  // starts from there.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont clear = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  clear.setBold(true);
  // The size is derived from the system font and not from the widget's current one, so a second
  // call does not enlarge it further: 10 points give 12.5 each time.
  clear.setPointSizeF(clear.pointSizeF() * 1.25);
  setFont(clear);
}

QString CSecureEditEx::DisplayText() const {
  if (masked_) return QString(state_.CharacterCount(), QLatin1Char('*'));
  // The clear text passes through a ClearString, but the returned QString is an ordinary copy. A
  // caller that must not keep it has to overwrite it, as paintEvent does.
  ClearString clear;
  state_.Text().GetClearString(clear);
  return QString::fromUtf8(clear.text);
}

QSize CSecureEditEx::sizeHint() const {
  // The preferred width has room for 20 asterisks: at 8 pixels each that is 160 + 2 * 4 = 168.
  return {fontMetrics().horizontalAdvance(QLatin1Char('*')) * 20 + 2 * kMargin,
          fontMetrics().height() + 2 * kMargin};
}

QVariant CSecureEditEx::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return false;
  if (query == Qt::ImHints) return static_cast<int>(Qt::ImhHiddenText | Qt::ImhSensitiveData);
  // An invalid value answers queries such as the surrounding text or the selection, so an input
  // method learns nothing of the content.
  return {};
}

int CSecureEditEx::TextLeft() const { return kMargin; }

int CSecureEditEx::CharacterAt(int x) const {
  const QString shown = DisplayText();
  int best = 0;
  for (int i = 1; i <= shown.size(); ++i) {
    const int edge = TextLeft() + fontMetrics().horizontalAdvance(shown.left(i));
    const int previous = TextLeft() + fontMetrics().horizontalAdvance(shown.left(i - 1));
    // A click counts for the nearer edge of a character. With characters 8 pixels wide and the
    // text starting at 4, the second one's middle is 16, so x = 15 gives caret 1 and x = 16 gives
    // 2.
    if (x >= (previous + edge) / 2) best = i;
  }
  return best;
}

void CSecureEditEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  frame.features = QStyleOptionFrame::None;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
  QString shown = DisplayText();
  const QFontMetrics metrics = fontMetrics();
  // This centres ascent plus descent in the field: height 30, ascent 12 and descent 4 give 19, so
  // the line covers 7 to 23.
  const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  // An asterisk is drawn high in its line, near the top of the capitals; the masked row is
  // moved down so that the asterisks' ink is centred on the field's middle line, where a
  // standard password field shows its dots.
  int text_baseline = baseline;
  if (masked_ && !shown.isEmpty()) {
    const InkRows ink = AsteriskInk(font());
    // With ink rows -10 to -6 and height 30 the baseline becomes 15 + 7 = 22, which puts the ink
    // on rows 12 to 16.
    text_baseline = height() / 2 - (ink.top + ink.bottom + 1) / 2;
  }
  painter.setPen(palette().color(isEnabled() ? QPalette::Text : QPalette::PlaceholderText));
  painter.drawText(TextLeft(), text_baseline, shown);
  if (hasFocus()) {
    const int x = TextLeft() + metrics.horizontalAdvance(shown.left(state_.Caret()));
    // The caret line uses the unshifted baseline, so it keeps its place and height whether the
    // text is masked or not.
    painter.drawLine(x, baseline - metrics.ascent(), x, baseline + metrics.descent());
  }
  // The clear characters of an unmasked edit do not outlive the paint.
  shown.fill(QChar(0));
}

void CSecureEditEx::Paste() {
  const QByteArray utf8 = QGuiApplication::clipboard()->text().toUtf8();
  state_.Insert(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void CSecureEditEx::ReceiveShieldedKey(QKeyEvent* event) {
  // Releases end here, since editing reacts to presses only.
  if (event->type() == QEvent::KeyPress) keyPressEvent(event);
}

void CSecureEditEx::keyPressEvent(QKeyEvent* event) {
  // Dropping the keypad flag lets keys from the number pad compare like those of the main block.
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  // Every key that changes the text changes its length.
  const int32_t count_before = state_.CharacterCount();
  switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
      if (shift) {
        // A selection would have to be drawn over asterisks; the whole field goes instead.
        state_.Clear();
      } else {
        state_.SetCaret(event->key() == Qt::Key_Home ? 0 : state_.CharacterCount());
      }
      break;
    case Qt::Key_Left:
      // SetCaret clamps, so Left at the start and Right at the end need no check here.
      state_.SetCaret(state_.Caret() - 1);
      break;
    case Qt::Key_Right:
      state_.SetCaret(state_.Caret() + 1);
      break;
    case Qt::Key_Backspace:
      state_.Backspace();
      break;
    case Qt::Key_Delete:
      state_.Delete();
      break;
    case Qt::Key_Insert:
      if (shift) Paste();
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Shift+Tab can arrive as Backtab or as Tab with Shift; both move backwards, and only a
      // plain Tab moves forwards.
      focusNextPrevChild(event->key() == Qt::Key_Tab && !shift);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // The dialog's default and cancel buttons. The key is not sent on to the dialog: the
      // shield would hand it straight back.
      if (auto* dialog = qobject_cast<QDialog*>(window())) {
        if (event->key() == Qt::Key_Escape) {
          // After reject or click returns, this method still uses the event and the edit, so code
          // run by either must not delete the dialog on the spot.
          dialog->reject();
        } else if (QPushButton* button = DefaultButton(dialog)) {
          button->click();
        }
      }
      break;
    default:
      if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_V) {
        // The comparison above is exact, so Ctrl+Shift+V does not paste. It does not type either,
        // because the next branch refuses Ctrl, Alt and Meta.
        Paste();
      } else if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                 !event->text().isEmpty() && event->text().at(0).isPrint()) {
        QByteArray utf8 = event->text().toUtf8();
        state_.Insert(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
        memset(utf8.data(), 0, static_cast<size_t>(utf8.size()));
      }
      break;
  }
  // Keys that did nothing are accepted as well, which keeps them from travelling on to the parent
  // widget.
  event->accept();
  update();
  // Caret moves and Backspace at the start leave the count alone and so are not reported, nor is
  // Shift+End in an empty field.
  if (state_.CharacterCount() != count_before && on_change_) on_change_();
}

void CSecureEditEx::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  state_.SetCaret(CharacterAt(static_cast<int>(event->position().x())));
  update();
}

void CSecureEditEx::focusInEvent(QFocusEvent* event) {
  shield_.Activate();
  QWidget::focusInEvent(event);
  // The caret is drawn only with the focus, so gaining or losing it needs a repaint.
  update();
}

void CSecureEditEx::focusOutEvent(QFocusEvent* event) {
  shield_.Deactivate();
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace vaulder_gui
