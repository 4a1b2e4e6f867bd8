// The operating system's random number generator (getrandom(2), blocking until the kernel's
// pool is initialised).
#ifndef PLATFORM_SYSTEM_RANDOM_H
#define PLATFORM_SYSTEM_RANDOM_H

#include <cstddef>
#include <cstdint>

namespace platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills all `length` bytes or answers false; a short draw is a failure, and on failure the
  // buffer is wiped so that no partial draw is mistaken for random bytes.
  [[nodiscard]] virtual bool Fill(uint8_t* buffer, size_t length) = 0;
};

// The process-wide getrandom source. Thread-safe; lives for the process.
RandomSource& SystemRandom();

// Fills `buffer` through getrandom; see RandomSource::Fill.
[[nodiscard]] bool GetSystemRandom(uint8_t* buffer, size_t length);

}  // namespace platform

#endif  // PLATFORM_SYSTEM_RANDOM_H
