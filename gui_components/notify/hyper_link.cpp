/*
 * A label that acts as a hyperlink: it keeps a target beside its text, draws itself in the link,
 * visited or hover colour, and hands the target to the installed URL opener on a left click. The
 * setters for colours, underline and the visited flag store their value, then UpdateLook turns the
 * state into font and palette. A click runs from mouseReleaseEvent through OpenUrl and
 * ShellCodeOf, whose integer result decides both the visited flag and whether ReportError shows a
 * box. PositionWindow fits the geometry to the text as long as auto-size is on.
 */
#include "gui_components/notify/hyper_link.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>

#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/url_opening.h"

namespace vaulder_gui {
namespace {

// RFC 3986 section 3.1: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
bool HasScheme(const QString& target) {
  static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  return kScheme.match(target).hasMatch();
}

}  // namespace

CHyperLink::CHyperLink(const QString& text, QWidget* parent, const QString& target)
    : QLabel(text, parent), target_(target) {
  // The order matters: an empty target takes the text first, then an empty label takes the target.
  // If both are empty, both stay empty.
  if (target_.isEmpty()) target_ = text;
  if (QLabel::text().isEmpty()) setText(target_);
  setTextFormat(Qt::PlainText);
  // The font is set before PositionWindow, which measures the text with font().
  UpdateLook();
  PositionWindow();
  SetDefaultCursor();
  setToolTip(target_);
}

int CHyperLink::OpenUrl(const QString& target, int) {
  QString url = target;
  if (!HasScheme(url) && url.contains(QLatin1Char('@'))) url.prepend(QStringLiteral("mailto:"));
  return ShellCodeOf(InstalledUrlOpener().Start(url.toStdString()));
}

int CHyperLink::ShellCodeOf(platform::UrlOpenResult result) {
  switch (result) {
    case platform::UrlOpenResult::kStarted:
      return kOpened;
    case platform::UrlOpenResult::kNoOpener:
      return kShellErrorNoAssociation;
    case platform::UrlOpenResult::kNotFound:
      return kShellErrorFileNotFound;
    case platform::UrlOpenResult::kRefused:
      return kShellErrorAccessDenied;
    // Leaves the switch for the return below it. With no default label, a compiler can warn when a
    // new enumerator is not handled here.
    case platform::UrlOpenResult::kFailed:
      break;
  }
  return kShellErrorOutOfResources;
}

// Of these codes a failed OpenUrl yields 0, 2, 5 or 31; the others serve callers that pass their
// own. A code not listed appears as a number in the text.
QString CHyperLink::ErrorText(int code) {
  switch (code) {
    case 0:
      return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2:
      return QStringLiteral("The specified file was not found.");
    case 3:
      return QStringLiteral("The specified path was not found.");
    case 5:
      return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8:
      return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
      return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26:
      return QStringLiteral("A sharing violation occurred. ");
    case 27:
      return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
      return QStringLiteral(
          "The DDE transaction could not\nbe completed because the request timed out.");
    case 29:
      return QStringLiteral("The DDE transaction failed.");
    case 30:
      return QStringLiteral(
          "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
          "being processed.");
    case 31:
      return QStringLiteral(
          "There is no application associated\nwith the given filename extension.");
    case 32:
      return QStringLiteral("The specified dynamic-link library was not found.");
    default:
      return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
  }
}

void CHyperLink::ReportError(int code, QWidget* owner) {
  MessageBoxes().Show(owner, QStringLiteral("Vaulder"),
                      QStringLiteral("Unable to open hyperlink:\n\n") + ErrorText(code),
                      QMessageBox::Warning, QMessageBox::Ok);
}

// Replaces the label too, so a text that differed from the old target is lost. The text must
// change before PositionWindow measures it. The visited flag stays as it was.
void CHyperLink::SetTarget(const QString& target) {
  target_ = target;
  setText(target);
  PositionWindow();
  setToolTip(target);
}

QColor CHyperLink::GetHoverColour() const {
  return hover_.isValid() ? hover_ : palette().color(QPalette::Highlight);
}

void CHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
  link_ = link;
  visited_colour_ = visited;
  hover_ = hover;
  UpdateLook();
}

void CHyperLink::SetVisited(bool visited) {
  visited_ = visited;
  UpdateLook();
}

void CHyperLink::SetLinkCursor(const QCursor* cursor) {
  if (cursor == nullptr) {
    // SetDefaultCursor returns early while the flag is set, so it has to be cleared first.
    cursor_set_ = false;
    SetDefaultCursor();
    return;
  }
  link_cursor_ = *cursor;
  cursor_set_ = true;
  setCursor(link_cursor_);
}

void CHyperLink::SetDefaultCursor() {
  if (cursor_set_) return;
  link_cursor_ = QCursor(Qt::PointingHandCursor);
  cursor_set_ = true;
  setCursor(link_cursor_);
}

void CHyperLink::SetUnderline(bool underline) {
  underline_ = underline;
  UpdateLook();
}

void CHyperLink::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  if (auto_size_) PositionWindow();
}

QColor CHyperLink::CurrentColour() const {
  if (over_) return GetHoverColour();
  return visited_ ? visited_colour_ : link_;
}

// Changes copies of the current font and palette, so only the underline and WindowText differ
// afterwards. The Highlight colour that GetHoverColour falls back to is left alone.
void CHyperLink::UpdateLook() {
  QFont link_font = font();
  link_font.setUnderline(underline_);
  setFont(link_font);
  QPalette look = palette();
  look.setColor(QPalette::WindowText, CurrentColour());
  setPalette(look);
  update();
}

// For a box at (100, 10) of 200 x 40 and a text of 60 x 16: vertical centring gives top 10 + (40 -
// 16) / 2 = 22, horizontal centring gives left 100 + (200 - 60) / 2 = 170. A text larger than the
// box makes the difference negative and the box grows to both sides.
void CHyperLink::PositionWindow() {
  if (!auto_size_) return;
  const QSize extent = QFontMetrics(font()).size(Qt::TextSingleLine, text());
  QRect rect = geometry();
  const Qt::Alignment align = alignment();
  if (align & Qt::AlignVCenter) {
    rect.setTop(rect.top() + (rect.height() - extent.height()) / 2);
  }
  // setTop and setLeft keep the opposite edge and so change the size; height and width are
  // therefore set after them.
  rect.setHeight(extent.height());
  if (align & Qt::AlignHCenter) {
    rect.setLeft(rect.left() + (rect.width() - extent.width()) / 2);
    rect.setWidth(extent.width());
  } else if (align & Qt::AlignRight) {
    // QRect::right() is left + width - 1, hence the + 1: with right() 299 and a width of 60 the
    // left becomes 240 and the right edge stays at 299.
    rect.setLeft(rect.right() + 1 - extent.width());
  } else {
    rect.setWidth(extent.width());
  }
  setGeometry(rect);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the label does not open the link, so a press can be cancelled by dragging
  // away.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  const int result = OpenUrl(target_);
  // A failed attempt also clears the mark left by an earlier success.
  SetVisited(result > 32);
  if (result <= 32) {
    QApplication::beep();
    ReportError(result, window());
  }
}

void CHyperLink::enterEvent(QEnterEvent* event) {
  over_ = true;
  UpdateLook();
  QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
  over_ = false;
  UpdateLook();
  QLabel::leaveEvent(event);
}

}  // namespace vaulder_gui
