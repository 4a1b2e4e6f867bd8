#include "app/shell/session/off_gui_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using std::chrono::steady_clock;

// Waits, bounded, until `ticks` has grown by `count`; the growth it saw.
int WaitForTicks(const std::atomic<int>& ticks, int count) {
  const int before = ticks.load();
  const auto deadline = steady_clock::now() + std::chrono::seconds(5);
  while (ticks.load() < before + count && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ticks.load() - before;
}

TEST(OffGuiThreadTest, TheGuiThreadRunsItsTimersAndPostsWhileTheWorkRunsElsewhere) {
  std::atomic<int> ticks{0};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(2);
  std::atomic<bool> posted_ran{false};
  bool on_gui_thread = true;
  int ticks_during_work = 0;
  bool work_done = false;
  RunOffGuiThread([&] {
    on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // A GUI thread held by the work would never tick: the wait would run out at its bound.
    ticks_during_work = WaitForTicks(ticks, 3);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { posted_ran = true; }, Qt::QueuedConnection);
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (!posted_ran.load() && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    work_done = true;
  });
  EXPECT_FALSE(on_gui_thread);
  EXPECT_GE(ticks_during_work, 3);
  EXPECT_TRUE(posted_ran.load()) << "a post to the GUI thread runs during the work";
  EXPECT_TRUE(work_done) << "the call returns after the work";
}

TEST(OffGuiThreadTest, WorkThatEndsAtOnceReturnsAtOnce) {
  // The helper's wake-up post may come before the GUI thread waits, or after: either way the
  // call returns, and a post left queued for the gone waker runs nothing.
  for (int i = 0; i < 200; ++i) {
    int runs = 0;
    RunOffGuiThread([&] { ++runs; });
    ASSERT_EQ(runs, 1);
  }
  QCoreApplication::processEvents();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
