// Modular arithmetic on BigInt values: powers, inverses and greatest common divisors.
//
// Every modulus must be positive; inputs may be negative or larger than the modulus and are
// reduced first. Results are residues in [0, n). Odd moduli use Montgomery multiplication.
#ifndef QUILLON_MATH_NUMBER_THEORY_H
#define QUILLON_MATH_NUMBER_THEORY_H

#include <cstdint>

#include "math/bigint.h"

namespace quillon::math {

// (a * b + c) mod n.
BigInt mul_add_mod(const BigInt& a, const BigInt& b, const BigInt& c, const BigInt& n) noexcept;

// a^e mod n for a small exponent.
BigInt pow_mod_small(const BigInt& a, uint32_t e, const BigInt& n) noexcept;

// a^e mod n for a non-negative exponent (a negative exponent is treated as its magnitude).
// n = 1 gives 0; a^0 gives 1 for n > 1.
BigInt pow_mod(const BigInt& a, const BigInt& e, const BigInt& n) noexcept;

// Greatest common divisor of the magnitudes; gcd(0, 0) = 0.
BigInt gcd(const BigInt& a, const BigInt& b) noexcept;

// Extended Euclid: returns gcd(a mod n, n). When it is 1, *inverse receives a^-1 mod n in
// [1, n); otherwise *inverse is zero.
BigInt inverse_mod(const BigInt& a, const BigInt& n, BigInt* inverse) noexcept;

// a^-1 mod n for an odd modulus n > 1 by the binary extended Euclidean algorithm on limbs.
// Its running time and memory accesses depend on both values: only for public values, such as
// a signature's s in verification (signing keeps the constant-time Fermat inverse of its
// secret nonce). False, with *inverse zero, when n is even or not above 1, or gcd(a, n) != 1.
[[nodiscard]] bool inverse_mod_public(const BigInt& a, const BigInt& n, BigInt* inverse) noexcept;

}  // namespace quillon::math

#endif  // QUILLON_MATH_NUMBER_THEORY_H
