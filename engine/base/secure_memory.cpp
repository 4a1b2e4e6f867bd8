/*
 * Zeroes each block on release, shows it to an optional observer held in one process-wide atomic
 * pointer, and only then frees it.
 */
#include "engine/base/secure_memory.h"

#include <string.h>

#include <atomic>
#include <new>

namespace vaulder {

namespace {
std::atomic<secure_release_observer> g_release_observer{nullptr};
}

void secure_wipe(void* data, size_t n) {
  if (data != nullptr && n != 0) explicit_bzero(data, n);
}

uint8_t* secure_allocate(size_t n) {
  if (n == 0) return nullptr;
  return new uint8_t[n];
}

void secure_release(uint8_t* block, size_t n) {
  if (block == nullptr) return;
  secure_wipe(block, n);
  // The pointer is loaded once, so a concurrent change cannot make it null between the test and
  // the call.
  if (secure_release_observer observer = g_release_observer.load(std::memory_order_acquire)) {
    observer(block, n);
  }
  delete[] block;
}

void set_secure_release_observer(secure_release_observer observer) {
  g_release_observer.store(observer, std::memory_order_release);
}

}  // namespace vaulder
