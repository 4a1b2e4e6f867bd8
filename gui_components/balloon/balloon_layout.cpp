/*
 * Computes a balloon's geometry from sizes alone, with no widget and no state. BalloonHeaderSize
 * gives the header that LayoutBalloon takes together with the message's size. LayoutBalloon picks
 * the quadrant, shapes tail and body in window coordinates, and only then places the window on the
 * screen and corrects the tip.
 */
#include "gui_components/balloon/balloon_layout.h"

#include <algorithm>

namespace vaulder_gui {

// A gap is added only after a part that is there: 16 + (8 + 16) + (8 + 50) = 98. Negative sizes,
// as of a default QSize, count as 0.
QSize BalloonHeaderSize(const QSize& icon, bool close_button, const QSize& title) {
  const int icon_width = std::max(0, icon.width());
  const int title_width = std::max(0, title.width());
  int width = icon_width;
  if (close_button) width += (icon_width > 0 ? 8 : 0) + 16;
  if (title_width > 0) width += (width > 0 ? 8 : 0) + title_width;
  const int height = std::max({0, icon.height(), close_button ? 16 : 0, title.height()});
  return {width, height};
}

BalloonGeometry LayoutBalloon(const QSize& header, const QSize& content, const QPoint& anchor,
                              const QRect& screen) {
  BalloonGeometry g;
  const int w = std::max(header.width(), content.width());
  const int h = header.height() + content.height() + 8;
  g.inner = QSize(w, h);
  g.window = QSize(w + 16, h + 36);

  const QPoint local = anchor - screen.topLeft();
  const bool left = local.x() < screen.width() / 2;
  const bool top = local.y() < screen.height() / 2;
  g.quadrant = (top ? 0 : 2) + (left ? 1 : 0);

  const int e = (w - 4) / 4;
  // Keeps the tail off the window's side edges when the balloon is narrow: for W = 16, e is 3 and
  // 3 * e + 20 = 29 becomes 24.
  auto held = [w](int x) { return std::clamp(x, 8, w + 8); };
  switch (g.quadrant) {
    case 0:
      g.tail = QPolygon(
          {QPoint(held(3 * e), 21), QPoint(held(3 * e + 20), 1), QPoint(held(3 * e + 20), 21)});
      break;
    case 1:
      g.tail = QPolygon({QPoint(held(e + 20), 21), QPoint(held(e), 1), QPoint(held(e), 21)});
      break;
    case 2:
      g.tail = QPolygon({QPoint(held(3 * e), h + 14), QPoint(held(3 * e + 20), h + 34),
                         QPoint(held(3 * e + 20), h + 14)});
      break;
    default:
      g.tail = QPolygon(
          {QPoint(held(e + 20), h + 14), QPoint(held(e), h + 34), QPoint(held(e), h + 14)});
      break;
  }
  const bool tail_on_top = g.quadrant < 2;
  g.body = tail_on_top ? QRect(0, 20, w + 16, h + 16) : QRect(0, 0, w + 16, h + 16);

  // Keep the window on the screen; a sideways pull moves the tip back over the anchor.
  QPoint position = anchor - g.tail[1];
  // The inner max keeps clamp's bounds in order when the window is wider than the screen; it then
  // starts at the left edge.
  const int pulled_x = std::clamp(position.x(), screen.left(),
                                  std::max(screen.left(), screen.right() + 1 - g.window.width()));
  const int pulled_y = std::clamp(position.y(), screen.top(),
                                  std::max(screen.top(), screen.bottom() + 1 - g.window.height()));
  // Anchor x 990 on a 1000-pixel screen with W = 200: 823 is pulled to 784, so the tip moves from
  // 167 to 206.
  g.tail[1].setX(held(g.tail[1].x() - (pulled_x - position.x())));
  g.position = QPoint(pulled_x, pulled_y);

  g.client = QRect(8, tail_on_top ? 28 : 8, w, h);
  return g;
}

}  // namespace vaulder_gui
