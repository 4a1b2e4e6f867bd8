// A monotonic millisecond clock for deadlines, behind an interface so that tests can move
// time by hand instead of waiting.
//
// Waiters that sleep until a deadline (poll with a timeout computed from NowMilliseconds)
// also watch a ManualResetEvent through Watch: a clock moved by hand sets every watched event,
// so the waiter wakes and computes its timeout again. The system clock moves only by itself
// and never sets them.
#ifndef PLATFORM_MONOTONIC_CLOCK_H
#define PLATFORM_MONOTONIC_CLOCK_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/manual_reset_event.h"

namespace platform {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  // Milliseconds since an arbitrary fixed origin; never decreases.
  virtual int64_t NowMilliseconds() = 0;
  // Registers / removes an event to be set whenever the time is moved by hand. Thread-safe;
  // a watched event must outlive its registration.
  virtual void Watch(ManualResetEvent* event) = 0;
  virtual void Unwatch(ManualResetEvent* event) = 0;
};

// CLOCK_MONOTONIC. Thread-safe; lives for the process.
MonotonicClock& SystemMonotonicClock();

// A clock for tests: the time stands still until Advance moves it. Thread-safe.
class FakeMonotonicClock final : public MonotonicClock {
 public:
  explicit FakeMonotonicClock(int64_t now = 1000000) : now_(now) {}
  int64_t NowMilliseconds() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void Watch(ManualResetEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    watchers_.push_back(event);
  }
  void Unwatch(ManualResetEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(watchers_, event);
  }
  // Moves the time forward and wakes every watcher.
  void Advance(int64_t milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += milliseconds;
    for (ManualResetEvent* event : watchers_) event->Set();
  }

 private:
  std::mutex mutex_;
  int64_t now_;                              // guarded by mutex_
  std::vector<ManualResetEvent*> watchers_;  // guarded by mutex_
};

}  // namespace platform

#endif  // PLATFORM_MONOTONIC_CLOCK_H
