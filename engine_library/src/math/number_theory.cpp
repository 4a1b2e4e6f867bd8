#include "math/number_theory.h"

#include <array>
#include <span>

#include "math/limbs.h"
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

namespace {

// Fixed arrays of the modulus's limb count; curve orders need at most 9 limbs, RSA-sized moduli
// up to the big integers' capacity.
using limb_array = std::array<uint64_t, BigInt::kMaxLimbs>;

bool is_zero_limbs(const uint64_t* a, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != 0) return false;
  }
  return true;
}

bool is_one_limbs(const uint64_t* a, size_t n) noexcept {
  return a[0] == 1 && is_zero_limbs(a + 1, n - 1);
}

// a >= b over n limbs.
bool not_below(const uint64_t* a, const uint64_t* b, size_t n) noexcept {
  for (size_t i = n; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

void shift_right_1(uint64_t* a, size_t n, uint64_t top_bit) noexcept {
  for (size_t i = 0; i + 1 < n; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
  a[n - 1] = (a[n - 1] >> 1) | (top_bit << 63);
}

// x := x / 2 mod m for x < m, m odd: x or x + m is even, and (x + m) / 2 < m.
void halve_mod(uint64_t* x, const uint64_t* m, size_t n) noexcept {
  uint64_t carry = 0;
  if ((x[0] & 1) != 0) carry = limbs::add(x, x, m, n);
  shift_right_1(x, n, carry);
}

// x := x - y mod m for x, y < m.
void sub_mod(uint64_t* x, const uint64_t* y, const uint64_t* m, size_t n) noexcept {
  if (limbs::sub(x, x, y, n) != 0) static_cast<void>(limbs::add(x, x, m, n));
}

}  // namespace

bool inverse_mod_public(const BigInt& a, const BigInt& n, BigInt* inverse) noexcept {
  inverse->clear();
  if (n.is_negative() || n.is_even() || n <= BigInt::from_u64(1)) return false;
  const size_t k = n.size();
  const BigInt reduced = a.mod(n);
  if (reduced.is_zero()) return false;
  limb_array m{};
  limb_array u{};
  limb_array v{};
  limb_array x1{};
  limb_array x2{};
  for (size_t i = 0; i < k; ++i) {
    m[i] = n.limb(i);
    u[i] = reduced.limb(i);
  }
  v = m;
  x1[0] = 1;
  // Invariants: x1 * a = u and x2 * a = v (mod m), with u, v odd after each halving pass and
  // gcd(u, v) = gcd(a, m). Each pass takes at least one bit off u or v.
  while (!is_one_limbs(u.data(), k) && !is_one_limbs(v.data(), k)) {
    if (is_zero_limbs(u.data(), k) || is_zero_limbs(v.data(), k)) return false;
    while ((u[0] & 1) == 0) {
      shift_right_1(u.data(), k, 0);
      halve_mod(x1.data(), m.data(), k);
    }
    while ((v[0] & 1) == 0) {
      shift_right_1(v.data(), k, 0);
      halve_mod(x2.data(), m.data(), k);
    }
    if (not_below(u.data(), v.data(), k)) {
      static_cast<void>(limbs::sub(u.data(), u.data(), v.data(), k));
      sub_mod(x1.data(), x2.data(), m.data(), k);
    } else {
      static_cast<void>(limbs::sub(v.data(), v.data(), u.data(), k));
      sub_mod(x2.data(), x1.data(), m.data(), k);
    }
  }
  const limb_array& result = is_one_limbs(u.data(), k) ? x1 : x2;
  *inverse = BigInt::from_limbs(std::span<const uint64_t>(result.data(), k));
  return true;
}

}  // namespace quillon::math
