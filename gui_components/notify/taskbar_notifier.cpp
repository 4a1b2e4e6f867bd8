/*
 * A popup that slides out from the screen edge holding the taskbar, waits, slides back and posts
 * clicks on it to an owner. ShowPopup finds the edge, works out the steps and starts the show
 * timer; from then on OnTimer moves the popup through its states until Hide resets it. The slide
 * changes only current_, which Place applies to the window. A skin must be set before ShowPopup,
 * because its size gives the travel, and clicks go nowhere until CreateNotifierWindow has set an
 * owner.
 */
#include "gui_components/notify/taskbar_notifier.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>

#include "engine/base/log.h"
#include "engine/base/throttled_post.h"
#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {

// Takes the side where the available area leaves the widest strip free. With a screen of 1920 x
// 1080 at the origin and 1920 x 1040 available from the top, bottom is 1079 - 1039 = 40 and the
// strip starts at y 1079 + 1 - 40 = 1040. Ties go to bottom, top, right, left in that order. With
// no strip at all the result is one of height 0 along the bottom, so the popup still has an edge
// to slide from.
TaskbarPlacement FindTaskbar(const QRect& screen, const QRect& available) {
  const int left = available.left() - screen.left();
  const int top = available.top() - screen.top();
  const int right = screen.right() - available.right();
  const int bottom = screen.bottom() - available.bottom();
  TaskbarPlacement placement;
  const int largest = std::max({bottom, top, right, left});
  if (largest <= 0 || bottom == largest) {
    placement.edge = kEdgeBottom;
    placement.taskbar = QRect(screen.left(), screen.bottom() + 1 - std::max(0, bottom),
                              screen.width(), std::max(0, bottom));
  } else if (top == largest) {
    placement.edge = kEdgeTop;
    placement.taskbar = QRect(screen.left(), screen.top(), screen.width(), top);
  } else if (right == largest) {
    placement.edge = kEdgeRight;
    placement.taskbar = QRect(screen.right() + 1 - right, screen.top(), right, screen.height());
  } else {
    placement.edge = kEdgeLeft;
    placement.taskbar = QRect(screen.left(), screen.top(), left, screen.height());
  }
  return placement;
}

// For 500 ms, a resolution of 10 and a travel of 100 this gives 50 steps: 2 pixels every 10 ms. A
// travel of 20 caps the steps at 20, so 1 pixel every 25 ms; uncapped, the step would round to 0
// and the slide would never move. The travel must be positive, as it can become the divisor;
// ShowPopup checks that first. A time within one resolution covers the whole travel in a single
// tick.
SlideSteps ComputeSlideSteps(int time_ms, int resolution_ms, int travel) {
  if (time_ms <= resolution_ms) return {resolution_ms, travel};
  const int steps = std::min(time_ms / resolution_ms, travel);
  return {time_ms / steps, travel / steps};
}

QStringList LayoutNotifierText(const QString& text, const QFont& font, const QSize& area) {
  const QFontMetrics metrics(font);
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  int height = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(area.width());
    // The first line is kept even when it is taller than the area. With a height of 40 and lines
    // of 15, two lines fill 30; the third would need 45, so it and all that follows are merged
    // into the second.
    if (height + metrics.height() > area.height() && !lines.isEmpty()) {
      // The text goes on beyond the area: the last line that fits ends with an ellipsis.
      const QString rest = lines.takeLast() + QLatin1Char(' ') + text.mid(line.textStart());
      lines.append(metrics.elidedText(rest.simplified(), Qt::ElideRight, area.width()));
      break;
    }
    height += metrics.height();
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

CTaskbarNotifier::CTaskbarNotifier() {
  normal_font_ = QApplication::font();
  highlighted_font_ = normal_font_;
  highlighted_font_.setUnderline(true);
  // id - 1 is the index into timers_, so the ids must stay consecutive, with the wait timer
  // between show and hide. Hide loops over the same range.
  for (int id = kShowTimer; id <= kHideTimer; ++id) {
    connect(&timers_[id - 1], &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
}

CTaskbarNotifier::~CTaskbarNotifier() = default;

void CTaskbarNotifier::CreateNotifierWindow(platform::MessageTarget* owner) {
  owner_ = owner;
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Without tracking, move events would come only while a button is held, and the hover look needs
  // them always.
  setMouseTracking(true);
  resize(0, 0);
}

bool CTaskbarNotifier::SetSkinBitmap(int bitmap_id, int red, int green, int blue) {
  const QImage skin = LoadBitmapResource(bitmap_id);
  // A bitmap that cannot be loaded leaves the former skin and its id in use.
  if (skin.isNull()) return false;
  skin_ = skin;
  skin_id_ = bitmap_id;
  // A negative component means that no colour is cut out; otherwise pixels of exactly this colour
  // become transparent.
  if (red >= 0 && green >= 0 && blue >= 0) {
    setMask(
        QBitmap::fromImage(skin_.createMaskFromColor(qRgb(red, green, blue), Qt::MaskOutColor)));
  }
  return true;
}

void CTaskbarNotifier::SetTextFonts(const QString& face, int size_tenths, int normal_style,
                                    int highlighted_style) {
  // The style is a sum of bits: 1 bold, 2 italic, 4 underlined, so 5 is bold and underlined. A
  // size of 95 tenths gives 9.5 points.
  auto make = [&](int style) {
    QFont font(face);
    font.setPointSizeF(size_tenths / 10.0);
    font.setBold((style & 1) != 0);
    font.setItalic((style & 2) != 0);
    font.setUnderline((style & 4) != 0);
    return font;
  };
  normal_font_ = make(normal_style);
  highlighted_font_ = make(highlighted_style);
}

QRect CTaskbarNotifier::ScreenGeometry() const {
  return QGuiApplication::primaryScreen()->geometry();
}

QRect CTaskbarNotifier::AvailableGeometry() const {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

bool CTaskbarNotifier::PointerOverPopup() const {
  return isVisible() && frameGeometry().contains(QCursor::pos());
}

void CTaskbarNotifier::StartTimer(int id, int ms) { timers_[id - 1].start(ms); }

void CTaskbarNotifier::KillTimer(int id) { timers_[id - 1].stop(); }

// Where the popup rests once fully out: touching the taskbar, at the right end of a horizontal one
// or the bottom end of a vertical one. For a taskbar at (0, 1040) of 1920 x 40 and a skin of 200 x
// 116 this is (1720, 924). The far edges are computed as position plus size, since QRect::right()
// and bottom() are one less.
QRect CTaskbarNotifier::FullRect() const {
  const QRect& t = placement_.taskbar;
  const int w = skin_.width(), h = skin_.height();
  const int right = t.x() + t.width(), bottom = t.y() + t.height();
  switch (placement_.edge) {
    case kEdgeBottom:
      return {right - w, t.y() - h, w, h};
    case kEdgeTop:
      return {right - w, bottom, w, h};
    case kEdgeLeft:
      return {right, bottom - h, w, h};
    default:
      return {t.x() - w, bottom - h, w, h};
  }
}

void CTaskbarNotifier::Place() {
  // An empty rectangle occurs at the start of the slide; the window stays hidden until the first
  // tick gives it some extent.
  if (current_.isEmpty()) {
    hide();
    return;
  }
  setGeometry(current_);
  if (!isVisible()) {
    show();
    raise();  // on top also where no window manager keeps it there
  }
}

void CTaskbarNotifier::ShowPopup(const QString& text, uint32_t click_message,
                                 uint32_t close_message, uintptr_t wparam, intptr_t lparam,
                                 int show_ms, int wait_ms, int hide_ms) {
  text_ = text;
  click_message_ = click_message;
  close_message_ = close_message;
  wparam_ = wparam;
  lparam_ = lparam;
  wait_ms_ = wait_ms;
  placement_ = FindTaskbar(ScreenGeometry(), AvailableGeometry());
  const bool horizontal = placement_.edge == kEdgeTop || placement_.edge == kEdgeBottom;
  const int travel = horizontal ? skin_.height() : skin_.width();
  // Without a skin there is nothing to slide and nothing to show.
  if (travel <= 0) {
    vaulder::WriteLogLine("CTaskbarNotifier::Show: no skin bitmap");
    return;
  }
  show_ = ComputeSlideSteps(show_ms, kTimerResolutionMs, travel);
  hide_ = ComputeSlideSteps(hide_ms, kTimerResolutionMs, travel);
  switch (state_) {
    case kHidden: {
      // Starts with no extent on the side that touches the taskbar. For a top or left taskbar
      // FullRect already begins there; for bottom and right the rectangle has to be moved to the
      // taskbar first. The state stays kHidden until the first tick.
      current_ = FullRect();
      if (horizontal) {
        current_.setHeight(0);
        if (placement_.edge == kEdgeBottom) current_.moveTop(placement_.taskbar.y());
      } else {
        current_.setWidth(0);
        if (placement_.edge == kEdgeRight) current_.moveLeft(placement_.taskbar.x());
      }
      Place();
      StartTimer(kShowTimer, show_.interval_ms);
      break;
    }
    case kAppearing:
      // The running slide goes on from its present extent; only the new text needs painting.
      update();
      break;
    case kWaiting:
      update();
      KillTimer(kWaitTimer);
      StartTimer(kWaitTimer, wait_ms_);
      break;
    case kDisappearing:
      // The hide timer has to stop first, or its next tick would go on shrinking the popup that is
      // put back to full size here.
      KillTimer(kHideTimer);
      StartTimer(kWaitTimer, wait_ms_);
      state_ = kWaiting;
      current_ = FullRect();
      Place();
      update();
      break;
  }
}

void CTaskbarNotifier::OnTimer(int id) {
  const bool horizontal = placement_.edge == kEdgeTop || placement_.edge == kEdgeBottom;
  const int full = horizontal ? skin_.height() : skin_.width();
  const int extent = horizontal ? current_.height() : current_.width();
  // Sets the extent while the side at the taskbar stays put. For bottom and right the outer edge
  // moves: with the taskbar at y 1040 and a size of 30, the top is 1010 and the last row 1039.
  auto resize_to = [&](int size) {
    const QRect& t = placement_.taskbar;
    switch (placement_.edge) {
      case kEdgeBottom:
        current_.setTop(t.y() - size);
        current_.setHeight(size);
        break;
      case kEdgeTop:
        current_.setHeight(size);
        break;
      case kEdgeRight:
        current_.setLeft(t.x() - size);
        current_.setWidth(size);
        break;
      case kEdgeLeft:
        current_.setWidth(size);
        break;
    }
  };
  switch (id) {
    case kShowTimer:
      state_ = kAppearing;
      // The last step is cut to the full size: with a step of 3 and a full extent of 100, 99 goes
      // to 100, not 102, and the wait begins.
      resize_to(std::min(full, extent + show_.step));
      if (std::min(full, extent + show_.step) >= full) {
        KillTimer(kShowTimer);
        StartTimer(kWaitTimer, wait_ms_);
        state_ = kWaiting;
      }
      Place();
      break;
    case kWaitTimer:
      // The timers repeat, so this one is stopped before the next phase is chosen. While the
      // pointer is over the popup the wait is only prolonged by short checks.
      KillTimer(kWaitTimer);
      if (PointerOverPopup()) {
        StartTimer(kWaitTimer, kRecheckPointerMs);
      } else {
        StartTimer(kHideTimer, hide_.interval_ms);
      }
      break;
    case kHideTimer:
      state_ = kDisappearing;
      // The step that would use up the rest ends in Hide, which stops the repeating timer too.
      if (extent - hide_.step <= 0) {
        Hide();
        return;
      }
      resize_to(extent - hide_.step);
      Place();
      break;
    default:
      break;
  }
}

// Stops every timer, so no late tick can bring the popup back, and returns to kHidden so that the
// next ShowPopup slides from the start.
void CTaskbarNotifier::Hide() {
  for (int id = kShowTimer; id <= kHideTimer; ++id) KillTimer(id);
  current_ = QRect(0, 0, 0, 0);
  hide();
  state_ = kHidden;
}

void CTaskbarNotifier::Post(uint32_t message) {
  if (owner_ != nullptr) vaulder::ThrottledPostMessage(owner_, message, wparam_, lparam_);
}

void CTaskbarNotifier::SetHover(bool hover) {
  // Moves arrive in quick succession; only a real change is worth a repaint.
  if (hover == hover_) return;
  hover_ = hover;
  update();
}

void CTaskbarNotifier::mouseMoveEvent(QMouseEvent* event) {
  const bool on_close = kCloseSquare.contains(event->position().toPoint());
  SetHover(!on_close);
  setCursor(on_close ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CTaskbarNotifier::leaveEvent(QEvent*) { SetHover(false); }

void CTaskbarNotifier::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (kCloseSquare.contains(event->position().toPoint())) {
    // The close square hides the popup before posting. A click elsewhere only posts and leaves the
    // popup to its timers.
    Hide();
    Post(close_message_);
  } else {
    Post(click_message_);
  }
}

// Measured from the skin, not from the window, so the lines do not break anew while the popup
// slides.
QRect CTaskbarNotifier::TextRect() const {
  const int top = kCloseSquare.bottom() + 1 + kTextBorder / 2;
  return QRect(kTextBorder, top, skin_.width() - 2 * kTextBorder,
               skin_.height() - top - kTextBorder);
}

void CTaskbarNotifier::paintEvent(QPaintEvent*) {
  // Everything is drawn at full size from the top left and the window cuts it off, so above a
  // bottom taskbar the upper part of the skin appears first.
  QPainter painter(this);
  // The skin drawn for this screen's pixel ratio; skin_ (drawn at 1) gives sizes and shape.
  painter.drawImage(0, 0, LoadBitmapResource(skin_id_, devicePixelRatioF()));
  const QFont& font = hover_ ? highlighted_font_ : normal_font_;
  painter.setFont(font);
  painter.setPen(hover_ ? kHighlightedTextColour : kNormalTextColour);
  const QRect area = TextRect();
  // Laid out with the font that is painted, as the highlighted one may break the lines elsewhere.
  const QStringList lines = LayoutNotifierText(text_, font, area.size());
  const int line_height = QFontMetrics(font).height();
  // Centres the block of lines: 3 lines of 16 in a height of 80 start 16 below the top.
  int y = area.top() + (area.height() - line_height * static_cast<int>(lines.size())) / 2;
  // A single line taller than the area is still returned by the layout, so the clip keeps it
  // inside.
  painter.setClipRect(area);
  for (const QString& line : lines) {
    painter.drawText(QRect(area.left(), y, area.width(), line_height), Qt::AlignCenter, line);
    y += line_height;
  }
}

}  // namespace vaulder_gui
