/*
 * Shows small rounded windows with a tail at an anchor point, carrying an icon, a title, wrapped
 * text and an optional close button. LaunchBalloon makes a balloon and Create lays it out, shows
 * it and starts the fade-in timer; the end of the fade-in starts the timeout. The timeout, the
 * close button, a click, mouse movement or a key press lead to RequestClose, whose fade-out ends
 * in close(). Layout and painting share geometry_ and region_, which PositionWindow computes from
 * the title, text, icon and options, so these must be set before it runs.
 */
#include "gui_components/balloon/balloon_help.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <vector>

#include "engine/base/log.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/qt_platform/window_system.h"
#include "gui_components/utilities/url_opening.h"

namespace vaulder_gui {
namespace {

// The looks of the close button: the bare cross, a raised frame and a sunken frame. They are
// compared as whole values, not tested bit by bit, although kHotPushed contains the bit of kHot.
constexpr uint32_t kFlat = 0x4000, kHot = 0x1000, kHotPushed = 0x1200;

// The balloons that close on any key press, and the application-wide filter that sees the
// keys while any is listed. GUI thread only.
class KeyCloseHook final : public QObject {
 public:
  // Made on first use as a child of qApp, so the QApplication must exist by then.
  static KeyCloseHook& Instance() {
    static KeyCloseHook* hook = new KeyCloseHook(qApp);
    return *hook;
  }
  void Add(CBalloonHelp* balloon) {
    // The filter sees the events of the whole application, so it is installed just when the first
    // balloon is listed.
    if (balloons_.empty()) qApp->installEventFilter(this);
    balloons_.emplace_back(balloon);
  }
  // Also called for a balloon that eventFilter has already dropped from the list: nothing is
  // erased then, but the empty list still takes the filter out.
  void Remove(CBalloonHelp* balloon) {
    balloons_.erase(std::remove(balloons_.begin(), balloons_.end(), balloon), balloons_.end());
    if (balloons_.empty()) qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt passes a key press to the window object as well as to the widget; only the widget's
    // counts here.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
      for (const QPointer<CBalloonHelp>& balloon : balloons_) {
        // Queued, so that no balloon starts closing while the key is still being delivered. Qt
        // drops the call if the balloon is destroyed first.
        if (balloon)
          QMetaObject::invokeMethod(balloon, &CBalloonHelp::RequestClose, Qt::QueuedConnection);
      }
      // Each balloon is asked once; later keys must not restart its fade-out. The filter itself
      // stays installed until the next Remove on an empty list.
      balloons_.clear();
    }
    // The key is only observed and goes on to the widget it was meant for.
    return false;
  }

 private:
  using QObject::QObject;
  std::vector<QPointer<CBalloonHelp>> balloons_;
};

}  // namespace

// Points the balloon at the middle of the control. With both fades off it is fully shown at the
// first timer tick, and the 5000 ms count from there.
void ShowBalloonTip(QWidget* control, const QString& title, const QString& message, QWidget* parent,
                    const QIcon& icon) {
  const QPoint anchor = control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2));
  CBalloonHelp::LaunchBalloon(
      title, message, anchor,
      CBalloonHelp::kShowCloseButton | CBalloonHelp::kDisableFadeIn | CBalloonHelp::kDisableFadeOut,
      parent, QString(), 5000, icon);
}

// Sets up colours and timers but starts none. The background colour must be known this early
// because LaunchBalloon paints the icon on it before calling Create.
CBalloonHelp::CBalloonHelp() {
  const QPalette palette = QToolTip::palette();
  background_ = palette.color(QPalette::ToolTipBase);
  text_ = palette.color(QPalette::ToolTipText);
  fade_in_.setInterval(kFadeStepMs);
  fade_out_.setInterval(kFadeStepMs);
  close_.setSingleShot(true);
  hot_check_.setSingleShot(true);
  hot_check_.setInterval(kHotCheckMs);
  mouse_check_.setInterval(kMouseCheckMs);
  connect(&fade_in_, &QTimer::timeout, this, &CBalloonHelp::OnFadeIn);
  connect(&fade_out_, &QTimer::timeout, this, &CBalloonHelp::OnFadeOut);
  connect(&close_, &QTimer::timeout, this, &CBalloonHelp::RequestClose);
  connect(&hot_check_, &QTimer::timeout, this, &CBalloonHelp::OnHotCheck);
  connect(&mouse_check_, &QTimer::timeout, this, &CBalloonHelp::OnMouseCheck);
}

CBalloonHelp::~CBalloonHelp() {
  if (options_ & kCloseOnKeyPress) KeyCloseHook::Instance().Remove(this);
}

// The balloon deletes itself when it closes, whatever options are passed, so the returned pointer
// must not be used after that. Returns null when there is no window to own it.
CBalloonHelp* CBalloonHelp::LaunchBalloon(const QString& title, const QString& message,
                                          const QPoint& anchor, uint32_t options, QWidget* parent,
                                          const QString& url, int timeout_ms, const QIcon& icon) {
  auto* balloon = new CBalloonHelp;
  if (!icon.isNull()) {
    // Drawn large on the balloon's colour and shrunk smoothly, as a small icon looks best; for
    // a screen of a higher pixel ratio both have as many more pixels, so that the 16 units of
    // the icon are not a 16-pixel picture blown up.
    const int ratio =
        DrawnPixelRatio(parent != nullptr ? parent->devicePixelRatioF() : qApp->devicePixelRatio());
    QPixmap large(32 * ratio, 32 * ratio);
    large.fill(balloon->background_);
    QPainter painter(&large);
    // The icon's largest drawing up to that size, filling it: QIcon::paint would centre a
    // smaller one (a theme's warning icon comes at 32 pixels) and leave a margin round it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(large.rect(), icon.pixmap(large.size()));
    painter.end();
    QPixmap bitmap =
        large.scaled(16 * ratio, 16 * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // With a ratio of 2, a drawing of 64 pixels was shrunk to 32, which this makes 16 units again
    // in layout and painting.
    bitmap.setDevicePixelRatio(ratio);
    balloon->SetIconBitmap(bitmap, balloon->background_);
  }
  if (!balloon->Create(title, message, anchor, options | kDeleteThisOnClose, parent, url,
                       timeout_ms)) {
    delete balloon;
    return nullptr;
  }
  return balloon;
}

// Returns false, with nothing shown, if there is neither a parent nor an active window; the caller
// still owns the balloon then.
bool CBalloonHelp::Create(const QString& title, const QString& message, const QPoint& anchor,
                          uint32_t options, QWidget* parent, const QString& url, int timeout_ms) {
  content_ = message;
  anchor_ = anchor;
  options_ = options;
  url_ = url;
  timeout_ms_ = timeout_ms;
  QWidget* owner = parent != nullptr ? parent : QApplication::activeWindow();
  if (owner == nullptr) return false;
  content_font_ = QApplication::font();
  title_font_ = content_font_;
  title_font_.setBold(true);

  fades_possible_ = WindowOpacityShows();
  if (!fades_possible_ || !QApplication::isEffectEnabled(Qt::UI_AnimateTooltip) ||
      !QApplication::isEffectEnabled(Qt::UI_FadeTooltip)) {
    // Fading off does not skip the timers: their first tick goes straight to the end state, so
    // showing and closing take the same path either way.
    options_ |= kDisableFadeIn | kDisableFadeOut;
  }
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  if (options_ & kShowTopmost) flags |= Qt::WindowStaysOnTopHint;
  // The owner's top-level window becomes the parent and destroys the balloon along with itself.
  // Passing the flags here also makes the balloon a window of its own instead of a child drawn
  // inside the owner.
  setParent(owner->window(), flags);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, (options_ & kDeleteThisOnClose) != 0);
  setMouseTracking(true);
  // The title is kept only as the window title, which HeaderSize measures, so it has to be set
  // before PositionWindow.
  setWindowTitle(title);

  PositionWindow();
  opacity_ = 5;
  ApplyOpacity();
  fade_in_.start();
  show();
  raise();  // above its window, also where no window manager keeps tool windows there
  // The grab brings in button releases outside the balloon too. Qt lets only a visible widget grab
  // the mouse, hence after show().
  if (options_ & (kCloseOnLButtonUp | kCloseOnRButtonUp)) grabMouse();
  if (options_ & kCloseOnMouseMove) {
    cursor_at_show_ = QCursor::pos();
    mouse_check_.start();
  }
  if (options_ & kCloseOnKeyPress) KeyCloseHook::Instance().Add(this);
  return true;
}

// Pixels of the mask colour become transparent. Before the balloon is shown the icon is only
// stored, as Create does the layout later; on a visible balloon the header may change size, so it
// is laid out anew.
void CBalloonHelp::SetIconBitmap(const QPixmap& bitmap, const QColor& mask) {
  icon_ = bitmap;
  icon_.setMask(bitmap.createMaskFromColor(mask));
  if (isVisible()) PositionWindow();
}

// Zero or less means no timeout. On a hidden balloon the value waits for the end of the fade-in;
// on a visible one the count starts again from now.
void CBalloonHelp::SetTimeout(int ms) {
  timeout_ms_ = ms;
  if (!isVisible()) return;
  if (ms > 0) {
    close_.start(ms);
  } else {
    close_.stop();
  }
}

// The full area of the screen under the anchor, or of the primary screen when the anchor lies on
// none.
QRect CBalloonHelp::DesktopRect() const {
  const QScreen* screen = QGuiApplication::screenAt(anchor_);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen->geometry();
}

QSize CBalloonHelp::HeaderSize() const {
  const QString title = windowTitle();
  const QSize title_size =
      title.isEmpty()
          ? QSize()
          : QFontMetrics(title_font_).size(Qt::TextSingleLine | Qt::TextExpandTabs, title);
  // A missing icon or title is passed as QSize(), which Qt defines as -1 by -1, not as zero. The
  // icon counts in device-independent units.
  return BalloonHeaderSize(icon_.isNull() ? QSize() : icon_.deviceIndependentSize().toSize(),
                           (options_ & kShowCloseButton) != 0, title_size);
}

QSize CBalloonHelp::ContentSize() const {
  if (content_.isEmpty()) return {0, 0};
  // Text wraps at half the screen's width, 960 on a screen of 1920, and shorter text gives a
  // narrower box. DrawContent must use the same font and wrapping flags, or the lines would break
  // differently from what was measured.
  const QRect limit(0, 0, DesktopRect().width() / 2, 0);
  return QFontMetrics(content_font_)
      .boundingRect(limit, Qt::TextWordWrap | Qt::TextExpandTabs, content_)
      .size();
}

QRect CBalloonHelp::CloseButtonRect() const {
  const QRect& client = geometry_.client;
  // QRect::right() is the last column inside, so 15 is subtracted for a width of 16: a client
  // ending at column 199 has the button on columns 184 to 199.
  return QRect(client.right() - 15, client.top(), 16, 16);
}

void CBalloonHelp::PositionWindow() {
  geometry_ = LayoutBalloon(HeaderSize(), ContentSize(), anchor_, DesktopRect());
  QPainterPath body;
  body.addRoundedRect(QRectF(geometry_.body), 12, 12);
  QPainterPath tail;
  tail.addPolygon(QPolygonF(geometry_.tail));
  tail.closeSubpath();
  // Body and tail are united into one outline, so that the frame drawn by paintEvent does not run
  // between them. The region also masks the window, which cuts away the corners.
  region_ = QRegion(body.united(tail).toFillPolygon().toPolygon());
  setGeometry(QRect(geometry_.position, geometry_.window));
  setMask(region_);
  update();
}

void CBalloonHelp::ApplyOpacity() {
  if (fades_possible_) setWindowOpacity(opacity_ / 255.0);
}

void CBalloonHelp::OnFadeIn() {
  opacity_ += 25;
  // From the starting value 5, ten ticks reach 255 and the eleventh gives 280, which is cut to 255
  // and ends the fade. Only then does the timeout begin, so fading takes nothing from the reading
  // time.
  if (opacity_ >= 256 || (options_ & kDisableFadeIn)) {
    opacity_ = 255;
    fade_in_.stop();
    if (timeout_ms_ > 0) close_.start(timeout_ms_);
  }
  ApplyOpacity();
}

void CBalloonHelp::RequestClose() {
  close_.stop();
  opacity_ = 250;
  fade_out_.start();
}

void CBalloonHelp::OnFadeOut() {
  fade_in_.stop();
  opacity_ -= 25;
  // From 250, ten ticks reach 0 and the eleventh goes below it and closes the window.
  if (opacity_ < 0 || (options_ & kDisableFadeOut)) {
    opacity_ = 0;
    fade_out_.stop();
    close();
    return;
  }
  ApplyOpacity();
}

void CBalloonHelp::OnMouseCheck() {
  if (fade_in_.isActive()) return;  // only once fully shown
  // Measured from where the cursor was when the balloon appeared, so movement during the fade-in
  // counts once this check begins.
  const QPoint moved = QCursor::pos() - cursor_at_show_;
  if (std::abs(moved.x()) > kMouseTolerance || std::abs(moved.y()) > kMouseTolerance) {
    mouse_check_.stop();
    RequestClose();
  }
}

// Moving off the window sends no further move events, so the highlight is cleared by polling: the
// single-shot timer rearms itself while the cursor is on the button. During a press the state is
// left to the mouse handlers.
void CBalloonHelp::OnHotCheck() {
  if (CloseButtonRect().contains(mapFromGlobal(QCursor::pos()))) {
    hot_check_.start();
  } else if (!pressed_) {
    SetCloseState(kFlat);
  }
}

void CBalloonHelp::SetCloseState(uint32_t state) {
  if (state == close_state_) return;
  close_state_ = state;
  update(CloseButtonRect());
}

void CBalloonHelp::mouseMoveEvent(QMouseEvent* event) {
  if (!(options_ & kShowCloseButton)) return;
  const bool inside = CloseButtonRect().contains(event->position().toPoint());
  SetCloseState(inside ? (pressed_ ? kHotPushed : kHot) : kFlat);
  if (inside) hot_check_.start();
}

void CBalloonHelp::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && (options_ & kShowCloseButton) &&
      CloseButtonRect().contains(event->position().toPoint())) {
    pressed_ = true;
    SetCloseState(kHotPushed);
  }
}

void CBalloonHelp::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = CloseButtonRect().contains(event->position().toPoint());
  // A press that began on the close button ends here wherever it is released. Letting go outside
  // cancels it, and neither opens the link nor counts as a closing click.
  if (event->button() == Qt::LeftButton && pressed_) {
    pressed_ = false;
    if (inside) {
      RequestClose();
    } else {
      SetCloseState(kFlat);
    }
    return;
  }
  // Comes before the link, so a balloon that closes on the left button does not open its URL.
  if ((event->button() == Qt::LeftButton && (options_ & kCloseOnLButtonUp)) ||
      (event->button() == Qt::RightButton && (options_ & kCloseOnRButtonUp))) {
    releaseMouse();
    RequestClose();
    return;
  }
  if (event->button() == Qt::LeftButton && !url_.isEmpty()) {
    if (!InstalledUrlOpener().Open(url_.toStdString())) {
      vaulder::WriteLogLine("CBalloonHelp::OnLButtonUp: the link could not be opened");
    }
    RequestClose();
  }
}

void CBalloonHelp::DrawHeader(QPainter& painter) const {
  const QRect& client = geometry_.client;
  const QSize header = HeaderSize();
  int left = client.left();
  if (!icon_.isNull()) {
    painter.drawPixmap(client.topLeft(), icon_);
    left += icon_.deviceIndependentSize().toSize().width() + 8;
  }
  // One past the last column, so that right - left is the width left for the title.
  int right = client.right() + 1;
  if (options_ & kShowCloseButton) {
    const QRect button = CloseButtonRect();
    right = button.left() - 8;
    if (close_state_ != kFlat) {
      const bool pushed = close_state_ == kHotPushed;
      // Light above and left with dark below and right looks raised; pushed swaps the two, and the
      // cross moves by one pixel.
      painter.setPen(pushed ? text_ : background_.lighter(130));
      painter.drawLine(button.topLeft(), button.topRight());
      painter.drawLine(button.topLeft(), button.bottomLeft());
      painter.setPen(pushed ? background_.lighter(130) : text_);
      painter.drawLine(button.bottomLeft(), button.bottomRight());
      painter.drawLine(button.topRight(), button.bottomRight());
    }
    const QPoint shift = close_state_ == kHotPushed ? QPoint(1, 1) : QPoint();
    painter.setPen(QPen(text_, 2));
    const QRect glyph = button.adjusted(4, 4, -4, -4).translated(shift);
    painter.drawLine(glyph.topLeft(), glyph.bottomRight());
    painter.drawLine(glyph.topRight(), glyph.bottomLeft());
  }
  if (!windowTitle().isEmpty()) {
    painter.setFont(title_font_);
    painter.setPen(text_);
    painter.drawText(QRect(left, client.top(), std::max(0, right - left), header.height()),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextExpandTabs, windowTitle());
  }
}

void CBalloonHelp::DrawContent(QPainter& painter) const {
  if (content_.isEmpty()) return;
  const QRect& client = geometry_.client;
  const QSize content = ContentSize();
  painter.setFont(content_font_);
  painter.setPen(text_);
  painter.drawText(QRect(QPoint(client.left(), client.top() + HeaderSize().height() + 8), content),
                   Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, content_);
}

void CBalloonHelp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (options_ & kShowInnerShadow) {
    // The outer ring is halfway between background and text colour, the inner one a quarter of the
    // way: for channel values 240 and 0 they get 120 and 180.
    const QColor outer((background_.red() + text_.red()) / 2,
                       (background_.green() + text_.green()) / 2,
                       (background_.blue() + text_.blue()) / 2);
    const QColor inner((3 * background_.red() + text_.red()) / 4,
                       (3 * background_.green() + text_.green()) / 4,
                       (3 * background_.blue() + text_.blue()) / 4);
    painter.setPen(QPen(outer, 2));
    painter.drawRoundedRect(QRectF(geometry_.body).adjusted(2, 2, -2, -2), 10, 10);
    painter.setPen(QPen(inner, 2));
    painter.drawRoundedRect(QRectF(geometry_.body).adjusted(4, 4, -4, -4), 8, 8);
  }
  // A one-pixel frame inside the region: the pixels with a neighbour outside it.
  const QRegion inner = region_ & region_.translated(1, 0) & region_.translated(-1, 0) &
                        region_.translated(0, 1) & region_.translated(0, -1);
  painter.setClipRegion(region_ - inner);
  painter.fillRect(rect(), text_);
  // Header and text lie inside the frame, so they would be clipped away if the clip region stayed
  // set.
  painter.setClipping(false);
  DrawHeader(painter);
  DrawContent(painter);
}

}  // namespace vaulder_gui
