#include "math/number_theory.h"

#include "math/montgomery.h"

namespace quillon::math {

BigInt mul_add_mod(const BigInt& a, const BigInt& b, const BigInt& c, const BigInt& n) noexcept {
  return (a * b + c).mod(n);
}

BigInt pow_mod_small(const BigInt& a, uint32_t e, const BigInt& n) noexcept {
  return pow_mod(a, BigInt::from_u64(e), n);
}

BigInt pow_mod(const BigInt& a, const BigInt& e, const BigInt& n) noexcept {
  BigInt one = BigInt::from_u64(1);
  if (n <= one) return BigInt();
  Montgomery mont;
  if (mont.set_modulus(n)) return mont.pow(a, e.abs());
  BigInt base = a.mod(n);
  BigInt result = one;
  for (size_t i = e.bit_length(); i-- > 0;) {
    result = (result * result) % n;
    if (e.test_bit(i)) result = (result * base) % n;
  }
  return result;
}

BigInt gcd(const BigInt& a, const BigInt& b) noexcept {
  BigInt x = a.abs();
  BigInt y = b.abs();
  while (!y.is_zero()) {
    BigInt r = x % y;
    x = y;
    y = r;
  }
  return x;
}

BigInt inverse_mod(const BigInt& a, const BigInt& n, BigInt* inverse) noexcept {
  BigInt modulus = n.abs();
  BigInt r0 = modulus;
  BigInt r1 = a.mod(modulus);
  BigInt t0;
  BigInt t1 = BigInt::from_u64(1);
  while (!r1.is_zero()) {
    BigInt q;
    BigInt r2;
    (void)BigInt::divmod(r0, r1, &q, &r2);
    BigInt t2 = t0 - q * t1;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  if (inverse) {
    if (r0 == BigInt::from_u64(1)) {
      *inverse = t0.mod(modulus);
    } else {
      inverse->clear();
    }
  }
  return r0;
}

}  // namespace quillon::math
