// The inactivity lockout's activity tracker sees every event of the GUI thread before its
// receiver. BM_Lockout_Tracker delivers events through it (a key press, a mouse move to a new
// place, a timer event: two that count as activity with their clock read, one that does not)
// against the same events delivered through a filter that returns at once (counter
// vs_empty_filter = the empty filter's time / ours; 1 would be a tracker that costs nothing).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QTimerEvent>

#include "app/shell/lockout/activity_tracker.h"
#include "compare_with_openssl.h"
#include "platform/clock.h"

namespace {

class EmptyFilter final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent*) override { return false; }
};

// The three events, the move alternating between two places so that every move is new.
struct Events {
  QKeyEvent key{QEvent::KeyPress, Qt::Key_A, Qt::NoModifier};
  QMouseEvent move_a{QEvent::MouseMove, QPointF(3, 3), QPointF(40, 40),
                     Qt::NoButton,      Qt::NoButton,  Qt::NoModifier};
  QMouseEvent move_b{QEvent::MouseMove, QPointF(4, 3), QPointF(41, 40),
                     Qt::NoButton,      Qt::NoButton,  Qt::NoModifier};
  QTimerEvent timer{1};
  bool flip = false;

  void SendTo(QObject& receiver) {
    QCoreApplication::sendEvent(&receiver, &key);
    QCoreApplication::sendEvent(&receiver, flip ? &move_a : &move_b);
    QCoreApplication::sendEvent(&receiver, &timer);
    flip = !flip;
  }
};

void BM_Lockout_Tracker(benchmark::State& state) {
  vaulder_app::ActivityTracker tracker(platform::SystemClock());
  EmptyFilter empty;
  QObject tracked;
  QObject plain;
  tracked.installEventFilter(&tracker);
  plain.installEventFilter(&empty);
  Events ours;
  Events theirs;
  vaulder_bench::compare_with_peer(
      state, 0, [&] { ours.SendTo(tracked); }, [&] { theirs.SendTo(plain); }, "vs_empty_filter");
  benchmark::DoNotOptimize(tracker.LastActivity());
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_Lockout_Tracker);

}  // namespace
