// Where the public-key code takes its random numbers from: one bounded draw at a time.
//
// The library's generator (one per session) implements this; tests may give a seeded
// stand-in. Key generation, signature nonces and blinding factors all draw through it, so a
// generator failure reaches the caller as the status of the operation that drew.
#ifndef QUILLON_RANDOM_DRAW_SOURCE_H
#define QUILLON_RANDOM_DRAW_SOURCE_H

#include <cstdint>

#include "math/bigint.h"

namespace quillon::random {

class DrawSource {
 public:
  virtual ~DrawSource() = default;

  // Sets `out` to a value x with 1 <= x <= bound - 1, for a bound of at least 2. Returns 0,
  // or the generator's failure status (for example QN_RNG_TEST_FAILED), leaving `out` zero.
  [[nodiscard]] virtual int32_t draw(const math::BigInt& bound, math::BigInt& out) noexcept = 0;
};

}  // namespace quillon::random

#endif  // QUILLON_RANDOM_DRAW_SOURCE_H
