// Small primes for trial division and the Miller-Rabin probabilistic primality test.
#ifndef QUILLON_MATH_PRIMES_H
#define QUILLON_MATH_PRIMES_H

#include <cstdint>
#include <span>

#include "math/bigint.h"

namespace quillon::math {

// The primes below 2^13 in ascending order (2, 3, 5, ..., 8191), for trial division.
std::span<const uint16_t> small_primes() noexcept;

// Where the Miller-Rabin bases come from: one 64-bit word per call, uniformly random for a
// test against adversarial input.
class WitnessSource {
 public:
  virtual ~WitnessSource() = default;
  virtual uint64_t next_word() noexcept = 0;
};

// Trial division by the small primes, then `rounds` Miller-Rabin rounds (FIPS 186-4
// C.3.1). With a source the bases are drawn uniformly from [2, n - 2]; without one they are
// the first `rounds` primes (2, 3, 5, ...), which is deterministic and enough for numbers
// chosen at random (key generation) but not for numbers an adversary may have built.
// Negative numbers, 0 and 1 are not prime.
bool is_probable_prime(const BigInt& n, unsigned rounds) noexcept;
bool is_probable_prime(const BigInt& n, unsigned rounds, WitnessSource& source) noexcept;

}  // namespace quillon::math

#endif  // QUILLON_MATH_PRIMES_H
