#include "app/shell/lockout/activity_tracker.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include "platform/clock.h"

namespace vaulder_app {
namespace {

// The event types a person makes. Moves are further checked for a new position.
constexpr QEvent::Type kActivityTypes[] = {
    // keys and typed text
    QEvent::KeyPress,
    QEvent::KeyRelease,
    QEvent::ShortcutOverride,
    QEvent::Shortcut,
    QEvent::InputMethod,
    // buttons, moves and the wheel, in the client area and on the frame
    QEvent::MouseButtonPress,
    QEvent::MouseButtonRelease,
    QEvent::MouseButtonDblClick,
    QEvent::MouseMove,
    QEvent::Wheel,
    QEvent::NonClientAreaMouseButtonPress,
    QEvent::NonClientAreaMouseButtonRelease,
    QEvent::NonClientAreaMouseButtonDblClick,
    QEvent::NonClientAreaMouseMove,
    QEvent::Enter,
    QEvent::Leave,
    QEvent::ContextMenu,
    // hover
    QEvent::HoverEnter,
    QEvent::HoverLeave,
    QEvent::HoverMove,
    // focus and activation
    QEvent::FocusIn,
    QEvent::FocusOut,
    QEvent::FocusAboutToChange,
    QEvent::WindowActivate,
    QEvent::WindowDeactivate,
    QEvent::ActivationChange,
    // touch
    QEvent::TouchBegin,
    QEvent::TouchUpdate,
    QEvent::TouchEnd,
    QEvent::TouchCancel,
    // tablet
    QEvent::TabletPress,
    QEvent::TabletMove,
    QEvent::TabletRelease,
    QEvent::TabletEnterProximity,
    QEvent::TabletLeaveProximity,
};

constexpr ActivityTracker::Table MakeTable() {
  ActivityTracker::Table table{};
  for (QEvent::Type type : kActivityTypes) table[static_cast<size_t>(type)] = true;
  return table;
}

// Every listed type indexes the table: one at 1024 or above would not compile.
constexpr bool AllBelowTableSize() {
  for (QEvent::Type type : kActivityTypes) {
    if (static_cast<int>(type) < 0 || static_cast<int>(type) >= ActivityTracker::kTableSize) {
      return false;
    }
  }
  return true;
}
static_assert(AllBelowTableSize(), "an activity event type lies outside the activity table");

constexpr ActivityTracker::Table kTable = MakeTable();

}  // namespace

const ActivityTracker::Table& ActivityTracker::ActivityTable() { return kTable; }

ActivityTracker::ActivityTracker(platform::Clock& clock)
    : clock_(clock), last_activity_(clock.Now()) {}

ActivityTracker::~ActivityTracker() {
  if (installed_ && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(this);
  }
}

void ActivityTracker::Install() {
  if (installed_ || QCoreApplication::instance() == nullptr) return;
  QCoreApplication::instance()->installEventFilter(this);
  installed_ = true;
}

bool ActivityTracker::MovedToNewPosition(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::HoverMove:
    case QEvent::TabletMove:
      break;
    default:
      return true;
  }
  // Mouse, hover and tablet events are all single-point events with a screen position.
  const QPointF position = static_cast<QSinglePointEvent*>(event)->globalPosition();
  if (position == last_position_) return false;
  last_position_ = position;
  return true;
}

bool ActivityTracker::eventFilter(QObject*, QEvent* event) {
  const int type = event->type();
  if (type >= kTableSize || !kTable[static_cast<size_t>(type)]) return false;
  if (!MovedToNewPosition(event)) return false;
  last_activity_ = clock_.Now();
  return false;
}

}  // namespace vaulder_app
