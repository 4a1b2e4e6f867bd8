// Reduction of a double-length product modulo the field polynomial, shared by the two
// multiplication kernels. Internal to the GF(2^m) code.
//
// The product c (2 * kLimbs limbs, degree below 2m - 1) is folded from the top limb down:
// a bit at x^(m + j) equals x^j * (x^K1 + x^K2 + x^K3 + 1) modulo the polynomial, so each
// high limb is added back at fixed offsets. Every offset is a compile-time constant once the
// loops are unrolled, which gives each polynomial its own straight-line reduction.
#ifndef QUILLON_MATH_GF2M_REDUCE_H
#define QUILLON_MATH_GF2M_REDUCE_H

#include <cstddef>
#include <cstdint>

namespace quillon::math::gf2m_detail {

// c ^= t * x^p for a limb t; c must have a limb above the one bit p falls in.
__attribute__((always_inline)) inline void xor_at(uint64_t* c, unsigned p, uint64_t t) noexcept {
  const unsigned w = p / 64;
  const unsigned s = p % 64;
  c[w] ^= t << s;
  if (s != 0) c[w + 1] ^= t >> (64 - s);
}

template <class P>
__attribute__((always_inline)) inline void fold_at(uint64_t* c, unsigned p, uint64_t t) noexcept {
  xor_at(c, p, t);
  xor_at(c, p + P::kK1, t);
  if constexpr (!P::kTrinomial) {
    xor_at(c, p + P::kK2, t);
    xor_at(c, p + P::kK3, t);
  }
}

// r (kLimbs limbs) = c mod the polynomial; c (2 * kLimbs limbs) is used as scratch.
template <class P>
__attribute__((always_inline)) inline void reduce(uint64_t* r, uint64_t* c) noexcept {
  constexpr unsigned kM = P::kM;
  constexpr int kLimbs = (kM + 63) / 64;
  static_assert(kM > 64 + P::kK1, "the folds must land below the limb being folded");
#pragma GCC unroll 16
  for (int i = 2 * kLimbs - 1; i >= kLimbs; --i) {
    fold_at<P>(c, 64 * i - kM, c[i]);
  }
  if constexpr (kM % 64 != 0) {
    const uint64_t t = c[kLimbs - 1] >> (kM % 64);
    c[kLimbs - 1] &= (uint64_t{1} << (kM % 64)) - 1;
    fold_at<P>(c, 0, t);
  }
#pragma GCC unroll 16
  for (int i = 0; i < kLimbs; ++i) r[i] = c[i];
}

}  // namespace quillon::math::gf2m_detail

#endif  // QUILLON_MATH_GF2M_REDUCE_H
