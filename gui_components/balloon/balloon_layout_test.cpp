/*
 * Checks the layout arithmetic against positions worked out by hand, with no window or application
 * needed. The first two tests share one header, message and screen size and vary the anchor; the
 * last covers missing header parts and an empty message.
 */
#include "gui_components/balloon/balloon_layout.h"

#include <gtest/gtest.h>

#include "gui_components/testing/qt_test_printers.h"

namespace vaulder_gui {
namespace {

// A header of 100 x 16 and a message of 200 x 30: W = 200, H = 54, e = 49, a 216 x 90 window.
const QSize kHeader(100, 16), kContent(200, 30);
const QRect kScreen(0, 0, 1000, 800);

// With e = 49 the tip is at x = 3 * 49 + 20 = 167 for anchors on the right and at 49 on the left.
// These anchors are far enough from the edges that no window is pulled.
TEST(BalloonLayoutTest, EachQuarterPutsTheTailTowardsTheAnchor) {
  const struct {
    const char* name;
    QPoint anchor;
    int quadrant;
    QPolygon tail;
    QRect body;
  } cases[] = {
      {"top right", {900, 100}, 0, QPolygon({{147, 21}, {167, 1}, {167, 21}}), {0, 20, 216, 70}},
      {"top left", {100, 100}, 1, QPolygon({{69, 21}, {49, 1}, {49, 21}}), {0, 20, 216, 70}},
      {"bottom right", {900, 700}, 2, QPolygon({{147, 68}, {167, 88}, {167, 68}}), {0, 0, 216, 70}},
      {"bottom left", {100, 700}, 3, QPolygon({{69, 68}, {49, 88}, {49, 68}}), {0, 0, 216, 70}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BalloonGeometry g = LayoutBalloon(kHeader, kContent, c.anchor, kScreen);
    EXPECT_EQ(g.quadrant, c.quadrant);
    EXPECT_EQ(g.window, QSize(216, 90));
    EXPECT_EQ(g.tail, c.tail);
    EXPECT_EQ(g.body, c.body);
    EXPECT_EQ(g.position + g.tail[1], c.anchor);  // the tip touches the anchor
    // The client area lies inside the body, away from the tail.
    EXPECT_EQ(g.client, c.quadrant < 2 ? QRect(8, 28, 200, 54) : QRect(8, 8, 200, 54));
  }
  // In the top half the balloon hangs below the anchor, in the bottom half it stands above.
  const BalloonGeometry below = LayoutBalloon(kHeader, kContent, {100, 100}, kScreen);
  EXPECT_GT(below.position.y() + below.body.top(), 100);
  const BalloonGeometry above = LayoutBalloon(kHeader, kContent, {100, 700}, kScreen);
  EXPECT_LT(above.position.y() + above.body.bottom(), 700);
}

// The window can start at x = 1000 - 216 = 784 at most. For the anchor at 999 it wants 832, so the
// tip would move by 48 to 215 and is held at W + 8 = 208. At 5 it wants -44, and the tip stops at
// 8 instead of 5.
TEST(BalloonLayoutTest, ABalloonPulledOntoTheScreenStillPointsAtTheAnchor) {
  const struct {
    const char* name;
    QPoint anchor;
    QRect screen;
    QPoint position;
    int tip_x;
  } cases[] = {
      {"near the right edge", {990, 100}, kScreen, {784, 99}, 206},
      {"at the right edge: the tip is held", {999, 100}, kScreen, {784, 99}, 208},
      {"at the left edge: the tip is held", {5, 100}, kScreen, {0, 99}, 8},
      {"near the bottom", {100, 795}, kScreen, {51, 707}, 49},
      {"on a second screen", {1100, 100}, QRect(1000, 0, 1000, 800), {1051, 99}, 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BalloonGeometry g = LayoutBalloon(kHeader, kContent, c.anchor, c.screen);
    EXPECT_EQ(g.position, c.position);
    EXPECT_EQ(g.tail[1].x(), c.tip_x);
    EXPECT_TRUE(c.screen.contains(QRect(g.position, g.window)));
  }
}

TEST(BalloonLayoutTest, HeaderPartsAndAnEmptyMessage) {
  // An empty `{}` is a default QSize of -1 x -1 and stands for a part that is absent.
  const struct {
    QSize icon;
    bool close;
    QSize title;
    QSize header;
  } cases[] = {
      {{16, 16}, true, {50, 14}, {98, 16}}, {{}, true, {50, 14}, {74, 16}},
      {{16, 16}, false, {}, {16, 16}},      {{}, false, {}, {0, 0}},
      {{}, false, {50, 14}, {50, 14}},      {{}, true, {}, {16, 16}},
      {{16, 16}, true, {}, {40, 16}},       {{}, false, {50, 20}, {50, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(BalloonHeaderSize(c.icon, c.close, c.title), c.header);

  // The inner height is 16 + 0 + 8 = 24, and the window adds 16 to the width and 36 to the height.
  const BalloonGeometry g = LayoutBalloon({98, 16}, {0, 0}, {100, 100}, kScreen);
  EXPECT_EQ(g.inner, QSize(98, 24));
  EXPECT_EQ(g.window, QSize(114, 60));
}

}  // namespace
}  // namespace vaulder_gui
