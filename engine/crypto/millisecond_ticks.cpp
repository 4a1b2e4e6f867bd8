/*
 * Serves ticks through an atomic function pointer that starts at the steady clock and can be
 * swapped at run time, so each read calls whichever source was installed last.
 */
#include "engine/crypto/millisecond_ticks.h"

#include <atomic>
#include <chrono>

namespace vaulder {

namespace {

uint64_t MonotonicTicks() {
  // Wall clock adjustments do not move this clock.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::atomic<millisecond_tick_source> g_source{MonotonicTicks};

}  // namespace

uint64_t GetMillisecondTicks() { return g_source.load(std::memory_order_acquire)(); }

void SetMillisecondTickSourceForTesting(millisecond_tick_source source) {
  g_source.store(source != nullptr ? source : MonotonicTicks, std::memory_order_release);
}

}  // namespace vaulder
