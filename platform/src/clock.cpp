/*
 * Provides the process-wide clock: whole seconds from std::time and real sleeping, through one
 * instance built on the first SystemClock call.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace platform {
namespace {

class RealClock final : public Clock {
 public:
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace platform
