// a·b mod n for plain values through a Montgomery context: both factors are brought into
// Montgomery form (reduced first), multiplied, and the product brought back. Working limbs are
// wiped, so secret factors leave nothing behind on the stack.
#ifndef QUILLON_MATH_MONTGOMERY_PRODUCT_H
#define QUILLON_MATH_MONTGOMERY_PRODUCT_H

#include <string.h>

#include "math/bigint.h"
#include "math/montgomery.h"

namespace quillon::math {

inline BigInt montgomery_product(const Montgomery& mont, const BigInt& a,
                                 const BigInt& b) noexcept {
  uint64_t x[Montgomery::kMaxLimbs];
  uint64_t y[Montgomery::kMaxLimbs];
  mont.to_montgomery(x, a);
  mont.to_montgomery(y, b);
  mont.mul(x, x, y);
  BigInt r = mont.from_montgomery(x);
  explicit_bzero(x, sizeof x);
  explicit_bzero(y, sizeof y);
  return r;
}

}  // namespace quillon::math

#endif  // QUILLON_MATH_MONTGOMERY_PRODUCT_H
