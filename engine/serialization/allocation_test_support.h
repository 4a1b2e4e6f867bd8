// The largest single allocation a piece of code makes, seen through the address sanitizer's
// allocation hooks: for tests that hostile inputs never allocate in proportion to a
// declared count or length. Only in sanitized builds (__SANITIZE_ADDRESS__).
#ifndef ENGINE_SERIALIZATION_ALLOCATION_TEST_SUPPORT_H
#define ENGINE_SERIALIZATION_ALLOCATION_TEST_SUPPORT_H

#if defined(__SANITIZE_ADDRESS__)

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));

namespace vaulder::serialization_test {

inline std::atomic<bool> g_tracking{false};
inline std::atomic<size_t> g_largest{0};

inline void on_malloc(const volatile void*, size_t size) {
  if (!g_tracking.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
inline void on_free(const volatile void*) {}

// The largest single allocation made while `read` runs.
inline size_t largest_allocation(const std::function<void()>& read) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free);
  EXPECT_TRUE(installed);
  g_largest = 0;
  g_tracking = true;
  read();
  g_tracking = false;
  return g_largest;
}

}  // namespace vaulder::serialization_test

#endif  // __SANITIZE_ADDRESS__

#endif  // ENGINE_SERIALIZATION_ALLOCATION_TEST_SUPPORT_H
