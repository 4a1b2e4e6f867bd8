/*
 * Launches real balloons on a shown dialog, feeds them mouse, key and timer events, and checks
 * their geometry, window mask, button state and closing. Where a test holds a balloon in a
 * QPointer, the pointer turns null once the balloon has deleted itself, and WaitFor keeps the
 * event loop running until then. The option words 0x300 and 0x320 both switch the fades off, the
 * second adding a close button, and a timeout of 0 leaves a balloon open until something else
 * closes it.
 */
#include "gui_components/balloon/balloon_help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <functional>
#include <sstream>
#include <string>

#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/testing/scale_factor_child.h"

namespace vaulder_gui {
namespace {

// Runs events until `done` or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QTest::qWait(5);
  // Asked once more after the loop, so a condition that came true during the last wait still
  // counts; `done` must bear repeated calls.
  return done();
}

// Returns the first balloon among the dialog's descendants, or nullptr. CBalloonHelp declares no
// Q_OBJECT, so its meta-object is QWidget's and dynamic_cast is what tells it from other widgets.
CBalloonHelp* Balloon(QWidget* dialog) {
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    if (auto* balloon = dynamic_cast<CBalloonHelp*>(child)) return balloon;
  }
  return nullptr;
}

// The dialog is the parent of `field` and deletes it, so the raw pointer is good for as long as
// the fixture lives.
struct DialogFixture {
  DialogFixture() {
    dialog.setGeometry(40, 40, 300, 200);
    field = new QLineEdit(&dialog);
    field->setGeometry(10, 10, 120, 24);
    dialog.show();
  }
  QDialog dialog;
  QLineEdit* field;
};

TEST(BalloonHelpTest, ShowBalloonTipPointsAtTheControlAndClosesItself) {
  DialogFixture f;
  ShowBalloonTip(f.field, "Vaulder - Password", "The passwords do not match.", &f.dialog,
                 QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
  QPointer<CBalloonHelp> balloon = Balloon(&f.dialog);
  ASSERT_FALSE(balloon.isNull());
  EXPECT_TRUE(balloon->isVisible());
  // The mask 0x3F0 picks the bits from 0x10 to 0x200. 0x330 is 0x10 + 0x20 + 0x100 + 0x200: delete
  // on close, close button and no fades, with inner shadow and topmost off.
  EXPECT_EQ(balloon->Options() & 0x3F0u, 0x330u);
  // The centre of the 120 x 24 field, in screen coordinates as the balloon's `pos()` is.
  const QPoint anchor = f.field->mapToGlobal(QPoint(60, 12));
  EXPECT_EQ(balloon->Geometry().quadrant, 1);  // top left: below the field
  EXPECT_EQ(balloon->pos() + balloon->Geometry().tail[1], anchor);
  // In quadrant 1 the body starts at y = 20, so (0, 0) lies above it, in the strip that the tail
  // alone reaches into.
  EXPECT_FALSE(balloon->mask().isEmpty());
  EXPECT_FALSE(balloon->mask().contains(QPoint(0, 0)));  // a rounded corner
  EXPECT_EQ(balloon->HeaderSize().height(), 16);
  EXPECT_TRUE(WaitFor([&] { return balloon->Opacity() == 255; }, 500));
  // Replaces the 5-second timeout, which would outlast the 2 seconds WaitFor allows.
  balloon->SetTimeout(30);
  EXPECT_TRUE(WaitFor([&] { return balloon.isNull(); }));
}

// On a screen scaled by 2 the warning icon keeps its 16 units but is drawn with 32 pixels,
// filled by the icon and painted pixel for pixel; at scale 1 it is the 16-pixel bitmap. The
// icon here is drawn at 32 pixels only, as a desktop theme's warning icon is.
TEST(BalloonHelpTest, TheIconIsDrawnForTheScreensPixelRatio) {
  // Reports problems as text, empty when there are none, so that one lambda serves both the direct
  // call and ExpectAtScaleFactor.
  const auto check = [] {
    std::ostringstream problems;
    DialogFixture f;
    QPixmap red(32, 32);
    red.fill(Qt::red);
    ShowBalloonTip(f.field, "Vaulder - Password", "The passwords do not match.", &f.dialog,
                   QIcon(red));
    CBalloonHelp* balloon = Balloon(&f.dialog);
    if (balloon == nullptr) return std::string("no balloon");
    const int ratio = static_cast<int>(f.dialog.devicePixelRatioF());
    const QPixmap& icon = balloon->IconBitmap();
    if (icon.devicePixelRatio() != ratio || icon.size() != QSize(16, 16) * ratio) {
      problems << "icon of " << icon.width() << " pixels at ratio " << icon.devicePixelRatio()
               << "; ";
    }
    if (balloon->HeaderSize().height() != 16) problems << "header not 16 units high; ";
    const QImage bitmap = icon.toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPoint corner : {QPoint(0, 0), QPoint(bitmap.width() - 1, bitmap.height() - 1)}) {
      if (bitmap.pixelColor(corner) != QColor(Qt::red)) problems << "the icon leaves a margin; ";
    }
    const QImage shot = balloon->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    // The icon starts at the client's corner, which is in window units while the grabbed image is
    // in device pixels: (8, 28) becomes (16, 56) at ratio 2.
    const QPoint at = balloon->Geometry().client.topLeft() * ratio;
    int unlike = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        // Only opaque pixels can be compared, since a translucent one is blended with the
        // balloon's background.
        if (qAlpha(drawn.pixel(x, y)) == 255)
          unlike += shot.pixel(at + QPoint(x, y)) != drawn.pixel(x, y);
      }
    }
    if (unlike != 0) problems << unlike << " icon pixels painted otherwise; ";
    balloon->RequestClose();
    return problems.str();
  };
  EXPECT_EQ(check(), "");
  ExpectAtScaleFactor("2", check);
}

TEST(BalloonHelpTest, TheWindowIsShapedAsBodyAndTail) {
  DialogFixture f;
  const QRect screen = f.dialog.screen()->geometry();
  // One anchor near each corner of the screen, which gives the quadrants 1, 0, 3 and 2 in turn.
  for (const QPoint anchor :
       {QPoint(100, 100), QPoint(screen.width() - 100, 100), QPoint(100, screen.height() - 100),
        QPoint(screen.width() - 100, screen.height() - 100)}) {
    QPointer<CBalloonHelp> balloon =
        CBalloonHelp::LaunchBalloon("Title", "Message", anchor, 0x320, &f.dialog, {}, 0, {});
    ASSERT_FALSE(balloon.isNull());
    const BalloonGeometry& g = balloon->Geometry();
    SCOPED_TRACE(g.quadrant);
    const QPolygon& tail = g.tail;
    // The mean of a triangle's corners lies inside it, whichever way the tail leans.
    const QPoint inside_tail = (tail[0] + tail[1] + tail[2]) / 3;
    EXPECT_TRUE(balloon->mask().contains(inside_tail));
    EXPECT_TRUE(balloon->mask().contains(g.client.center()));
    // A point in the tail's strip but beside the tail must be cut away. Tail points keep between 8
    // and W + 8, so x = W + 12 (the width less 4) is free on the right and x = 4 on the left.
    EXPECT_FALSE(balloon->mask().contains(g.quadrant < 2 ? QPoint(g.window.width() - 4, 4)
                                                         : QPoint(4, g.window.height() - 4)));
    balloon->RequestClose();
    EXPECT_TRUE(WaitFor([&] { return balloon.isNull(); }));
  }
}

// The timeouts of 40 and 400 ms lie far apart, so that the second balloon is still there when the
// first has gone; a timer shared by both would fail here.
TEST(BalloonHelpTest, EachBalloonClosesOnItsOwnTimer) {
  DialogFixture f;
  QPointer<CBalloonHelp> quick =
      CBalloonHelp::LaunchBalloon("A", "first", QPoint(100, 100), 0x300, &f.dialog, {}, 40, {});
  QPointer<CBalloonHelp> slow =
      CBalloonHelp::LaunchBalloon("B", "second", QPoint(300, 300), 0x300, &f.dialog, {}, 400, {});
  ASSERT_TRUE(quick && slow);
  EXPECT_TRUE(WaitFor([&] { return quick.isNull(); }));
  EXPECT_FALSE(slow.isNull());
  EXPECT_TRUE(WaitFor([&] { return slow.isNull(); }));
}

TEST(BalloonHelpTest, TheCloseButtonClosesOnlyWhenReleasedOverIt) {
  DialogFixture f;
  QPointer<CBalloonHelp> balloon = CBalloonHelp::LaunchBalloon("Title", "Message", QPoint(200, 200),
                                                               0x320, &f.dialog, {}, 0, {});
  ASSERT_FALSE(balloon.isNull());
  const QPoint button = balloon->CloseButtonRect().center();
  // The bottom of the client area, where the message is, well off the button in the header.
  const QPoint away = balloon->Geometry().client.bottomLeft();

  QTest::mouseMove(balloon, button);
  EXPECT_EQ(balloon->CloseButtonState(), 0x1000u);
  QTest::mousePress(balloon, Qt::LeftButton, {}, button);
  EXPECT_EQ(balloon->CloseButtonState(), 0x1200u);
  QTest::mouseRelease(balloon, Qt::LeftButton, {}, away);
  // Gives a wrongly started close time to finish; without the wait the next checks could pass too
  // early.
  QTest::qWait(60);
  ASSERT_FALSE(balloon.isNull());
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_EQ(balloon->CloseButtonState(), 0x4000u);

  QTest::mouseClick(balloon, Qt::LeftButton, {}, button);
  EXPECT_TRUE(WaitFor([&] { return balloon.isNull(); }));
}

TEST(BalloonHelpTest, MessagesSizeTheBalloon) {
  DialogFixture f;
  QPointer<CBalloonHelp> empty = CBalloonHelp::LaunchBalloon("Only a title", "", QPoint(100, 100),
                                                             0x320, &f.dialog, {}, 0, {});
  ASSERT_FALSE(empty.isNull());
  EXPECT_EQ(empty->ContentSize(), QSize(0, 0));
  // With no message the height is still header + 0 + 8 + 36: the 8-pixel gap stays.
  EXPECT_EQ(empty->height(), empty->HeaderSize().height() + 8 + 36);

  const QString long_text = QString("A long explanation of what is wrong. ").repeated(40);
  QPointer<CBalloonHelp> wrapped = CBalloonHelp::LaunchBalloon("Title", long_text, QPoint(100, 100),
                                                               0x320, &f.dialog, {}, 0, {});
  ASSERT_FALSE(wrapped.isNull());
  // The message wraps at half the screen's width. Lines break between words, so the widest falls a
  // little short of that, here by less than 80 pixels.
  const int half = f.dialog.screen()->geometry().width() / 2;
  EXPECT_LE(wrapped->ContentSize().width(), half);
  EXPECT_GT(wrapped->ContentSize().width(), half - 80);
  EXPECT_GT(wrapped->ContentSize().height(), 3 * QFontMetrics(QApplication::font()).height());
  empty->RequestClose();
  wrapped->RequestClose();
  EXPECT_TRUE(WaitFor([&] { return empty.isNull() && wrapped.isNull(); }));
}

TEST(BalloonHelpTest, OptionalClosesOnKeysAndMouseButtons) {
  DialogFixture f;
  QPointer<CBalloonHelp> keyed =
      CBalloonHelp::LaunchBalloon("Keys", "Any key closes me.", QPoint(100, 100),
                                  CBalloonHelp::kCloseOnKeyPress | 0x300, &f.dialog, {}, 0, {});
  ASSERT_FALSE(keyed.isNull());
  // The key goes to the field and not to the balloon, which must notice it all the same.
  QTest::keyClick(f.field, Qt::Key_A);
  EXPECT_TRUE(WaitFor([&] { return keyed.isNull(); }));

  QPointer<CBalloonHelp> clicked =
      CBalloonHelp::LaunchBalloon("Mouse", "A right click closes me.", QPoint(100, 100),
                                  CBalloonHelp::kCloseOnRButtonUp | 0x300, &f.dialog, {}, 0, {});
  ASSERT_FALSE(clicked.isNull());
  // Without a close button in the options, a click in the client area can only act through the
  // mouse options, so the left one must leave the balloon open.
  QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->Geometry().client.center());
  QTest::qWait(40);
  EXPECT_FALSE(clicked.isNull());
  QTest::mouseClick(clicked, Qt::RightButton, {}, clicked->Geometry().client.center());
  EXPECT_TRUE(WaitFor([&] { return clicked.isNull(); }));
}

// There is no fixture here because a shown dialog could be the active window, which Create falls
// back on when the parent is null. The first check makes sure of that precondition.
TEST(BalloonHelpTest, WithoutAnyWindowNothingIsShown) {
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_EQ(CBalloonHelp::LaunchBalloon("T", "M", QPoint(1, 1), 0x320, nullptr, {}, 0, {}),
            nullptr);
}

}  // namespace
}  // namespace vaulder_gui
