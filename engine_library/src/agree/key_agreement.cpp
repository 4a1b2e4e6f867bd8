/*
 * Turns a peer's encoded point into a curve point, multiplies it by a private scalar, and hashes
 * the resulting x-coordinate into key bytes. Callers may first add two x-coordinates in the
 * curve's field.
 */
#include "agree/key_agreement.h"

#include <strings.h>

#include <span>

#include "agree/hash_counter_kdf.h"
#include "quillon.h"

namespace quillon::agree {

std::int32_t read_public_point(const Curve& curve, const std::uint8_t* key_part, std::size_t length,
                               Point& p) {
  const std::size_t l = curve.coordinate_length();
  if (length != 2 * l) return QN_BAD_ARGUMENT;
  BigInt x;
  BigInt y;
  if (!x.set_bytes(std::span(key_part, l)) || !y.set_bytes(std::span(key_part + l, l))) {
    return QN_POINT_NOT_ON_CURVE;
  }
  return curve.set_affine(p, x, y) ? QN_OK : QN_POINT_NOT_ON_CURVE;
}

std::int32_t agree_x(const Curve& curve, const BigInt& d, const Point& q, BigInt& x) {
  Point s;
  curve.multiply(s, d, q);
  // The point at infinity has no affine x, so it is refused before the conversion.
  if (s.infinity || !curve.get_affine(s, &x, nullptr)) return QN_BAD_ARGUMENT;
  return QN_OK;
}

BigInt field_sum(const Curve& curve, const BigInt& a, const BigInt& b) {
  if (curve.field_kind() == quillon::ec::FieldKind::kBinary) {
    std::uint64_t limbs[BigInt::kMaxLimbs];
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    // Addition in GF(2^m) has no carries: 5 and 3 give 6 here, not 8, and no reduction is needed.
    for (std::size_t i = 0; i < n; ++i) limbs[i] = a.limb(i) ^ b.limb(i);
    BigInt sum = BigInt::from_limbs(std::span<const std::uint64_t>(limbs, n));
    explicit_bzero(limbs, sizeof limbs);
    return sum;
  }
  BigInt p;
  static_cast<void>(p.set_hex(curve.params().field));
  return (a + b).mod(p);
}

void derive_from_x(const BigInt& x, std::uint8_t* out, std::size_t length) {
  std::uint8_t z[BigInt::kMaxLimbs * 8];
  // The hashed length follows the value: an x whose top byte is zero feeds one byte less, and both
  // peers must agree on that.
  const std::size_t z_length = x.to_bytes(z);
  hash_counter_kdf(z, z_length, nullptr, 0, out, length);
  explicit_bzero(z, z_length);
}

}  // namespace quillon::agree
