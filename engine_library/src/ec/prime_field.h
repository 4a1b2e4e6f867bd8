// Arithmetic in GF(p) for the prime curves, on raw arrays of N 64-bit limbs.
//
// Elements are always fully reduced (0 <= a < p) in the field's own representation, so
// equality and zero tests compare limbs. Two representations:
//  - MontgomeryPrimeField<N, p>: a·R mod p with R = 2^(64N), for P-192, P-224, P-256, P-384;
//  - P521Field: the plain value, reduced with the Mersenne form p = 2^521 - 1.
// Addition, subtraction, multiplication and squaring run in time independent of the values.
#ifndef QUILLON_EC_PRIME_FIELD_H
#define QUILLON_EC_PRIME_FIELD_H

#include <cstddef>
#include <cstdint>

#include "math/bigint.h"
#include "math/limbs.h"
#include "math/montgomery.h"
#include "math/montgomery_kernel.h"

namespace quillon::ec {

// The limbs of a prime, as a template argument, so that the compiler folds them (and the
// zero limbs of the NIST primes) into the multiplication and reduction code.
template <size_t N>
struct PrimeLimbs {
  uint64_t v[N];
};

inline constexpr PrimeLimbs<3> kP192 = {
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF}};
inline constexpr PrimeLimbs<4> kP224 = {
    {0x0000000000000001, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF}};
inline constexpr PrimeLimbs<4> kP256 = {
    {0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF, 0x0000000000000000, 0xFFFFFFFF00000001}};
inline constexpr PrimeLimbs<6> kP384 = {{0x00000000FFFFFFFF, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFE,
                                         0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF,
                                         0xFFFFFFFFFFFFFFFF}};

template <size_t N, PrimeLimbs<N> kP>
class MontgomeryPrimeField {
 public:
  static constexpr size_t kLimbs = N;

  // Accepts only the prime the field was compiled for.
  [[nodiscard]] bool init(const math::BigInt& p) noexcept {
    if (p != math::BigInt::from_limbs(kP.v)) return false;
    math::Montgomery m;
    if (!m.set_modulus(p) || m.limbs() != N) return false;
    copy(one_, m.one());
    copy(rr_, m.r_squared());
    return true;
  }

  void mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    math::montgomery_kernel::cios<N, N>(r, a, b, kP.v, kN0, N);
  }
  void sqr(uint64_t* r, const uint64_t* a) const noexcept {
    uint64_t t[2 * N];
    math::limbs::sqr<N>(t, a);
    math::montgomery_kernel::redc<N>(r, t, kP.v, kN0);
  }
  // a + b - p, then p added back under a mask when that went below zero.
  void add(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    uint64_t s[N];
    uint64_t carry = math::limbs::add(s, a, b, N);
    uint64_t borrow = math::limbs::sub(s, s, kP.v, N);
    add_p_masked(r, s, 0 - ((~carry & borrow) & 1));
  }
  void sub(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    uint64_t d[N];
    uint64_t borrow = math::limbs::sub(d, a, b, N);
    add_p_masked(r, d, 0 - borrow);
  }
  // Sums and differences that feed only a multiplication; the same as add() and sub() here.
  void add_lazy(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept { add(r, a, b); }
  void mul3_lazy(uint64_t* r, const uint64_t* a) const noexcept { mul_small(r, a, 3); }
  void sub_lazy(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept { sub(r, a, b); }
  void neg(uint64_t* r, const uint64_t* a) const noexcept {
    uint64_t zero[N] = {};
    sub(r, zero, a);
  }
  // r = k·a for k = 3 or a power of two up to 8.
  void mul_small(uint64_t* r, const uint64_t* a, unsigned k) const noexcept {
    if (k == 3) {
      uint64_t t[N];
      add(t, a, a);
      add(r, t, a);
      return;
    }
    copy(r, a);
    for (; k > 1; k >>= 1) add(r, r, r);
  }
  bool is_zero(const uint64_t* a) const noexcept {
    uint64_t acc = 0;
    for (size_t i = 0; i < N; ++i) acc |= a[i];
    return acc == 0;
  }
  bool equal(const uint64_t* a, const uint64_t* b) const noexcept {
    uint64_t acc = 0;
    for (size_t i = 0; i < N; ++i) acc |= a[i] ^ b[i];
    return acc == 0;
  }
  static void copy(uint64_t* r, const uint64_t* a) noexcept {
    for (size_t i = 0; i < N; ++i) r[i] = a[i];
  }
  const uint64_t* one() const noexcept { return one_; }
  // v must lie in [0, p).
  void from_int(uint64_t* r, const math::BigInt& v) const noexcept {
    uint64_t t[N];
    for (size_t i = 0; i < N; ++i) t[i] = v.limb(i);
    mul(r, t, rr_);
  }
  math::BigInt to_int(const uint64_t* a) const noexcept {
    uint64_t unit[N] = {1};
    uint64_t t[N];
    mul(t, a, unit);
    return math::BigInt::from_limbs({t, N});
  }

 private:
  // -p^-1 mod 2^64 by Newton iteration.
  static constexpr uint64_t negated_inverse() {
    uint64_t x = kP.v[0];
    for (int i = 0; i < 5; ++i) x *= 2 - kP.v[0] * x;
    return 0 - x;
  }
  static constexpr uint64_t kN0 = negated_inverse();

  void add_p_masked(uint64_t* r, const uint64_t* a, uint64_t mask) const noexcept {
    uint64_t t[N];
    for (size_t i = 0; i < N; ++i) t[i] = kP.v[i] & mask;
    math::limbs::add(r, a, t, N);
  }

  uint64_t one_[N] = {};
  uint64_t rr_[N] = {};
};

// GF(2^521 - 1) in nine unsaturated limbs of radix 2^58 (limb i weighs 2^(58 i); the top
// limb holds 57 bits), so that sums of products accumulate in 128 bits without carries.
// Since 2^521 ≡ 1, a product term of weight 2^(58 (i + j)) with i + j >= 9 comes back at
// weight 2^(58 (i + j - 9)) times 2 (2^522 ≡ 2).
//
// Every operation ends with a carry pass, so its output has limbs below 2^58 + 2^12 (top limb
// below 2^57 + 2^12): "weakly reduced", possibly p itself or above by a little. is_zero(),
// equal() and to_int() bring values to the canonical residue first.
class P521Field {
 public:
  static constexpr size_t kLimbs = 9;

  [[nodiscard]] bool init(const math::BigInt& p) noexcept {
    return p == math::BigInt::power_of_two(521) - math::BigInt::from_u64(1);
  }

  void mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    u128 t[9];
    uint64_t b2[9];
    for (size_t i = 0; i < 9; ++i) b2[i] = b[i] << 1;
#pragma GCC unroll 9
    for (size_t k = 0; k < 9; ++k) {
      u128 acc = 0;
#pragma GCC unroll 9
      for (size_t i = 0; i <= k; ++i) acc += static_cast<u128>(a[i]) * b[k - i];
#pragma GCC unroll 9
      for (size_t i = k + 1; i < 9; ++i) acc += static_cast<u128>(a[i]) * b2[k + 9 - i];
      t[k] = acc;
    }
    carry(r, t);
  }
  void sqr(uint64_t* r, const uint64_t* a) const noexcept {
    // Column k: each cross product a_i a_j (i < j) appears twice; wrapped columns twice more.
    u128 t[9];
    uint64_t a2[9];
    for (size_t i = 0; i < 9; ++i) a2[i] = a[i] << 1;
#pragma GCC unroll 9
    for (size_t k = 0; k < 9; ++k) {
      u128 acc = 0;
#pragma GCC unroll 9
      for (size_t i = 0; 2 * i < k; ++i) acc += static_cast<u128>(a2[i]) * a[k - i];
      if (k % 2 == 0) acc += static_cast<u128>(a[k / 2]) * a[k / 2];
        // Wrapped: i + j = k + 9 with k < i <= j < 9, weight doubled.
#pragma GCC unroll 9
      for (size_t i = k + 1; 2 * i < k + 9; ++i) acc += static_cast<u128>(a2[i]) * a2[k + 9 - i];
      if ((k + 9) % 2 == 0) acc += static_cast<u128>(a[(k + 9) / 2]) * a2[(k + 9) / 2];
      t[k] = acc;
    }
    carry(r, t);
  }
  void add(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    for (size_t i = 0; i < 9; ++i) r[i] = a[i] + b[i];
    carry64(r);
  }
  // a - b + 4p, limb by limb: 4p's limbs (2^60 - 4, top 2^59 - 4) exceed any weakly reduced
  // limb of b, so no limb goes negative, and every sum stays below 2^61.
  void sub(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    for (size_t i = 0; i < 8; ++i) r[i] = a[i] + ((uint64_t{1} << 60) - 4) - b[i];
    r[8] = a[8] + ((uint64_t{1} << 59) - 4) - b[8];
    carry64(r);
  }
  // r = k·a for a small k (at most 8).
  void mul_small(uint64_t* r, const uint64_t* a, unsigned k) const noexcept {
    for (size_t i = 0; i < 9; ++i) r[i] = a[i] * k;
    carry64(r);
  }
  // r = 3·a without the carry pass (limbs below 2^59.6), for a multiplication input.
  void mul3_lazy(uint64_t* r, const uint64_t* a) const noexcept {
    for (size_t i = 0; i < 9; ++i) r[i] = a[i] * 3;
  }
  // The same sums and differences without the carry pass. Their limbs stay below 2^61.3;
  // mul() and sqr() accept inputs below 2^61.5 (column sums then stay below 2^128), and a
  // lazy value may be the first operand of add(), sub() and sub_lazy() (sums stay below
  // 2^62.3, within carry64's reach) but never the second operand of a subtraction.
  void add_lazy(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    for (size_t i = 0; i < 9; ++i) r[i] = a[i] + b[i];
  }
  void sub_lazy(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    for (size_t i = 0; i < 8; ++i) r[i] = a[i] + ((uint64_t{1} << 60) - 4) - b[i];
    r[8] = a[8] + ((uint64_t{1} << 59) - 4) - b[8];
  }
  void neg(uint64_t* r, const uint64_t* a) const noexcept {
    uint64_t zero[9] = {};
    sub(r, zero, a);
  }
  // r = a^(p-2) = a^-1 (a != 0): p - 2 = (2^519 - 1)·4 + 1, and a^(2^k - 1) for k = 519
  // comes from the chain 1, 2, 3, 4, 7, 8, 16, ..., 512, 519.
  void invert(uint64_t* r, const uint64_t* a) const noexcept {
    uint64_t x[9], t[9], x3[9], x7[9];
    copy(x, a);  // a^(2^1 - 1)
    for (unsigned k = 1; k < 512; k *= 2) {
      copy(t, x);
      for (unsigned s = 0; s < k; ++s) sqr(t, t);
      mul(x, t, x);  // a^(2^(2k) - 1)
      if (k == 1) {
        sqr(x3, x);
        mul(x3, x3, a);  // a^(2^3 - 1)
      } else if (k == 2) {
        copy(x7, x);  // a^(2^4 - 1)
        sqr(x7, x7);
        sqr(x7, x7);
        sqr(x7, x7);
        mul(x7, x7, x3);  // a^(2^7 - 1)
      }
    }
    for (int s = 0; s < 7; ++s) sqr(x, x);
    mul(x, x, x7);  // a^(2^519 - 1)
    sqr(x, x);
    sqr(x, x);
    mul(r, x, a);
  }
  bool is_zero(const uint64_t* a) const noexcept {
    uint64_t c[9];
    canonical(c, a);
    uint64_t acc = 0;
    for (uint64_t v : c) acc |= v;
    return acc == 0;
  }
  bool equal(const uint64_t* a, const uint64_t* b) const noexcept {
    uint64_t d[9];
    sub(d, a, b);
    return is_zero(d);
  }
  static void copy(uint64_t* r, const uint64_t* a) noexcept {
    for (size_t i = 0; i < 9; ++i) r[i] = a[i];
  }
  const uint64_t* one() const noexcept { return kOne; }
  // v must lie in [0, p).
  void from_int(uint64_t* r, const math::BigInt& v) const noexcept {
    for (size_t i = 0; i < 9; ++i) {
      size_t bit = 58 * i;
      uint64_t lo = v.limb(bit / 64) >> (bit % 64);
      uint64_t hi = bit % 64 > 6 ? v.limb(bit / 64 + 1) << (64 - bit % 64) : 0;
      r[i] = (lo | hi) & kMask58;
    }
  }
  math::BigInt to_int(const uint64_t* a) const noexcept {
    uint64_t c[9];
    canonical(c, a);
    uint64_t w[9] = {};
    for (size_t i = 0; i < 9; ++i) {
      size_t bit = 58 * i;
      w[bit / 64] |= c[i] << (bit % 64);
      if (bit % 64 > 6 && bit / 64 + 1 < 9) w[bit / 64 + 1] |= c[i] >> (64 - bit % 64);
    }
    return math::BigInt::from_limbs({w, 9});
  }

 private:
  using u128 = math::limbs::u128;
  static constexpr uint64_t kMask58 = (uint64_t{1} << 58) - 1;
  static constexpr uint64_t kMask57 = (uint64_t{1} << 57) - 1;
  static constexpr uint64_t kOne[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};

  // Carries 128-bit column sums (each below 2^125) into weakly reduced limbs.
  static void carry(uint64_t* r, u128* t) noexcept {
    for (size_t i = 0; i < 8; ++i) {
      t[i + 1] += t[i] >> 58;
      t[i] &= kMask58;
    }
    u128 top = t[8] >> 57;  // weight 2^521 ≡ 1
    t[8] &= kMask57;
    t[0] += top;
    t[1] += t[0] >> 58;
    t[0] &= kMask58;
    for (size_t i = 0; i < 9; ++i) r[i] = static_cast<uint64_t>(t[i]);
  }

  // The carry pass on limbs below 2^62.
  static void carry64(uint64_t* r) noexcept {
    for (size_t i = 0; i < 8; ++i) {
      r[i + 1] += r[i] >> 58;
      r[i] &= kMask58;
    }
    uint64_t top = r[8] >> 57;
    r[8] &= kMask57;
    r[0] += top;
    r[1] += r[0] >> 58;
    r[0] &= kMask58;
  }

  // The residue in [0, p) with every limb in range.
  static void canonical(uint64_t* r, const uint64_t* a) noexcept {
    uint64_t c[9];
    copy(c, a);
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < 8; ++i) {
        c[i + 1] += c[i] >> 58;
        c[i] &= kMask58;
      }
      uint64_t top = c[8] >> 57;
      c[8] &= kMask57;
      c[0] += top;
    }
    // Now c <= p; c == p exactly when every limb is full: map it to 0.
    uint64_t full = (c[8] ^ kMask57);
    for (size_t i = 0; i < 8; ++i) full |= c[i] ^ kMask58;
    uint64_t keep = 0 - static_cast<uint64_t>(full != 0);
    for (size_t i = 0; i < 9; ++i) r[i] = c[i] & keep;
  }
};

}  // namespace quillon::ec

#endif  // QUILLON_EC_PRIME_FIELD_H
