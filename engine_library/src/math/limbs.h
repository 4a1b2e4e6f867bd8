// Primitive loops over little-endian arrays of 64-bit limbs, shared by the big integers, the
// Montgomery routines and the prime-field arithmetic. Every function works on raw arrays
// whose lengths the caller guarantees; none allocates.
#ifndef QUILLON_MATH_LIMBS_H
#define QUILLON_MATH_LIMBS_H

#include <cstddef>
#include <cstdint>

namespace quillon::math::limbs {

using u128 = unsigned __int128;

// r = a + b over n limbs; returns the carry out. r may alias a or b.
inline uint64_t add(uint64_t* r, const uint64_t* a, const uint64_t* b, size_t n) noexcept {
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 s = static_cast<u128>(a[i]) + b[i] + carry;
    r[i] = static_cast<uint64_t>(s);
    carry = static_cast<uint64_t>(s >> 64);
  }
  return carry;
}

// r = a - b over n limbs; returns the borrow out (0 or 1). r may alias a or b.
inline uint64_t sub(uint64_t* r, const uint64_t* a, const uint64_t* b, size_t n) noexcept {
  uint64_t borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
    r[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  return borrow;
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
