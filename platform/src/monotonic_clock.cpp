#include "platform/monotonic_clock.h"

#include <time.h>

namespace platform {
namespace {

class SystemMonotonicClockImpl final : public MonotonicClock {
 public:
  int64_t NowMilliseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  // Time moves only by itself: there is nothing to tell a watcher.
  void Watch(ManualResetEvent*) override {}
  void Unwatch(ManualResetEvent*) override {}
};

}  // namespace

MonotonicClock& SystemMonotonicClock() {
  static SystemMonotonicClockImpl clock;
  return clock;
}

}  // namespace platform
