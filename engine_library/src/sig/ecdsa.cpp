#include "sig/ecdsa.h"

#include <algorithm>

#include "math/montgomery.h"
#include "math/montgomery_product.h"
#include "math/number_theory.h"
#include "quillon.h"

namespace quillon::sig {
namespace {

using math::BigInt;
using math::Montgomery;

// Arithmetic modulo the prime order n in Montgomery form; products of secret values run in
// time that depends only on n's size.
class ScalarField {
 public:
  explicit ScalarField(const BigInt& n) noexcept : n_(n) { ok_ = mont_.set_modulus(n); }
  bool ok() const noexcept { return ok_; }

  BigInt mul(const BigInt& a, const BigInt& b) const noexcept {
    return math::montgomery_product(mont_, a, b);
  }
  // a^-1 = a^(n - 2) mod n (Fermat: n is prime), for a not divisible by n.
  BigInt inverse(const BigInt& a) const noexcept { return mont_.pow(a, n_ - BigInt::from_u64(2)); }
  // The same for a public value by the faster variable-time method; zero when a has none.
  BigInt public_inverse(const BigInt& a) const noexcept {
    BigInt w;
    static_cast<void>(math::inverse_mod_public(a, n_, &w));
    return w;
  }
  BigInt reduce(const BigInt& a) const noexcept { return a.mod(n_); }

 private:
  BigInt n_;
  Montgomery mont_;
  bool ok_ = false;
};

bool in_range(const BigInt& v, const BigInt& n) noexcept {
  return !v.is_zero() && !v.is_negative() && v < n;
}

}  // namespace

BigInt digest_to_integer(std::span<const uint8_t> digest, size_t order_bits) noexcept {
  BigInt e;
  // A digest beyond the arithmetic's capacity keeps only its leading bytes, which hold the
  // leftmost bits that count.
  const size_t max_bytes = BigInt::kMaxBits / 8 - 8;
  const std::span<const uint8_t> used = digest.first(std::min(digest.size(), max_bytes));
  (void)e.set_bytes(used);
  const size_t digest_bits = used.size() * 8;
  if (digest_bits > order_bits) e = e >> (digest_bits - order_bits);
  return e;
}

int32_t ecdsa_sign(const ec::Curve& curve, const BigInt& d, std::span<const uint8_t> digest,
                   random::DrawSource& rng, std::span<uint8_t> signature,
                   size_t* written) noexcept {
  const size_t len = curve.coordinate_length();
  if (signature.size() < 2 * len) return QN_BAD_ARGUMENT;
  const BigInt& n = curve.order();
  const ScalarField field(n);
  if (!field.ok()) return QN_MATH_ERROR;
  const BigInt e = field.reduce(digest_to_integer(digest, n.bit_length()));
  BigInt r;
  BigInt s;
  for (;;) {
    BigInt k;
    if (int32_t status = rng.draw(n, k); status != QN_OK) return status;
    ec::Point kg;
    curve.multiply_base(kg, k);
    BigInt x;
    if (!curve.get_affine(kg, &x, nullptr)) continue;
    r = field.reduce(x);
    if (r.is_zero()) continue;
    s = field.mul(field.inverse(k), field.reduce(e + field.mul(d, r)));
    k.clear();
    if (!s.is_zero()) break;
  }
  if (!r.to_bytes_padded(signature.first(len)) || !s.to_bytes_padded(signature.subspan(len, len))) {
    return QN_MATH_ERROR;
  }
  if (written) *written = 2 * len;
  return QN_OK;
}

int32_t ecdsa_verify(const ec::Curve& curve, const ec::Point& q, std::span<const uint8_t> digest,
                     std::span<const uint8_t> signature) noexcept {
  const BigInt& n = curve.order();
  const size_t half = signature.size() / 2;
  BigInt r;
  BigInt s;
  if (!r.set_bytes(signature.first(half)) || !s.set_bytes(signature.subspan(half, half)) ||
      !in_range(r, n) || !in_range(s, n) || q.infinity) {
    return QN_CHECK_FAILED;
  }
  const ScalarField field(n);
  if (!field.ok()) return QN_CHECK_FAILED;
  const BigInt e = field.reduce(digest_to_integer(digest, n.bit_length()));
  // s is part of the signature, public: no need for the constant-time inverse.
  const BigInt w = field.public_inverse(s);
  if (w.is_zero()) return QN_CHECK_FAILED;
  // X = u1 G + u2 Q at infinity, or x(X) mod n other than r: invalid.
  return curve.base_add_x_is(field.mul(e, w), field.mul(r, w), q, r) ? QN_OK : QN_CHECK_FAILED;
}

bool read_public_point(const ec::Curve& curve, std::span<const uint8_t> key_part,
                       ec::Point& q) noexcept {
  const size_t len = curve.coordinate_length();
  if (key_part.size() != 2 * len) return false;
  BigInt x;
  BigInt y;
  if (!x.set_bytes(key_part.first(len)) || !y.set_bytes(key_part.subspan(len, len))) {
    return false;
  }
  return curve.set_affine(q, x, y);
}

bool write_public_point(const ec::Curve& curve, const ec::Point& q,
                        std::span<uint8_t> key_part) noexcept {
  const size_t len = curve.coordinate_length();
  if (key_part.size() != 2 * len) return false;
  BigInt x;
  BigInt y;
  if (!curve.get_affine(q, &x, &y)) return false;
  return x.to_bytes_padded(key_part.first(len)) && y.to_bytes_padded(key_part.subspan(len, len));
}

}  // namespace quillon::sig
