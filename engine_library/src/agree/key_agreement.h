// Elliptic-curve key agreement as the library's shared secrets and transport keys use it:
// S = d * Q with no cofactor, Z = x(S) as its minimal big-endian bytes (leading zero bytes
// dropped), and the sum of two x-coordinates in the curve's field (exclusive or over
// GF(2^m), addition modulo p over GF(p)).
#ifndef QUILLON_AGREE_KEY_AGREEMENT_H
#define QUILLON_AGREE_KEY_AGREEMENT_H

#include <cstddef>
#include <cstdint>

#include "ec/curve.h"
#include "math/bigint.h"

namespace quillon::agree {

using quillon::ec::Curve;
using quillon::ec::Point;
using quillon::math::BigInt;

// Reads the ECC key part of a public key blob (x then y, each L bytes big-endian) into p.
// QN_BAD_ARGUMENT when length is not 2L; QN_POINT_NOT_ON_CURVE when the point is not on the
// curve (coordinates outside the field included).
[[nodiscard]] std::int32_t read_public_point(const Curve& curve, const std::uint8_t* key_part,
                                             std::size_t length, Point& p);

// x = x(d * q). QN_BAD_ARGUMENT when the product is the point at infinity.
[[nodiscard]] std::int32_t agree_x(const Curve& curve, const BigInt& d, const Point& q, BigInt& x);

// a + b in the curve's field; a and b must be field elements.
[[nodiscard]] BigInt field_sum(const Curve& curve, const BigInt& a, const BigInt& b);

// Derives `length` bytes from the minimal big-endian bytes of x with the hash-counter KDF.
void derive_from_x(const BigInt& x, std::uint8_t* out, std::size_t length);

}  // namespace quillon::agree

#endif  // QUILLON_AGREE_KEY_AGREEMENT_H
