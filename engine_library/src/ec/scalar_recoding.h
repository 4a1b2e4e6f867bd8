// Recodings of a non-negative scalar for the point multiplications.
#ifndef QUILLON_EC_SCALAR_RECODING_H
#define QUILLON_EC_SCALAR_RECODING_H

#include <string.h>

#include <cstddef>
#include <cstdint>

#include "math/bigint.h"

namespace quillon::ec {

// Width-w non-adjacent form: digits least significant first, each 0 or odd with |d| below
// 2^(w-1), at most one non-zero in any w consecutive digits; sum d_i 2^i equals k.
struct Wnaf {
  static constexpr size_t kMaxDigits = 640;
  int8_t digit[kMaxDigits];
  size_t length = 0;

  ~Wnaf() { explicit_bzero(digit, sizeof digit); }
};

// k must be non-negative and below 2^(kMaxDigits - 1); 2 <= w <= 7.
void wnaf_recode(const math::BigInt& k, unsigned w, Wnaf& out) noexcept;

// The comb digit of column c: bit (c + i·columns) of k as bit i, for i below teeth.
inline unsigned comb_digit(const math::BigInt& k, size_t column, size_t columns,
                           unsigned teeth) noexcept {
  unsigned d = 0;
  for (unsigned i = 0; i < teeth; ++i) {
    d |= (k.test_bit(column + i * columns) ? 1u : 0u) << i;
  }
  return d;
}

}  // namespace quillon::ec

#endif  // QUILLON_EC_SCALAR_RECODING_H
