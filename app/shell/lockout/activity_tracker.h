// The inactivity lockout's activity tracker: an application-wide event filter that notes the
// time of the last event a person made (keys, buttons, moves to a new position, wheel, focus,
// activation, hover, touch, tablet). It sees every event of the GUI thread before its
// receiver, so it stays cheap: one range test, one table lookup and, for activity, one clock
// read; no allocation.
#ifndef APP_SHELL_LOCKOUT_ACTIVITY_TRACKER_H
#define APP_SHELL_LOCKOUT_ACTIVITY_TRACKER_H

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <array>
#include <cstdint>

namespace platform {
class Clock;
}

namespace vaulder_app {

// GUI thread only. The tracker never consumes an event.
class ActivityTracker : public QObject {
 public:
  static constexpr int kTableSize = 1024;
  using Table = std::array<bool, kTableSize>;

  // The last activity time starts at the clock's now. `clock` must outlive the tracker.
  explicit ActivityTracker(platform::Clock& clock);
  ~ActivityTracker() override;

  // Watches every event of the application (qApp's filter) until the tracker is destroyed.
  void Install();

  int64_t LastActivity() const { return last_activity_; }
  void SetLastActivity(int64_t seconds) { last_activity_ = seconds; }

  // Whether events of a type count as activity (moves only to a new position). Types of
  // kTableSize or more never do: the program's own posted messages live up there.
  static bool IsActivityType(int type) {
    return type >= 0 && type < kTableSize && ActivityTable()[static_cast<size_t>(type)];
  }
  static const Table& ActivityTable();

  // The filter as the application calls it; also the entry for tests and the benchmark.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A move counts only when the pointer is somewhere new: an event repeated at one point (the
  // platform's synthetic moves, the same move delivered to each parent) is not a person.
  bool MovedToNewPosition(QEvent* event);

  platform::Clock& clock_;
  int64_t last_activity_;
  QPointF last_position_{-1e9, -1e9};
  bool installed_ = false;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_LOCKOUT_ACTIVITY_TRACKER_H
