// The GUI thread's longest pause while it is measured: a timer due every few milliseconds notes
// how late each of its runs comes, less the time the thread spent waiting for a processor in
// between (the kernel's run-queue wait, /proc/thread-self/schedstat). What remains is time the
// thread was held, by work of its own or by a wait, say on another process; cores kept busy by
// other programs do not count. Without the kernel's figure the whole lateness counts. While it
// measures, the test waits with RunUntil, in an event loop as the program's: QTest::qWaitFor
// sleeps between its rounds, which would count as pauses. Header-only; GUI thread.
#ifndef GUI_COMPONENTS_TESTING_GUI_PAUSE_PROBE_H
#define GUI_COMPONENTS_TESTING_GUI_PAUSE_PROBE_H

#include <fcntl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace vaulder_gui {

class GuiPauseProbe {
 public:
  static constexpr int kIntervalMs = 5;

  GuiPauseProbe() : schedstat_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    clock_.start();
    waited_ = RunQueueWaitMs();
    timer_.start(kIntervalMs);
  }
  ~GuiPauseProbe() {
    if (schedstat_ >= 0) close(schedstat_);
  }
  GuiPauseProbe(const GuiPauseProbe&) = delete;
  GuiPauseProbe& operator=(const GuiPauseProbe&) = delete;

  // Runs the event loop until `done` holds, at most `wait_ms`; whether it holds.
  static bool RunUntil(const std::function<bool()>& done, int wait_ms) {
    QEventLoop loop;
    QTimer check;
    const QDeadlineTimer deadline(wait_ms);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (done() || deadline.hasExpired()) loop.quit();
    });
    check.start(kIntervalMs);
    if (!done()) loop.exec();
    return done();
  }
  // How much later than due the timer ran at worst, in milliseconds, a pause still going on
  // included.
  qint64 LongestPauseMs() const {
    return std::max(longest_,
                    clock_.elapsed() - last_ - kIntervalMs - (RunQueueWaitMs() - waited_));
  }
  // The same with the time spent waiting for a processor counted: what a person at a loaded
  // machine saw. For failure messages.
  qint64 LongestLatenessMs() const {
    return std::max(longest_late_, clock_.elapsed() - last_ - kIntervalMs);
  }

 private:
  void Tick() {
    const qint64 now = clock_.elapsed();
    const qint64 waited = RunQueueWaitMs();
    longest_ = std::max(longest_, now - last_ - kIntervalMs - (waited - waited_));
    longest_late_ = std::max(longest_late_, now - last_ - kIntervalMs);
    last_ = now;
    waited_ = waited;
  }
  // The thread's time waiting to run since it started (the second figure of schedstat, in
  // nanoseconds); 0 when the kernel does not tell.
  qint64 RunQueueWaitMs() const {
    char text[96] = {};
    if (schedstat_ < 0 || pread(schedstat_, text, sizeof(text) - 1, 0) <= 0) return 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
    return static_cast<qint64>(waiting / 1000000);
  }

  const int schedstat_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 waited_ = 0;
  qint64 longest_ = 0;
  qint64 longest_late_ = 0;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_GUI_PAUSE_PROBE_H
