// The longest time the GUI thread's event loop went without turning while a probe lives: a
// precise timer every 5 ms notes the gaps between its ticks, so that work done on the GUI
// thread between them (a launch, a wait in a slot) shows as a gap. Header-only.
#ifndef GUI_COMPONENTS_TESTING_GUI_PAUSE_PROBE_H
#define GUI_COMPONENTS_TESTING_GUI_PAUSE_PROBE_H

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace vaulder_gui {

class GuiPauseProbe {
 public:
  GuiPauseProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    clock_.start();
    timer_.start(5);
  }
  // The longest gap so far in milliseconds, counting the time since the last tick.
  qint64 LongestMs() const { return std::max(longest_, clock_.elapsed() - last_); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_GUI_PAUSE_PROBE_H
