/*
 * Tests the popup without a real panel, pointer or clock. A derived notifier reports a fixed
 * screen, a settable available area and a pointer flag, and records its timers in a map. The tests
 * load a skin, call ShowPopup and fire the timers by hand, so a slide advances by known steps. The
 * fixture ties that notifier to a recording target, whose list of posted messages is compared
 * whole. Later tests grab the painted widget and compare it with the skin pixel by pixel, and the
 * free functions for panel position, slide steps and text layout are also called directly.
 */
#include "gui_components/notify/taskbar_notifier.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/testing/recording_message_target.h"
#include "gui_components/testing/scale_factor_child.h"

namespace vaulder_gui {
namespace {
namespace VAULDER_UNITY_ID {

const QRect kScreen(0, 0, 1280, 1024);

// An edge's inset is the distance between the screen and the available area there. In the dock
// case the left inset is 64 and the top one 27, so left wins. In the last case the top inset is 30
// and the bottom one is 1024 - (30 + 964) = 30, and the tie goes to the bottom.
TEST(TaskbarNotifierTest, ThePanelIsWhereTheAvailableAreaIsInset) {
  const struct {
    const char* name;
    QRect available;
    TaskbarEdge edge;
    // The panel is expected to span the whole screen along its edge, even when another edge is
    // inset too: the dock is 1024 high, not 997.
    QRect taskbar;
  } cases[] = {
      {"no panel", kScreen, kEdgeBottom, {0, 1024, 1280, 0}},
      {"bottom", {0, 0, 1280, 984}, kEdgeBottom, {0, 984, 1280, 40}},
      {"top", {0, 27, 1280, 997}, kEdgeTop, {0, 0, 1280, 27}},
      {"right", {0, 0, 1216, 1024}, kEdgeRight, {1216, 0, 64, 1024}},
      {"left", {64, 0, 1216, 1024}, kEdgeLeft, {0, 0, 64, 1024}},
      {"a top bar and a wider dock on the left", {64, 27, 1216, 997}, kEdgeLeft, {0, 0, 64, 1024}},
      {"equal top and bottom: bottom", {0, 30, 1280, 964}, kEdgeBottom, {0, 994, 1280, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TaskbarPlacement placement = FindTaskbar(kScreen, c.available);
    EXPECT_EQ(placement.edge, c.edge);
    EXPECT_EQ(placement.taskbar, c.taskbar);
  }
}

// The divisions are whole-number ones. For 500 ms over 30 pixels, 500 / 10 would allow 50 steps,
// but the travel caps them at 30, which gives 500 / 30 = 16 ms and 30 / 30 = 1 pixel.
TEST(TaskbarNotifierTest, SlideSteps) {
  const struct {
    int time, travel, interval, step;
  } cases[] = {
      {500, 100, 10, 2},   // 50 steps
      {200, 100, 10, 5},   // 20 steps
      {500, 30, 16, 1},    // no more steps than pixels
      {10, 100, 10, 100},  // not above the resolution: one step
      {0, 100, 10, 100},
  };
  for (const auto& c : cases) {
    const SlideSteps steps = ComputeSlideSteps(c.time, 10, c.travel);
    EXPECT_EQ(steps.interval_ms, c.interval);
    EXPECT_EQ(steps.step, c.step);
  }
}

using RecordingTarget = RecordingMessageTarget;

// The screen, the pointer and the timers are the test's.
class TestNotifier final : public CTaskbarNotifier {
 public:
  QRect ScreenGeometry() const override { return kScreen; }
  QRect AvailableGeometry() const override { return available; }
  bool PointerOverPopup() const override { return pointer_over; }
  // Starting a timer that is already running replaces its entry, so the map holds the latest
  // interval for each id.
  void StartTimer(int id, int ms) override { running[id] = ms; }
  void KillTimer(int id) override { running.erase(id); }
  // Fires timer `id` until it stops or `limit` ticks have passed; the ticks fired.
  int Run(int id, int limit = 1000) {
    int ticks = 0;
    // OnTimer can stop or restart timers through the overrides above, so the map is looked up
    // again before each tick. The limit keeps a timer that is never stopped from hanging the test.
    while (running.count(id) && ticks < limit) {
      OnTimer(id);
      ++ticks;
    }
    return ticks;
  }
  QRect available = kScreen;
  bool pointer_over = false;
  std::map<int, int> running;
};

// The frame is declared before the notifier, which keeps an unowned pointer to it: members are
// destroyed in reverse order, so the target outlives the popup. The skin size is read straight
// from the bitmap, so a test that wants a popup still has to call SetSkinBitmap.
struct NotifierFixture {
  NotifierFixture() {
    notifier.CreateNotifierWindow(&frame);
    skin = LoadBitmapResource(kBitmapNotifierSkin).size();
  }
  RecordingTarget frame;
  TestNotifier notifier;
  QSize skin;
};

// Runs one whole cycle for each edge, from hidden through appearing, waiting and disappearing back
// to hidden. The side touching the panel stays put while the opposite one moves: above a bottom
// panel the rectangle starts at 984 - 2 and grows upwards to 984 - 100.
TEST(TaskbarNotifierTest, ThePopupSlidesOutOfThePanelWaitsAndSlidesBack) {
  const struct {
    const char* name;
    QRect available;
    QRect first;  // after one step of 2 pixels
    QRect full;   // in terms of the skin's size w x h
  } cases[] = {
      {"bottom",
       {0, 0, 1280, 984},
       {1280 - 164, 984 - 2, 164, 2},
       {1280 - 164, 984 - 100, 164, 100}},
      {"top", {0, 27, 1280, 997}, {1280 - 164, 27, 164, 2}, {1280 - 164, 27, 164, 100}},
      {"right",
       {0, 0, 1216, 1024},
       {1216 - 2, 1024 - 100, 2, 100},
       {1216 - 164, 1024 - 100, 164, 100}},
      {"left", {64, 0, 1216, 1024}, {64, 1024 - 100, 2, 100}, {64, 1024 - 100, 164, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotifierFixture f;
    ASSERT_TRUE(f.notifier.SetSkinBitmap(kBitmapNotifierSkin));
    // The expected rectangles above are written out for this skin size and hold for no other.
    ASSERT_EQ(f.skin, QSize(164, 100));
    f.notifier.available = c.available;
    f.notifier.ShowPopup("New message from alice", 2028, 2029, 7, 8, 1000, 7000, 200);
    // ShowPopup alone leaves the popup hidden with an empty rectangle; it comes out with the ticks
    // of the show timer.
    EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kHidden);
    EXPECT_TRUE(f.notifier.CurrentRect().isEmpty());
    ASSERT_EQ(f.notifier.running.count(CTaskbarNotifier::kShowTimer), 1u);
    // 1000 ms in steps of 10 ms: 100 steps, of 1 pixel (100 high) or 1 pixel (164 wide).
    f.notifier.OnTimer(CTaskbarNotifier::kShowTimer);
    // Two ticks of 1 pixel make the 2 pixels of `first`. For the side panels the steps are
    // min(1000 / 10, 164) = 100 and 164 / 100 is 1 in whole numbers, so the full width takes 164
    // ticks, not 100.
    f.notifier.OnTimer(CTaskbarNotifier::kShowTimer);
    EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kAppearing);
    EXPECT_EQ(f.notifier.CurrentRect(), c.first);
    EXPECT_TRUE(f.notifier.isVisible());
    f.notifier.Run(CTaskbarNotifier::kShowTimer);
    EXPECT_EQ(f.notifier.CurrentRect(), c.full);
    EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kWaiting);
    // If the wait timer were not running, operator[] would insert a 0 and the comparison would
    // fail.
    EXPECT_EQ(f.notifier.running[CTaskbarNotifier::kWaitTimer], 7000);

    // The pointer over the popup keeps it, checked again every second.
    f.notifier.pointer_over = true;
    f.notifier.OnTimer(CTaskbarNotifier::kWaitTimer);
    EXPECT_EQ(f.notifier.running[CTaskbarNotifier::kWaitTimer], 1000);
    EXPECT_EQ(f.notifier.running.count(CTaskbarNotifier::kHideTimer), 0u);
    f.notifier.pointer_over = false;
    f.notifier.OnTimer(CTaskbarNotifier::kWaitTimer);
    ASSERT_EQ(f.notifier.running.count(CTaskbarNotifier::kHideTimer), 1u);
    f.notifier.OnTimer(CTaskbarNotifier::kHideTimer);
    EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kDisappearing);
    // A slide back of 200 ms has 20 steps, so the first takes 100 / 20 = 5 pixels off the height
    // or 164 / 20 = 8 off the width. The check holds for any edge, since it asks only for a
    // smaller rectangle inside the full one.
    EXPECT_TRUE(c.full.contains(f.notifier.CurrentRect()));
    EXPECT_LT(f.notifier.CurrentRect().width() * f.notifier.CurrentRect().height(),
              c.full.width() * c.full.height());
    f.notifier.Run(CTaskbarNotifier::kHideTimer);
    EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kHidden);
    EXPECT_FALSE(f.notifier.isVisible());
    // An empty map means the show and wait timers have stopped too, so no tick is left to bring
    // the hidden popup back.
    EXPECT_TRUE(f.notifier.running.empty());
  }
}

// Neither 10 ms nor 5 ms is above the resolution of 10 ms, so each slide is one step of the whole
// travel. The tick that completes a slide also changes the state, which is why a single one
// reaches waiting or hidden.
TEST(TaskbarNotifierTest, ShortTimesSlideInOneStep) {
  NotifierFixture f;
  ASSERT_TRUE(f.notifier.SetSkinBitmap(kBitmapNotifierSkin));
  f.notifier.ShowPopup("text", 1, 2, 0, 0, 10, 50, 5);
  EXPECT_EQ(f.notifier.running[CTaskbarNotifier::kShowTimer], 10);
  EXPECT_EQ(f.notifier.Run(CTaskbarNotifier::kShowTimer), 1);
  EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kWaiting);
  f.notifier.OnTimer(CTaskbarNotifier::kWaitTimer);
  EXPECT_EQ(f.notifier.Run(CTaskbarNotifier::kHideTimer), 1);
  EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kHidden);
}

// An announcement that arrives during the slide back does not start from nothing: the full
// rectangle returns at once, the text is replaced and a fresh wait begins.
TEST(TaskbarNotifierTest, ANewAnnouncementWhileSlidingAwayComesBackWhole) {
  NotifierFixture f;
  ASSERT_TRUE(f.notifier.SetSkinBitmap(kBitmapNotifierSkin));
  f.notifier.ShowPopup("first", 1, 2, 0, 0);
  f.notifier.Run(CTaskbarNotifier::kShowTimer);
  const QRect full = f.notifier.CurrentRect();
  f.notifier.OnTimer(CTaskbarNotifier::kWaitTimer);
  // One tick of the default 200 ms slide removes 5 of the 100 pixels, so the popup is still partly
  // out when the second text arrives.
  f.notifier.OnTimer(CTaskbarNotifier::kHideTimer);
  ASSERT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kDisappearing);
  f.notifier.ShowPopup("second", 1, 2, 0, 0);
  EXPECT_EQ(f.notifier.CurrentRect(), full);
  EXPECT_EQ(f.notifier.Text(), "second");
  EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kWaiting);
  // A hide timer left running would go on sliding the new announcement away.
  EXPECT_EQ(f.notifier.running.count(CTaskbarNotifier::kHideTimer), 0u);
  EXPECT_EQ(f.notifier.running[CTaskbarNotifier::kWaitTimer], 7000);
}

TEST(TaskbarNotifierTest, WithoutASkinNothingIsShown) {
  NotifierFixture f;
  EXPECT_FALSE(f.notifier.SetSkinBitmap(4242));
  f.notifier.ShowPopup("text", 1, 2, 0, 0);
  EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kHidden);
  EXPECT_FALSE(f.notifier.isVisible());
  // Not even the show timer was started, so no later tick can make the popup appear.
  EXPECT_TRUE(f.notifier.running.empty());
}

TEST(TaskbarNotifierTest, ClicksPostTheAnnouncementsMessages) {
  NotifierFixture f;
  ASSERT_TRUE(f.notifier.SetSkinBitmap(kBitmapNotifierSkin));
  f.notifier.ShowPopup("New document", 2026, 2027, 11, 12);
  f.notifier.Run(CTaskbarNotifier::kShowTimer);
  // Delivers the event at once, with the button fields that suit its type: a move changes no
  // button, a press has the left button held, and a release names the button but no longer lists
  // it as held.
  auto send = [&](QEvent::Type type, const QPoint& at) {
    QMouseEvent event(type, at, f.notifier.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&f.notifier, &event);
  };
  const QPoint text(40, 60);
  // The square runs from (146, 6) to (157, 17) inclusive, so its centre is (151, 11).
  const QPoint close = CTaskbarNotifier::kCloseSquare.center();
  send(QEvent::MouseMove, text);
  EXPECT_TRUE(f.notifier.Highlighted());
  EXPECT_EQ(f.notifier.cursor().shape(), Qt::PointingHandCursor);
  send(QEvent::MouseMove, close);
  // The close square is inside the popup but does not count as its text, so moving onto it ends
  // the highlight and the hand cursor.
  EXPECT_FALSE(f.notifier.Highlighted());
  EXPECT_EQ(f.notifier.cursor().shape(), Qt::ArrowCursor);
  // The release alone counts as the click; no press was sent before it.
  send(QEvent::MouseButtonRelease, text);
  EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kWaiting);  // the popup stays
  send(QEvent::MouseButtonRelease, close);
  EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kHidden);
  // Both messages carry the wparam and lparam given to ShowPopup. Comparing the whole list also
  // shows that the two moves posted nothing.
  EXPECT_EQ(f.frame.posted, (std::vector<RecordingTarget::Posted>{{2026, 11, 12}, {2027, 11, 12}}));
}

TEST(TaskbarNotifierTest, TextTooLongForTheSkinEndsWithAnEllipsis) {
  const QFont font = QApplication::font();
  const QSize area(164, 100);
  const QStringList short_text = LayoutNotifierText("New message", font, area);
  EXPECT_EQ(short_text, QStringList({"New message"}));
  const QStringList lines = LayoutNotifierText(
      QString("A message with a very long subject line indeed. ").repeated(10), font, area);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
  // The lines stacked at the font's full height must fit the area, and each line, the one with the
  // ellipsis included, must fit its width.
  EXPECT_LE(static_cast<int>(lines.size()) * QFontMetrics(font).height(), area.height());
  for (const QString& line : lines) EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 164);
}

TEST(TaskbarNotifierTest, TheLongestTextLeavesTheCloseSquareClearAndClickable) {
  NotifierFixture f;
  ASSERT_TRUE(f.notifier.SetSkinBitmap(kBitmapNotifierSkin));
  // 90 tenths are 9 points, and style 4 underlines the highlighted text. The layout check near the
  // end has to use the same font, Arial at 9 points.
  f.notifier.SetTextFonts("Arial", 90, 0, 4);
  const QRect text_rect = f.notifier.TextRect();
  EXPECT_FALSE(text_rect.intersects(CTaskbarNotifier::kCloseSquare));
  EXPECT_TRUE(QRect(QPoint(0, 0), f.skin).contains(text_rect));
  // The mark at the left of the top row is kept clear too.
  EXPECT_FALSE(text_rect.intersects(QRect(6, 4, 16, 16)));

  f.notifier.ShowPopup(QString("An announcement far longer than the popup can hold; ").repeated(40),
                       2030, 2031, 5, 6);
  f.notifier.Run(CTaskbarNotifier::kShowTimer);
  ASSERT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kWaiting);
  // Skin and shot are brought to the same opaque format, so their pixel() values can be compared
  // directly.
  const QImage skin = LoadBitmapResource(kBitmapNotifierSkin).convertToFormat(QImage::Format_RGB32);
  // The normal pass has to come first, because the highlight is off until the second pass sends
  // its mouse move.
  for (const bool hover : {false, true}) {
    SCOPED_TRACE(hover ? "highlighted" : "normal");
    if (hover) {
      const QPoint at = text_rect.center();
      QMouseEvent move(QEvent::MouseMove, at, f.notifier.mapToGlobal(at), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(&f.notifier, &move);
    }
    ASSERT_EQ(f.notifier.Highlighted(), hover);
    const QImage shot = f.notifier.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), f.skin);
    // Only the text rectangle differs from the skin: the text wraps and ends inside it.
    bool text_drawn = false;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        // Only pixels that differ from the skin can be text, so only they must lie in the text
        // rectangle. Without text_drawn the loop would also pass if no text were painted at all.
        if (shot.pixel(x, y) == skin.pixel(x, y)) continue;
        ASSERT_TRUE(text_rect.contains(x, y)) << x << "," << y;
        text_drawn = true;
      }
    }
    EXPECT_TRUE(text_drawn);
  }
  const QStringList lines =
      LayoutNotifierText(f.notifier.Text(), QFont("Arial", 9), text_rect.size());
  ASSERT_GT(lines.size(), 1);
  EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));

  // A real click on the close square hides the popup and posts the close message.
  QTest::mouseClick(&f.notifier, Qt::LeftButton, Qt::NoModifier,
                    CTaskbarNotifier::kCloseSquare.center());
  EXPECT_EQ(f.notifier.CurrentState(), CTaskbarNotifier::kHidden);
  // The close message stands alone: neither the hover nor the click on the square posted 2030.
  EXPECT_EQ(f.frame.posted, (std::vector<RecordingTarget::Posted>{{2031, 5, 6}}));
}

// At a device pixel ratio of 2 the skin is drawn with twice the pixels, not the skin of ratio
// 1 blown up, and the popup paints that drawing: on a screen scaled by 2 its every pixel
// outside the text rectangle is the skin's of ratio 2.
TEST(TaskbarNotifierTest, TheSkinIsDrawnForTheScreensPixelRatio) {
  const QImage one = LoadBitmapResource(kBitmapNotifierSkin);
  const QImage two = LoadBitmapResource(kBitmapNotifierSkin, 2.0);
  EXPECT_EQ(one.devicePixelRatio(), 1.0);
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  ASSERT_EQ(two.size(), one.size() * 2);
  EXPECT_EQ(two.deviceIndependentSize(), QSizeF(one.size()));
  // A ratio of 1.5 gets the drawing of ratio 2, which has more pixels than needed rather than
  // fewer.
  EXPECT_EQ(LoadBitmapResource(kBitmapNotifierSkin, 1.5).devicePixelRatio(), 2.0);
  // The fast transformation repeats pixels without blending, so each skin pixel becomes a 2 x 2
  // block.
  const QImage blown_up = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB32);
  // The mark and the close square's cross are where a blown-up skin shows its blocks.
  for (const QRect units : {QRect(6, 4, 16, 16), CTaskbarNotifier::kCloseSquare}) {
    // Corner and size are doubled, not the two corners, because QRect's right and bottom are
    // inclusive: the close square's right edge becomes 292 + 24 - 1 = 315, while 157 * 2 = 314
    // would lose a column.
    const QRect pixels(units.topLeft() * 2, units.size() * 2);
    EXPECT_NE(two.copy(pixels).convertToFormat(QImage::Format_RGB32), blown_up.copy(pixels))
        << units.x() << "," << units.y();
  }

  // The body reports through its returned string instead of the EXPECT macros; the string stays
  // empty when every check in it holds.
  ExpectAtScaleFactor("2", [] {
    std::ostringstream problems;
    NotifierFixture f;
    if (!f.notifier.SetSkinBitmap(kBitmapNotifierSkin)) return std::string("no skin");
    f.notifier.SetTextFonts("Arial", 90, 0, 4);
    f.notifier.ShowPopup(
        QString("An announcement far longer than the popup can hold; ").repeated(9), 2030, 2031, 5,
        6);
    f.notifier.Run(CTaskbarNotifier::kShowTimer);
    // The popup's rectangle stays in device-independent units, while the grab below has twice as
    // many pixels each way.
    if (f.notifier.CurrentRect().size() != QSize(164, 100)) problems << "popup not 164 x 100; ";
    const QImage shot = f.notifier.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage skin =
        LoadBitmapResource(kBitmapNotifierSkin, 2.0).convertToFormat(QImage::Format_RGB32);
    // The loops below index both images by the shot's size, so a mismatch has to return before
    // them.
    if (shot.size() != QSize(328, 200) || skin.size() != shot.size()) {
      problems << "shot " << shot.width() << "x" << shot.height() << "; ";
      return problems.str();
    }
    const QRect text = f.notifier.TextRect();
    const QRect text_pixels(text.topLeft() * 2, text.size() * 2);
    int outside = 0;
    bool text_drawn = false;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, y) == skin.pixel(x, y)) continue;
        if (text_pixels.contains(x, y)) {
          text_drawn = true;
        } else if (outside++ == 0) {
          // Only the first stray pixel is described, since a wrong skin could differ in thousands
          // of them.
          problems << "first pixel unlike the skin of ratio 2 outside the text: " << x << "," << y
                   << "; ";
        }
      }
    }
    if (!text_drawn) problems << "no text drawn; ";
    return problems.str();
  });
}

TEST(TaskbarNotifierTest, TheNormalTextReadsOnEveryPartOfTheSkin) {
  // WCAG 2 contrast ratio of two colours.
  auto luminance = [](const QColor& c) {
    // Turns an sRGB component between 0 and 1 into linear light: a straight line near black and a
    // power curve above it.
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  auto contrast = [&](const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour is on top, so the order of the arguments does not matter. Black on white
    // gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  NotifierFixture f;
  ASSERT_TRUE(f.notifier.SetSkinBitmap(kBitmapNotifierSkin));
  const QImage skin = LoadBitmapResource(kBitmapNotifierSkin);
  const QRect area = f.notifier.TextRect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Each row is checked at every seventh column. The bounds use <= because QRect's right and
    // bottom are inclusive.
    for (int x = area.left(); x <= area.right(); x += 7) {
      const QColor back = skin.pixelColor(x, y);
      // 4.5 is the lowest ratio WCAG accepts at level AA for text of normal size.
      ASSERT_GE(contrast(CTaskbarNotifier::kNormalTextColour, back), 4.5) << x << "," << y;
      ASSERT_GE(contrast(CTaskbarNotifier::kHighlightedTextColour, back), 4.5) << x << "," << y;
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_gui
