/*
 * Retries a refused post at a fixed pause and enters the fatal stop once the attempts run out.
 */
#include "engine/base/throttled_post.h"

#include "engine/base/fatal_error.h"

namespace vaulder {

namespace {

constexpr int kAttempts = 150;
constexpr std::chrono::milliseconds kPause{100};

}  // namespace

void ThrottledPostMessage(platform::MessageTarget* target, uint32_t message, uintptr_t wparam,
                          intptr_t lparam, platform::Clock& clock) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (target != nullptr && target->Post(message, wparam, lparam)) return;
    // Runs after the last refusal too, so 150 refusals sleep 15,000 ms in all, and a null target
    // waits just as long.
    clock.Sleep(kPause);
  }
  VAULDER_FATAL_TEXT("ThrottledPostMessage", "message queue overflow");
}

}  // namespace vaulder
