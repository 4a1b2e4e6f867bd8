// Where a balloon stands and what shape it has: a body with rounded corners and a tail whose
// tip touches the anchor, above or below the body depending on the quarter of the screen the
// anchor is in.
#ifndef GUI_COMPONENTS_BALLOON_BALLOON_LAYOUT_H
#define GUI_COMPONENTS_BALLOON_BALLOON_LAYOUT_H

#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>

namespace vaulder_gui {

struct BalloonGeometry {
  // 0: the anchor in the top right quarter, 1 top left, 2 bottom right, 3 bottom left. In the
  // top half the tail is on top (the balloon hangs below the anchor), else at the bottom.
  int quadrant = 0;
  QSize inner;      // W x H: the header and the content with 8 pixels between
  QSize window;     // (W + 16) x (H + 36)
  QPolygon tail;    // three points in window coordinates; point 1 is the tip
  QRect body;       // the rounded rectangle (24 x 24 corner ellipses)
  QPoint position;  // the window's top-left on the screen
  QRect client;     // where header and content are drawn, in window coordinates
};

// `header` and `content` are the measured sizes of the two parts (an empty message measures
// 0 x 0); `screen` is the geometry of the screen the anchor is on. The window keeps to the
// screen; when it is pulled sideways the tip moves the opposite way, so that it still points
// at the anchor, held between 8 and W + 8.
BalloonGeometry LayoutBalloon(const QSize& header, const QSize& content, const QPoint& anchor,
                              const QRect& screen);

// The header's size: the icon, then 8 pixels and the 16-pixel close button when there is one,
// then 8 pixels and the title when there is one; as tall as the tallest of the three.
QSize BalloonHeaderSize(const QSize& icon, bool close_button, const QSize& title);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_BALLOON_BALLOON_LAYOUT_H
