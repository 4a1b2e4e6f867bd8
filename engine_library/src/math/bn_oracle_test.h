// Test support: conversions between BigInt and OpenSSL's BIGNUM (the oracle of the
// arithmetic tests) and seeded random operands shaped to reach the carry, borrow and
// quotient-correction paths.
#ifndef QUILLON_MATH_BN_ORACLE_TEST_H
#define QUILLON_MATH_BN_ORACLE_TEST_H

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "math/bigint.h"

namespace quillon::math {
// Lets GoogleTest print values in failure messages.
inline void PrintTo(const BigInt& v, std::ostream* os) { *os << v.to_hex(); }
}  // namespace quillon::math

namespace quillon::math::oracle {

struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

struct CtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtx = std::unique_ptr<BN_CTX, CtxDeleter>;

inline Bn to_bn(const BigInt& v) {
  std::vector<uint8_t> bytes(v.byte_length() + 1);
  size_t n = v.to_bytes(bytes);
  Bn r(BN_bin2bn(bytes.data(), static_cast<int>(n), nullptr));
  BN_set_negative(r.get(), v.is_negative() ? 1 : 0);
  return r;
}

inline BigInt from_bn(const BIGNUM* b) {
  std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(b)));
  BN_bn2bin(b, bytes.data());
  BigInt r;
  if (!r.set_bytes(bytes)) ADD_FAILURE() << "BIGNUM too large";
  if (BN_is_negative(b)) r.negate();
  return r;
}

// A non-negative number of up to max_limbs limbs whose limbs are often 0, all ones, 1 or
// 2^63, so that carries, borrows and quotient corrections happen often.
inline BigInt random_magnitude(std::mt19937_64& rng, size_t max_limbs) {
  size_t n = rng() % (max_limbs + 1);
  std::vector<uint64_t> l(n);
  for (auto& x : l) {
    switch (rng() % 6) {
      case 0:
        x = 0;
        break;
      case 1:
        x = ~uint64_t{0};
        break;
      case 2:
        x = 1;
        break;
      case 3:
        x = uint64_t{1} << 63;
        break;
      default:
        x = rng();
    }
  }
  return BigInt::from_limbs(l);
}

inline BigInt random_signed(std::mt19937_64& rng, size_t max_limbs) {
  BigInt v = random_magnitude(rng, max_limbs);
  if (rng() & 1) v.negate();
  return v;
}

inline BigInt random_below_bits(std::mt19937_64& rng, size_t bits) {
  std::vector<uint64_t> l((bits + 63) / 64);
  for (auto& x : l) x = rng();
  if (bits % 64) l.back() &= (uint64_t{1} << (bits % 64)) - 1;
  return BigInt::from_limbs(l);
}

}  // namespace quillon::math::oracle

#endif  // QUILLON_MATH_BN_ORACLE_TEST_H
