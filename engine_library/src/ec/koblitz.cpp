#include "ec/koblitz.h"

#include <string.h>

#include <algorithm>

namespace quillon::ec {

using math::BigInt;

KoblitzConstants koblitz_constants(unsigned m, bool a_is_one) noexcept {
  // Solinas (2000), section 5: with the Lucas sequence U_0 = 0, U_1 = 1,
  // U_(k+1) = mu U_k - 2 U_(k-1), s_i = (-1)^i (1 - mu U_(m+3-a-i)) / 2^(2-a) for i = 0, 1.
  KoblitzConstants c;
  c.mu = a_is_one ? 1 : -1;
  const unsigned a = a_is_one ? 1 : 0;
  BigInt u_prev = BigInt::from_u64(0);
  BigInt u = BigInt::from_u64(1);
  for (unsigned k = 1; k < m + 3 - a; ++k) {
    BigInt next = (c.mu == 1 ? u : -u) - (u_prev << 1);
    u_prev = u;
    u = next;
  }
  // Now u = U_(m+3-a) and u_prev = U_(m+2-a).
  const BigInt one = BigInt::from_u64(1);
  const BigInt f = BigInt::from_u64(a_is_one ? 2 : 4);
  c.s0 = (one - (c.mu == 1 ? u : -u)) / f;
  c.s1 = -((one - (c.mu == 1 ? u_prev : -u_prev)) / f);
  return c;
}

int koblitz_tw(int mu, unsigned w) noexcept {
  // t_w = 2 U_(w-1) / U_w modulo 2^w.
  switch (w) {
    case 4:
    case 5:
      return 6 * mu;
    case 8:
      return 166 * mu;
    default:
      return 0;
  }
}

namespace {

// A signed integer of L limbs in two's complement, for the digit loop: values stay near
// sqrt(n) in size, so fixed storage without overflow checks serves.
template <size_t L>
struct Signed {
  uint64_t w[L];

  bool set(const BigInt& v) noexcept {
    if (v.size() >= L) return false;  // keeps the top limb free for the sign
    for (size_t i = 0; i < L; ++i) w[i] = v.limb(i);
    if (v.is_negative()) negate();
    return true;
  }
  bool is_zero() const noexcept {
    uint64_t acc = 0;
    for (size_t i = 0; i < L; ++i) acc |= w[i];
    return acc == 0;
  }
  void negate() noexcept {
    uint64_t carry = 1;
    for (size_t i = 0; i < L; ++i) {
      w[i] = ~w[i] + carry;
      carry = (carry != 0 && w[i] == 0) ? 1 : 0;
    }
  }
  void add(const Signed& b) noexcept {
    unsigned char carry = 0;
    for (size_t i = 0; i < L; ++i) {
      const uint64_t s = w[i] + b.w[i];
      const unsigned char c1 = s < w[i];
      w[i] = s + carry;
      carry = c1 | (w[i] < s);
    }
  }
  void sub(const Signed& b) noexcept {
    unsigned char borrow = 0;
    for (size_t i = 0; i < L; ++i) {
      const uint64_t d = w[i] - b.w[i];
      const unsigned char b1 = w[i] < b.w[i];
      w[i] = d - borrow;
      borrow = b1 | (d < static_cast<uint64_t>(borrow));
    }
  }
  void sub_small(int64_t u) noexcept {
    // w - u = w + (-u), with -u sign-extended.
    const uint64_t neg = static_cast<uint64_t>(-u);
    const uint64_t ext = u > 0 ? ~uint64_t{0} : 0;
    const uint64_t s = w[0] + neg;
    unsigned char carry = s < w[0];
    w[0] = s;
    for (size_t i = 1; i < L; ++i) {
      const uint64_t t = w[i] + ext;
      const unsigned char c1 = t < w[i];
      w[i] = t + carry;
      carry = c1 | (w[i] < t);
    }
  }
  void shift_right_1() noexcept {  // arithmetic: floor division by 2
    for (size_t i = 0; i + 1 < L; ++i) w[i] = (w[i] >> 1) | (w[i + 1] << 63);
    w[L - 1] = static_cast<uint64_t>(static_cast<int64_t>(w[L - 1]) >> 1);
  }
};

}  // namespace

template <class F>
KoblitzMultiplier<F>::KoblitzMultiplier(const BinaryCurve<F>& curve, const BigInt& n,
                                        const Affine& g) noexcept
    : curve_(curve), n_(n), constants_(koblitz_constants(F::kM, F::is_one(curve.a()))), g_(g) {
  curve_.odd_multiples(g_, fixed_table_);
}

template <class F>
void KoblitzMultiplier<F>::frobenius(Ld& r, const Ld& p) noexcept {
  F::sqr(r.x, p.x);
  F::sqr(r.y, p.y);
  F::sqr(r.z, p.z);
}

template <class F>
void KoblitzMultiplier<F>::frobenius(Affine& r, const Affine& p) noexcept {
  r.infinity = p.infinity;
  F::sqr(r.x, p.x);
  F::sqr(r.y, p.y);
}

template <class F>
size_t KoblitzMultiplier<F>::tnaf(const BigInt& k, unsigned w,
                                  std::span<int8_t> digits) const noexcept {
  // r0 and r1 stay near sqrt(n) in size (the norm of r0 + r1 tau is about n and shrinks with
  // every division by tau): half the field's bits with a limb to spare for the sign. Larger
  // values (scalars far beyond n) take the caller's reduction modulo n instead.
  constexpr size_t L = (F::kM / 2 + 16 + 63) / 64 + 1;
  const int mu = constants_.mu;
  const BigInt& s0 = constants_.s0;
  const BigInt& s1 = constants_.s1;
  const BigInt lambda0 = (s0 * k) / n_;
  const BigInt lambda1 = (s1 * k) / n_;
  const BigInt d0 = mu == 1 ? s0 + s1 : s0 - s1;
  const BigInt r0_big = k - d0 * lambda0 - ((s1 * lambda1) << 1);
  const BigInt r1_big = s1 * lambda0 - s0 * lambda1;
  Signed<L> r0, r1;
  if (r0_big.overflow() || r1_big.overflow() || !r0.set(r0_big) || !r1.set(r1_big)) {
    return SIZE_MAX;
  }
  const uint64_t tw = static_cast<uint64_t>(static_cast<int64_t>(koblitz_tw(mu, w)));
  const uint64_t mask = (uint64_t{1} << w) - 1;
  const int64_t half = int64_t{1} << (w - 1);
  size_t count = 0;
  while (!r0.is_zero() || !r1.is_zero()) {
    int64_t u = 0;
    if (r0.w[0] & 1) {
      u = static_cast<int64_t>((r0.w[0] + r1.w[0] * tw) & mask);
      if (u >= half) u -= 2 * half;
      r0.sub_small(u);
    }
    if (count == digits.size()) {
      count = SIZE_MAX;
      break;
    }
    digits[count++] = static_cast<int8_t>(u);
    // (r0, r1) <- (r0 + r1 tau) / tau = (r1 + mu r0/2) - (r0/2) tau.
    r0.shift_right_1();
    Signed<L> next = r1;
    if (mu == 1) {
      next.add(r0);
    } else {
      next.sub(r0);
    }
    r1 = r0;
    r1.negate();
    r0 = next;
  }
  explicit_bzero(r0.w, sizeof(r0.w));
  explicit_bzero(r1.w, sizeof(r1.w));
  return count;
}

template <class F>
void KoblitzMultiplier<F>::multiply_with_table(Affine& out, const BigInt& k, unsigned w,
                                               std::span<const Affine> table) const noexcept {
  const BigInt magnitude = k.abs();
  int8_t digits[kMaxTnafDigits];
  const size_t count = tnaf(magnitude, w, digits);
  if (count == SIZE_MAX) {
    // Only for scalars too long for the reduction's products: reduce modulo n instead.
    const BigInt r = magnitude.mod(n_);
    if (!curve_.mul(out, table[0], std::span(r.limbs(), r.size()))) out = Affine{};
  } else {
    Ld q;
    for (size_t i = count; i-- > 0;) {
      frobenius(q, q);
      const int u = digits[i];
      if (u > 0) {
        curve_.add_mixed(q, q, table[(u - 1) / 2]);
      } else if (u < 0) {
        curve_.add_mixed(q, q, BinaryCurve<F>::negate(table[(-u - 1) / 2]));
      }
    }
    explicit_bzero(digits, std::min(count, kMaxTnafDigits));
    out = BinaryCurve<F>::normalize(q);
  }
  if (k.is_negative() && !out.infinity) out = BinaryCurve<F>::negate(out);
}

template <class F>
void KoblitzMultiplier<F>::multiply_base(Affine& out, const BigInt& k) const noexcept {
  multiply_with_table(out, k, kKoblitzFixedWidth, fixed_table_);
}

template <class F>
void KoblitzMultiplier<F>::multiply(Affine& out, const BigInt& k, const Affine& p) const noexcept {
  if (p.infinity) {
    out = Affine{};
    return;
  }
  Affine table[1u << (kVariableWidth - 2)];
  curve_.odd_multiples(p, table);
  multiply_with_table(out, k, kVariableWidth, table);
}

namespace {

// q += u * table for a TNAF digit u, negated when `negate`; tables hold the odd multiples.
template <class F>
void add_digit(const BinaryCurve<F>& curve, BinaryLd<F>& q, int u, bool negate,
               std::span<const BinaryAffine<F>> table) noexcept {
  if (negate) u = -u;
  if (u > 0) {
    curve.add_mixed(q, q, table[(u - 1) / 2]);
  } else if (u < 0) {
    curve.add_mixed(q, q, BinaryCurve<F>::negate(table[(-u - 1) / 2]));
  }
}

}  // namespace

template <class F>
void KoblitzMultiplier<F>::multiply_base_add(Ld& out, const BigInt& k1, const BigInt& k2,
                                             const Affine& p) const noexcept {
  int8_t base_digits[kMaxTnafDigits];
  int8_t point_digits[kMaxTnafDigits];
  const size_t base_count = tnaf(k1.abs(), kKoblitzFixedWidth, base_digits);
  const size_t point_count = p.infinity ? 0 : tnaf(k2.abs(), kVariableWidth, point_digits);
  if (base_count == SIZE_MAX || point_count == SIZE_MAX) {
    // Scalars too long for the partial reduction: the two multiplications reduce modulo n.
    Affine a;
    Affine b;
    multiply_base(a, k1);
    multiply(b, k2, p);
    curve_.add_mixed(out, BinaryCurve<F>::to_ld(a), b);
    return;
  }
  Affine table[1u << (kVariableWidth - 2)];
  if (point_count > 0) curve_.odd_multiples(p, table, true);
  const bool negate_base = k1.is_negative();
  const bool negate_point = k2.is_negative();
  Ld q;
  for (size_t i = std::max(base_count, point_count); i-- > 0;) {
    frobenius(q, q);
    if (i < base_count) add_digit<F>(curve_, q, base_digits[i], negate_base, fixed_table_);
    if (i < point_count) add_digit<F>(curve_, q, point_digits[i], negate_point, table);
  }
  explicit_bzero(base_digits, std::min(base_count, kMaxTnafDigits));
  explicit_bzero(point_digits, std::min(point_count, kMaxTnafDigits));
  out = q;
}

template class KoblitzMultiplier<math::Gf2m163>;
template class KoblitzMultiplier<math::Gf2m233>;
template class KoblitzMultiplier<math::Gf2m283>;
template class KoblitzMultiplier<math::Gf2m409>;
template class KoblitzMultiplier<math::Gf2m571>;

}  // namespace quillon::ec
