// Wall clock and sleeping, behind one interface so that tests can move time by hand.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <chrono>
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t Now() = 0;
  // Blocks the calling thread for about `duration`.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The process-wide real clock (time(2) and nanosleep). Thread-safe; lives for the process.
Clock& SystemClock();

// A clock for tests: Now() answers the set time; Sleep() returns at once and advances the
// time by the duration, rounded down to whole seconds, keeping the remainder. Not
// thread-safe.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t now = 0) : now_(now) {}
  int64_t Now() override { return now_; }
  void Sleep(std::chrono::milliseconds duration) override {
    slept_ += duration;
    ++sleeps_;
    pending_ms_ += duration.count();
    now_ += pending_ms_ / 1000;
    pending_ms_ %= 1000;
  }
  void Set(int64_t now) { now_ = now; }
  std::chrono::milliseconds total_slept() const { return slept_; }
  int sleep_count() const { return sleeps_; }

 private:
  int64_t now_;
  int64_t pending_ms_ = 0;
  std::chrono::milliseconds slept_{0};
  int sleeps_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_CLOCK_H
