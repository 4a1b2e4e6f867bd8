// Primitive loops over little-endian arrays of 64-bit limbs, shared by the big integers, the
// Montgomery routines and the prime-field arithmetic. Every function works on raw arrays
// whose lengths the caller guarantees; none allocates.
#ifndef QUILLON_MATH_LIMBS_H
#define QUILLON_MATH_LIMBS_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillon::math::limbs {

using u128 = unsigned __int128;

// r = a + b over n limbs; returns the carry out. r may alias a or b.
inline uint64_t add(uint64_t* r, const uint64_t* a, const uint64_t* b, size_t n) noexcept {
#if defined(__x86_64__)
  unsigned char carry = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned long long s;
    carry = _addcarry_u64(carry, a[i], b[i], &s);
    r[i] = s;
  }
  return carry;
#else
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 s = static_cast<u128>(a[i]) + b[i] + carry;
    r[i] = static_cast<uint64_t>(s);
    carry = static_cast<uint64_t>(s >> 64);
  }
  return carry;
#endif
}

// r = a - b over n limbs; returns the borrow out (0 or 1). r may alias a or b.
inline uint64_t sub(uint64_t* r, const uint64_t* a, const uint64_t* b, size_t n) noexcept {
#if defined(__x86_64__)
  unsigned char borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned long long d;
    borrow = _subborrow_u64(borrow, a[i], b[i], &d);
    r[i] = d;
  }
  return borrow;
#else
  uint64_t borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
    r[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  return borrow;
#endif
}

// r[0..n) += a[0..n) * b; returns the carry limb.
inline uint64_t addmul_1(uint64_t* r, const uint64_t* a, size_t n, uint64_t b) noexcept {
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 t = static_cast<u128>(a[i]) * b + r[i] + carry;
    r[i] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  return carry;
}

// r[0..n) -= a[0..n) * b; returns the borrow limb.
inline uint64_t submul_1(uint64_t* r, const uint64_t* a, size_t n, uint64_t b) noexcept {
  uint64_t borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 t = static_cast<u128>(a[i]) * b + borrow;
    uint64_t lo = static_cast<uint64_t>(t);
    borrow = static_cast<uint64_t>(t >> 64) + (r[i] < lo ? 1 : 0);
    r[i] -= lo;
  }
  return borrow;
}

// r[0..na+nb) = a[0..na) * b[0..nb); r must not alias a or b.
inline void mul(uint64_t* r, const uint64_t* a, size_t na, const uint64_t* b, size_t nb) noexcept {
  for (size_t i = 0; i < na + nb; ++i) r[i] = 0;
  for (size_t j = 0; j < nb; ++j) r[j + na] = addmul_1(r + j, a, na, b[j]);
}

// r[0..2N) = a[0..N)^2 with each cross product computed once; r must not alias a.
template <size_t N>
inline void sqr(uint64_t* r, const uint64_t* a) noexcept {
  for (size_t i = 0; i < 2 * N; ++i) r[i] = 0;
  for (size_t i = 0; i + 1 < N; ++i) r[i + N] = addmul_1(r + 2 * i + 1, a + i + 1, N - 1 - i, a[i]);
  uint64_t top = 0;
  for (size_t i = 0; i < 2 * N; ++i) {
    uint64_t v = r[i];
    r[i] = (v << 1) | top;
    top = v >> 63;
  }
  uint64_t carry = 0;
  for (size_t i = 0; i < N; ++i) {
    u128 sq = static_cast<u128>(a[i]) * a[i];
    u128 lo = static_cast<u128>(r[2 * i]) + static_cast<uint64_t>(sq) + carry;
    r[2 * i] = static_cast<uint64_t>(lo);
    u128 hi = static_cast<u128>(r[2 * i + 1]) + static_cast<uint64_t>(sq >> 64) +
              static_cast<uint64_t>(lo >> 64);
    r[2 * i + 1] = static_cast<uint64_t>(hi);
    carry = static_cast<uint64_t>(hi >> 64);
  }
}

// r[0..2N) = a[0..N) * b[0..N) with a fixed size the compiler can unroll.
template <size_t N>
inline void mul_fixed(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept {
  for (size_t i = 0; i < 2 * N; ++i) r[i] = 0;
  for (size_t j = 0; j < N; ++j) r[j + N] = addmul_1(r + j, a, N, b[j]);
}

// Compares a and b over n limbs: -1, 0 or 1 (not constant time).
inline int cmp(const uint64_t* a, const uint64_t* b, size_t n) noexcept {
  for (size_t i = n; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Constant-time select over n limbs: r = mask ? a : b, with mask all ones or all zeros.
inline void select(uint64_t* r, uint64_t mask, const uint64_t* a, const uint64_t* b,
                   size_t n) noexcept {
  for (size_t i = 0; i < n; ++i) r[i] = (a[i] & mask) | (b[i] & ~mask);
}

}  // namespace quillon::math::limbs

#endif  // QUILLON_MATH_LIMBS_H
