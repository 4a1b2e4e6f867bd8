/*
 * Checks which event types count as activity and that the filter records the clock's time for
 * those that do. The fixture joins a fake clock, a tracker and a plain widget; a delivery sets the
 * clock and then sends the event through the application, so the recorded time tells which event
 * was counted last. Deliveries reach the tracker only after a test has called Install(). A
 * QApplication must already exist, because the fixture holds a QWidget.
 */
#include "app/shell/lockout/activity_tracker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/clock.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

TEST(ActivityTrackerTest, TableMarksWhatAPersonDoesAndNothingElse) {
  const struct {
    QEvent::Type type;
    bool activity;
  } cases[] = {
      {QEvent::KeyPress, true},
      {QEvent::KeyRelease, true},
      {QEvent::InputMethod, true},
      {QEvent::MouseButtonPress, true},
      {QEvent::MouseButtonRelease, true},
      {QEvent::MouseButtonDblClick, true},
      {QEvent::MouseMove, true},
      {QEvent::Wheel, true},
      {QEvent::FocusIn, true},
      {QEvent::FocusOut, true},
      {QEvent::WindowActivate, true},
      {QEvent::WindowDeactivate, true},
      {QEvent::HoverEnter, true},
      {QEvent::HoverMove, true},
      {QEvent::TouchBegin, true},
      {QEvent::TouchEnd, true},
      {QEvent::TabletPress, true},
      {QEvent::TabletMove, true},
      {QEvent::NonClientAreaMouseMove, true},
      {QEvent::Paint, false},
      {QEvent::Timer, false},
      {QEvent::UpdateRequest, false},
      {QEvent::MetaCall, false},
      {QEvent::Move, false},
      {QEvent::Resize, false},
      {QEvent::Show, false},
      {QEvent::LayoutRequest, false},
      {QEvent::WindowStateChange, false},
      {QEvent::User, false},
  };
  // QEvent::User is 1000 and so still inside the table: its false comes from the table entry,
  // while the numbers tested further down are turned away by the range test, 1024 being the first
  // index past the end.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(ActivityTracker::IsActivityType(c.type), c.activity);
  }
  // The program's own messages (engine events 3025 to 3076 among them) lie past the table.
  for (int type : {1024, 3025, 3076, 65535, -1})
    EXPECT_FALSE(ActivityTracker::IsActivityType(type));
}

class ActivityTrackerEventsTest : public ::testing::Test {
 protected:
  // The tracker reads the clock while it is constructed, so its last activity starts at 1000
  // before a single event arrives.
  ActivityTrackerEventsTest() : clock_(1000), tracker_(clock_) {}

  // Delivers the event through the application, as the program's events are.
  void Deliver(QEvent& event, int64_t at) {
    // sendEvent runs the filter before it returns, and the filter reads the clock then, so the
    // time has to be set first.
    clock_.Set(at);
    QApplication::sendEvent(&widget_, &event);
  }
  // The local position stays at (1, 1) because the tracker compares the global one alone.
  static QMouseEvent Move(QPointF global) {
    return QMouseEvent(QEvent::MouseMove, QPointF(1, 1), global, Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
  }

  // Declared before the tracker, which keeps a reference to it: the clock is built earlier and
  // destroyed later.
  platform::FakeClock clock_;
  ActivityTracker tracker_;
  QWidget widget_;
};

TEST_F(ActivityTrackerEventsTest, NotesTheTimeOfInputSeenByTheApplication) {
  EXPECT_EQ(tracker_.LastActivity(), 1000);
  tracker_.Install();

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  Deliver(key, 1100);
  EXPECT_EQ(tracker_.LastActivity(), 1100);

  // Neither type is in the table, so the clock's advance to 1200 and 1210 must leave 1100 in
  // place.
  QPaintEvent paint(QRect(0, 0, 1, 1));
  Deliver(paint, 1200);
  QTimerEvent timer(7);
  Deliver(timer, 1210);
  EXPECT_EQ(tracker_.LastActivity(), 1100);

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(50, 50), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  Deliver(press, 1300);
  EXPECT_EQ(tracker_.LastActivity(), 1300);

  QWheelEvent wheel(QPointF(2, 2), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  Deliver(wheel, 1400);
  EXPECT_EQ(tracker_.LastActivity(), 1400);

  // A focus event has no position. It must take the default branch of MovedToNewPosition, which
  // returns before the cast to QSinglePointEvent.
  QFocusEvent focus(QEvent::FocusIn);
  Deliver(focus, 1500);
  EXPECT_EQ(tracker_.LastActivity(), 1500);
}

TEST_F(ActivityTrackerEventsTest, MovesCountOnlyToANewPosition) {
  tracker_.Install();
  // The stored position starts at (-1e9, -1e9), so the first real move differs from it and counts.
  QMouseEvent first = Move(QPointF(10, 10));
  Deliver(first, 2000);
  EXPECT_EQ(tracker_.LastActivity(), 2000);
  // The same point again, as the platform repeats it when nobody touches the mouse.
  QMouseEvent same = Move(QPointF(10, 10));
  Deliver(same, 2100);
  EXPECT_EQ(tracker_.LastActivity(), 2000);
  // One unit in x is enough: positions are compared for equality, with no minimum distance.
  QMouseEvent moved = Move(QPointF(11, 10));
  Deliver(moved, 2200);
  EXPECT_EQ(tracker_.LastActivity(), 2200);
}

TEST_F(ActivityTrackerEventsTest, NeverConsumesAnEventAndStopsWhenDestroyed) {
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  // The direct call needs no Install(). It does record a time, but the clock still stands at 1000,
  // so the last expectation below is unaffected.
  EXPECT_FALSE(tracker_.eventFilter(&widget_, &key));
  {
    platform::FakeClock clock(5);
    // Destroyed before its clock at the end of the block; the destructor takes the filter off the
    // application.
    ActivityTracker gone(clock);
    gone.Install();
  }
  // The destroyed tracker's filter is gone: delivering still works.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
  Deliver(again, 3000);
  EXPECT_EQ(tracker_.LastActivity(), 1000);  // this one was never installed
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
