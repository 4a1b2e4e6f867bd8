/*
 * Finds its result by trial division, testing each number above n in turn against divisors up to a
 * fixed bound.
 */
#include "engine/base/next_prime.h"

namespace vaulder {

uint32_t NextPrime(uint32_t n) {
  uint64_t limit = 0;
  while (limit * limit < n) ++limit;
  for (uint64_t candidate = uint64_t{n} + 1;; ++candidate) {
    bool divisible = false;
    for (uint64_t d = 2; d <= limit && !divisible; ++d) divisible = candidate % d == 0;
    if (!divisible) return static_cast<uint32_t>(candidate);
  }
}

}  // namespace vaulder
