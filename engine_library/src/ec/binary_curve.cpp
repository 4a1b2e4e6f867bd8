// Lopez-Dahab point arithmetic and the generic multiplications on binary curves.
#include "ec/binary_curve.h"

#include <string.h>

#include <algorithm>

namespace quillon::ec {

template <class F>
BinaryCurve<F>::BinaryCurve(const Element& a, const Element& b) noexcept
    : a_(a), b_(b), a_is_zero_(F::is_zero(a)), a_is_one_(F::is_one(a)), b_is_one_(F::is_one(b)) {}

// Adds a*x to r, skipping the field multiplication when a is 0 or 1.
template <class F>
void BinaryCurve<F>::add_a_times(Element& r, const Element& x) const noexcept {
  if (a_is_zero_) return;
  if (a_is_one_) {
    F::add(r, r, x);
    return;
  }
  Element t;
  F::mul(t, a_, x);
  F::add(r, r, t);
}

template <class F>
void BinaryCurve<F>::mul_b(Element& r, const Element& x) const noexcept {
  if (b_is_one_) {
    r = x;
  } else {
    F::mul(r, b_, x);
  }
}

// Moves every term of y^2 + xy = x^3 + a x^2 + b to one side. Addition and subtraction coincide in
// characteristic 2, so the sum is zero exactly on the curve.
template <class F>
bool BinaryCurve<F>::on_curve(const Affine& p) const noexcept {
  if (p.infinity) return true;
  Element lhs, t, x2;
  F::sqr(lhs, p.y);
  F::mul(t, p.x, p.y);
  F::add(lhs, lhs, t);  // y^2 + xy
  F::sqr(x2, p.x);
  F::mul(t, x2, p.x);
  F::add(lhs, lhs, t);  // + x^3
  add_a_times(lhs, x2);
  F::add(lhs, lhs, b_);
  return F::is_zero(lhs);
}

// Z = 1 makes the coordinates carry over unchanged; infinity stays the default value, whose Z is
// zero.
template <class F>
BinaryLd<F> BinaryCurve<F>::to_ld(const Affine& p) noexcept {
  Ld r;
  if (!p.infinity) {
    r.x = p.x;
    r.y = p.y;
    r.z = F::one();
  }
  return r;
}

template <class F>
BinaryAffine<F> BinaryCurve<F>::normalize(const Ld& p) noexcept {
  Affine r;
  normalize_batch(std::span(&p, 1), std::span(&r, 1));
  return r;
}

template <class F>
void BinaryCurve<F>::normalize_batch(std::span<const Ld> in, std::span<Affine> out,
                                     bool public_points) noexcept {
  // Montgomery's simultaneous inversion, in chunks: prefix products of the non-zero Z, one
  // inversion, then each inverse peeled off from the back.
  constexpr size_t kChunk = 64;
  for (size_t base = 0; base < in.size(); base += kChunk) {
    const size_t count = std::min(kChunk, in.size() - base);
    Element prefix[kChunk];
    Element acc = F::one();
    for (size_t i = 0; i < count; ++i) {
      // Points at infinity are left out of the product, since a single zero Z would make it
      // impossible to invert for the whole chunk.
      if (!F::is_zero(in[base + i].z)) F::mul(acc, acc, in[base + i].z);
      prefix[i] = acc;
    }
    Element inv;
    // The public inversion is chosen only when the caller declares the points public; the default
    // is the other one.
    if (public_points) {
      F::inv_public(inv, acc);
    } else {
      F::inv(inv, acc);
    }
    // With Z0 and Z1, inv starts as 1/(Z0 Z1). Times prefix[0] = Z0 it gives 1/Z1, and times Z1 it
    // becomes 1/Z0 for the next step. A skipped point leaves inv untouched, because its prefix
    // equals the one before.
    for (size_t j = count; j-- > 0;) {
      const Ld& p = in[base + j];
      Affine& r = out[base + j];
      if (F::is_zero(p.z)) {
        r = Affine{};
        continue;
      }
      Element zi, zi2;
      if (j > 0) {
        F::mul(zi, inv, prefix[j - 1]);
        F::mul(inv, inv, p.z);
      } else {
        zi = inv;
      }
      // Lopez-Dahab coordinates stand for x = X/Z and y = Y/Z^2, hence the squared inverse for y.
      F::sqr(zi2, zi);
      F::mul(r.x, p.x, zi);
      F::mul(r.y, p.y, zi2);
      r.infinity = false;
    }
  }
}

// On these curves -(x, y) is (x, x + y). Infinity keeps its flag through the copy.
template <class F>
BinaryAffine<F> BinaryCurve<F>::negate(const Affine& p) noexcept {
  Affine r = p;
  F::add(r.y, p.x, p.y);
  return r;
}

// Results go through locals and reach r only at the end, so r and p may be the same object, as the
// multiplication loops rely on. A point with x = 0 has order two and comes out with Z3 = 0, which
// is infinity.
template <class F>
void BinaryCurve<F>::dbl(Ld& r, const Ld& p) const noexcept {
  // Z3 = X1^2 Z1^2, X3 = X1^4 + b Z1^4, Y3 = b Z1^4 Z3 + X3 (a Z3 + Y1^2 + b Z1^4).
  if (F::is_zero(p.z)) {
    r = Ld{};
    return;
  }
  Element x2, z2, bz4, z3, x3, t, y3;
  F::sqr(x2, p.x);
  F::sqr(z2, p.z);
  F::mul(z3, x2, z2);
  F::sqr(t, z2);
  mul_b(bz4, t);
  F::sqr(x3, x2);
  F::add(x3, x3, bz4);
  F::sqr(t, p.y);
  F::add(t, t, bz4);
  add_a_times(t, z3);
  F::mul(t, t, x3);
  F::mul(y3, bz4, z3);
  F::add(r.y, y3, t);
  r.x = x3;
  r.z = z3;
}

// r may alias p, since p is not read after r is written. The formula fails for infinity and for
// equal x coordinates, so those cases are settled first.
template <class F>
void BinaryCurve<F>::add_mixed(Ld& r, const Ld& p, const Affine& q) const noexcept {
  // With A = y2 Z1^2 + Y1, B = x2 Z1 + X1, C = Z1 B:
  // Z3 = C^2, X3 = A^2 + B^2 (C + a Z1^2) + A C,
  // Y3 = (A C + Z3)(X3 + x2 Z3) + (x2 + y2) Z3^2.
  if (q.infinity) {
    r = p;
    return;
  }
  if (F::is_zero(p.z)) {
    r = to_ld(q);
    return;
  }
  Element z1s, a, b, c, t, e, x3, z3, f;
  F::sqr(z1s, p.z);
  F::mul(a, q.y, z1s);
  F::add(a, a, p.y);
  F::mul(b, q.x, p.z);
  F::add(b, b, p.x);
  // B = 0 means both points share x. If A is zero too they are equal and need a doubling;
  // otherwise they are opposites and sum to infinity.
  if (F::is_zero(b)) {
    if (F::is_zero(a)) {
      dbl(r, to_ld(q));
    } else {
      r = Ld{};
    }
    return;
  }
  F::mul(c, p.z, b);
  F::sqr(z3, c);
  t = c;
  add_a_times(t, z1s);
  F::sqr(b, b);
  F::mul(b, b, t);  // B^2 (C + a Z1^2)
  F::mul(e, a, c);
  F::sqr(x3, a);
  F::add(x3, x3, b);
  F::add(x3, x3, e);
  F::mul(f, q.x, z3);
  F::add(f, f, x3);
  F::add(e, e, z3);
  F::mul(e, e, f);
  F::sqr(t, z3);
  F::add(f, q.x, q.y);
  F::mul(t, t, f);
  F::add(r.y, e, t);
  r.x = x3;
  r.z = z3;
}

template <class F>
BinaryAffine<F> BinaryCurve<F>::add(const Affine& p, const Affine& q) const noexcept {
  Ld r;
  add_mixed(r, to_ld(p), q);
  return normalize(r);
}

// Fills table[i] with (2i + 1)p. No more than kMaxOddMultiples entries are written, and any beyond
// that stay untouched.
template <class F>
void BinaryCurve<F>::odd_multiples(const Affine& p, std::span<Affine> table,
                                   bool public_point) const noexcept {
  // Every multiple iP (i < 2n) in Lopez-Dahab form with affine p alone as the added point:
  // 2jP = 2(jP), (2j + 1)P = 2jP + p; then the odd ones to affine form with one inversion.
  const size_t n = std::min(table.size(), kMaxOddMultiples);
  if (n == 0) return;
  Ld multiples[2 * kMaxOddMultiples];
  // Slot 0 is never used. For n = 8 the loop runs to 15p, with 6p doubled from 3p and 7p as 6p +
  // p.
  multiples[1] = to_ld(p);
  for (size_t i = 2; i < 2 * n; ++i) {
    if (i % 2 == 0) {
      dbl(multiples[i], multiples[i / 2]);
    } else {
      add_mixed(multiples[i], multiples[i - 1], p);
    }
  }
  Ld odd[kMaxOddMultiples];
  for (size_t i = 0; i < n; ++i) odd[i] = multiples[2 * i + 1];
  normalize_batch(std::span<const Ld>(odd, n), table.first(n), public_point);
}

namespace {

bool is_zero_scalar(std::span<const uint64_t> k) noexcept {
  return std::all_of(k.begin(), k.end(), [](uint64_t w) { return w == 0; });
}

size_t significant_limbs(std::span<const uint64_t> k) noexcept {
  size_t n = k.size();
  while (n > 0 && k[n - 1] == 0) --n;
  return n;
}

}  // namespace

// Writes signed digits, least significant first, each zero or odd and below 2^(w-1) in magnitude.
// With w = 5, 29 becomes -3, 0, 0, 0, 0, 1, that is 32 - 3, and the count is 6. A result of 0
// means a zero scalar, a refused width or length, or too small an output, so callers must rule out
// the failures beforehand.
size_t recode_wnaf(std::span<const uint64_t> k, unsigned w, std::span<int8_t> out) noexcept {
  size_t n = significant_limbs(k);
  if (n > kMaxScalarLimbs || w < 2 || w > 8) return 0;
  // One spare limb, because a negative digit increases v and can carry out of the top.
  uint64_t v[kMaxScalarLimbs + 1] = {};
  std::copy_n(k.begin(), n, v);
  const uint64_t mask = (uint64_t{1} << w) - 1;
  const int64_t half = int64_t{1} << (w - 1);
  size_t used = 0;
  bool ok = true;
  while (n > 0) {
    int64_t d = 0;
    if (v[0] & 1) {
      d = static_cast<int64_t>(v[0] & mask);
      // Picks the residue nearest zero. Subtracting it leaves v divisible by 2^w, so at least w -
      // 1 zero digits follow.
      if (d >= half) d -= 2 * half;
      // v -= d: subtract a positive digit, or add the magnitude of a negative one.
      uint64_t carry = static_cast<uint64_t>(d < 0 ? -d : d);
      if (d > 0) {
        for (size_t i = 0; i < n && carry; ++i) {
          const uint64_t before = v[i];
          v[i] -= carry;
          carry = before < carry ? 1 : 0;
        }
      } else {
        // Runs up to limb n to catch the carry: with one limb of all ones the digit is -1, v[0]
        // wraps to 0 and v[1] becomes 1.
        for (size_t i = 0; i <= n && carry; ++i) {
          v[i] += carry;
          carry = v[i] < carry ? 1 : 0;
        }
        if (v[n] != 0) ++n;
      }
    }
    if (used == out.size()) {
      ok = false;
      break;
    }
    out[used++] = static_cast<int8_t>(d);
    for (size_t i = 0; i < n; ++i) v[i] = (v[i] >> 1) | (i + 1 < n ? v[i + 1] << 63 : 0);
    while (n > 0 && v[n - 1] == 0) --n;
  }
  // The working copy holds what is left of the scalar, so it is wiped on both the full and the
  // cut-short path.
  explicit_bzero(v, sizeof(v));
  return ok ? used : 0;
}

// Recodes k into width-5 digits and scans them from the top, doubling once per digit and adding an
// odd multiple for each non-zero one. Returns false, with out untouched, when k has too many
// limbs.
template <class F>
bool BinaryCurve<F>::mul(Affine& out, const Affine& p, std::span<const uint64_t> k) const noexcept {
  constexpr unsigned kWidth = 5;
  if (significant_limbs(k) > kMaxScalarLimbs) return false;
  // A recoding can be one digit longer than the scalar, hence the extra element.
  int8_t digits[64 * kMaxScalarLimbs + 1];
  const size_t count = recode_wnaf(k, kWidth, digits);
  // With the length checked above and the buffer large enough, a count of 0 can only mean k = 0.
  if (count == 0 || p.infinity) {
    out = Affine{};
    return true;
  }
  Affine table[1 << (kWidth - 2)];
  odd_multiples(p, table);
  Ld q;
  for (size_t i = count; i-- > 0;) {
    dbl(q, q);
    const int d = digits[i];
    if (d > 0) {
      // Digit d maps to entry (|d| - 1) / 2, so 3 and -3 both use entry 1, which is 3p, the latter
      // negated.
      add_mixed(q, q, table[(d - 1) / 2]);
    } else if (d < 0) {
      add_mixed(q, q, negate(table[(-d - 1) / 2]));
    }
  }
  explicit_bzero(digits, count);
  out = normalize(q);
  return true;
}

// Computes ±k1 P1 ± k2 p with one shared run of doublings. table1 holds the odd multiples of P1,
// and w1 must lie between 2 and 8; a width of 5 needs 8 entries. The result stays in Lopez-Dahab
// form, so no inversion is spent on it here.
template <class F>
bool BinaryCurve<F>::mul_add(Ld& out, std::span<const Affine> table1, unsigned w1,
                             std::span<const uint64_t> k1, bool negate1, const Affine& p,
                             std::span<const uint64_t> k2, bool negate2) const noexcept {
  constexpr unsigned kWidth = 5;
  if (significant_limbs(k1) > kMaxScalarLimbs || significant_limbs(k2) > kMaxScalarLimbs ||
      table1.size() < (size_t{1} << (w1 - 2))) {
    return false;
  }
  int8_t digits1[64 * kMaxScalarLimbs + 1];
  int8_t digits2[64 * kMaxScalarLimbs + 1];
  const size_t count1 = recode_wnaf(k1, w1, digits1);
  // An infinite p contributes nothing, so its scalar is not recoded and its table stays unbuilt.
  const size_t count2 = p.infinity ? 0 : recode_wnaf(k2, kWidth, digits2);
  Affine table2[1 << (kWidth - 2)];
  if (count2 > 0) odd_multiples(p, table2, true);
  const auto add_digit = [&](Ld& q, int d, bool negate_term, std::span<const Affine> table) {
    // Flipping the digit's sign negates the whole term without changing the scalar or the table.
    if (negate_term) d = -d;
    if (d > 0) {
      add_mixed(q, q, table[(d - 1) / 2]);
    } else if (d < 0) {
      add_mixed(q, q, negate(table[(-d - 1) / 2]));
    }
  };
  Ld q;
  // Starts at the longer recoding; the shorter one joins once i falls within its count.
  for (size_t i = std::max(count1, count2); i-- > 0;) {
    dbl(q, q);
    if (i < count1) add_digit(q, digits1[i], negate1, table1);
    if (i < count2) add_digit(q, digits2[i], negate2, table2);
  }
  explicit_bzero(digits1, count1);
  explicit_bzero(digits2, count2);
  out = q;
  return true;
}

// Plain left-to-right method with no table or recoding: each bit costs a doubling, and each set
// bit a mixed addition of p. Doublings above the top set bit act on infinity and return at once.
template <class F>
bool BinaryCurve<F>::mul_double_and_add(Affine& out, const Affine& p,
                                        std::span<const uint64_t> k) const noexcept {
  const size_t n = significant_limbs(k);
  if (n > kMaxScalarLimbs) return false;
  Ld q;
  for (size_t bit = 64 * n; bit-- > 0;) {
    dbl(q, q);
    if ((k[bit / 64] >> (bit % 64)) & 1) add_mixed(q, q, p);
  }
  out = is_zero_scalar(k) ? Affine{} : normalize(q);
  return true;
}

// The member templates are defined in this source, so each field in use needs its instantiation
// here.
template class BinaryCurve<math::Gf2m163>;
template class BinaryCurve<math::Gf2m233>;
template class BinaryCurve<math::Gf2m283>;
template class BinaryCurve<math::Gf2m409>;
template class BinaryCurve<math::Gf2m571>;

}  // namespace quillon::ec
