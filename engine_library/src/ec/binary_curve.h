// Points of an elliptic curve y^2 + xy = x^3 + a x^2 + b over GF(2^m) (the FIPS 186-2 binary
// curves, random and Koblitz).
//
// Points come in two forms: affine (x, y) with an at-infinity mark, the form that enters and
// leaves the library, and Lopez-Dahab projective (X, Y, Z) standing for (X/Z, Y/Z^2), with
// Z = 0 for the point at infinity, used inside multiplications. Additions take one projective
// and one affine operand (mixed addition), so tables of precomputed points are kept affine.
//
// Scalars are non-negative integers given as little-endian 64-bit limbs, of any length up to
// kMaxScalarLimbs; they need not be reduced modulo the group order. The multiplications branch
// on the scalar's digits: their running time depends on the scalar.
#ifndef QUILLON_EC_BINARY_CURVE_H
#define QUILLON_EC_BINARY_CURVE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "math/gf2m.h"

namespace quillon::ec {

template <class F>
struct BinaryAffine {
  typename F::Element x{};
  typename F::Element y{};
  bool infinity = true;
};

template <class F>
struct BinaryLd {
  typename F::Element x{};
  typename F::Element y{};
  typename F::Element z{};  // zero: the point at infinity
};

inline constexpr size_t kMaxScalarLimbs = 131;

template <class F>
class BinaryCurve {
 public:
  using Element = typename F::Element;
  using Affine = BinaryAffine<F>;
  using Ld = BinaryLd<F>;

  BinaryCurve(const Element& a, const Element& b) noexcept;

  const Element& a() const noexcept { return a_; }
  const Element& b() const noexcept { return b_; }

  // Whether an affine point satisfies the curve equation; the point at infinity does.
  bool on_curve(const Affine& p) const noexcept;

  static Ld to_ld(const Affine& p) noexcept;
  static Affine normalize(const Ld& p) noexcept;
  // out[i] = normalize(in[i]) with a single field inversion; in.size() == out.size().
  // `public_points` (the points of a key or signature being checked) takes the faster
  // inversion whose memory reads depend on the value.
  static void normalize_batch(std::span<const Ld> in, std::span<Affine> out,
                              bool public_points = false) noexcept;
  static Affine negate(const Affine& p) noexcept;

  // r = 2p and r = p + q; r may alias p.
  void dbl(Ld& r, const Ld& p) const noexcept;
  void add_mixed(Ld& r, const Ld& p, const Affine& q) const noexcept;
  Affine add(const Affine& p, const Affine& q) const noexcept;

  // table[i] = (2i + 1) * p for every i of the table, with one field inversion; a table holds
  // at most kMaxOddMultiples points (entries beyond are left alone). `public_point` as for
  // normalize_batch().
  static constexpr size_t kMaxOddMultiples = 64;
  void odd_multiples(const Affine& p, std::span<Affine> table,
                     bool public_point = false) const noexcept;

  // out = k * p with a width-5 non-adjacent form. False when k has more than kMaxScalarLimbs
  // limbs.
  [[nodiscard]] bool mul(Affine& out, const Affine& p, std::span<const uint64_t> k) const noexcept;
  // out = s1 k1 * p1 + s2 k2 * p, not normalised, in one pass of doublings (Shamir's trick
  // with width-w NAFs):
  // k1 in width w1 over `table1`, the odd multiples of p1 (2^(w1-2) points, as
  // odd_multiples() makes them), k2 in width 5 over a table built for p; s1 is -1 when
  // `negate1`, else 1, and s2 likewise. False when a scalar has more than kMaxScalarLimbs
  // limbs. p is public (a signature check's key): its table takes the inversion for public
  // values.
  [[nodiscard]] bool mul_add(Ld& out, std::span<const Affine> table1, unsigned w1,
                             std::span<const uint64_t> k1, bool negate1, const Affine& p,
                             std::span<const uint64_t> k2, bool negate2) const noexcept;
  // out = k * p by plain left-to-right double-and-add: the reference the faster
  // multiplications are checked against.
  [[nodiscard]] bool mul_double_and_add(Affine& out, const Affine& p,
                                        std::span<const uint64_t> k) const noexcept;

 private:
  void add_a_times(Element& r, const Element& x) const noexcept;
  void mul_b(Element& r, const Element& x) const noexcept;

  Element a_;
  Element b_;
  bool a_is_zero_;
  bool a_is_one_;
  bool b_is_one_;
};

// Signed-digit recodings of a scalar (little-endian limbs), least significant digit first.
// Each returns the number of digits written, or 0 for a zero scalar or one that needs more
// than out.size() digits or more than kMaxScalarLimbs limbs.
// Width-w NAF: digits 0 or odd with |d| < 2^(w-1), at most one non-zero in any w in a row.
size_t recode_wnaf(std::span<const uint64_t> k, unsigned w, std::span<int8_t> out) noexcept;

extern template class BinaryCurve<math::Gf2m163>;
extern template class BinaryCurve<math::Gf2m233>;
extern template class BinaryCurve<math::Gf2m283>;
extern template class BinaryCurve<math::Gf2m409>;
extern template class BinaryCurve<math::Gf2m571>;

}  // namespace quillon::ec

#endif  // QUILLON_EC_BINARY_CURVE_H
