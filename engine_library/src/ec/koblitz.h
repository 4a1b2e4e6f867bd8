// Scalar multiplication on the Koblitz curves y^2 + xy = x^3 + a x^2 + 1 (a = 0 or 1) with a
// width-w tau-adic non-adjacent form (Solinas, "Efficient arithmetic on Koblitz curves",
// Designs, Codes and Cryptography 19, 2000).
//
// The Frobenius map tau(x, y) = (x^2, y^2) satisfies tau^2 - mu tau + 2 = 0 with mu = 1 for
// a = 1 and mu = -1 for a = 0, so an element r0 + r1 tau of Z[tau] acts on points, and the
// doublings of a binary expansion become squarings. A scalar k is first partially reduced
// modulo delta = (tau^m - 1) / (tau - 1), whose norm is the order n of the base point:
//   lambda_i = trunc(s_i k / n), where s0 + s1 tau is the conjugate of delta,
//   r0 = k - (s0 + mu s1) lambda0 - 2 s1 lambda1,  r1 = s1 lambda0 - s0 lambda1,
// so that r0 + r1 tau is congruent to k modulo delta and acts as k on the subgroup of G.
// Its width-w TNAF has digits 0 or odd with |u| < 2^(w-1), each non-zero digit chosen as
// (r0 + r1 t_w) mods 2^w where tau = t_w modulo tau^w; digit u adds u * P, taken from a
// table of the odd multiples P, 3P, ..., (2^(w-1) - 1) P.
//
// The fixed-base table (width 8, 64 points of G) is built once; a variable-point
// multiplication builds its own table of 4 (w = 4, K-163) or 8 (w = 5) points. The sum
// k1 G + k2 P of a signature check runs both expansions in one pass (Shamir's trick on the
// tau-adic forms): each digit position takes one Frobenius step for both scalars, and the sum
// is normalised once.
#ifndef QUILLON_EC_KOBLITZ_H
#define QUILLON_EC_KOBLITZ_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "ec/binary_curve.h"
#include "math/bigint.h"

namespace quillon::ec {

// The Koblitz constants of a curve over GF(2^m) with parameter a (0 or 1).
struct KoblitzConstants {
  int mu = 0;
  math::BigInt s0;
  math::BigInt s1;
};
KoblitzConstants koblitz_constants(unsigned m, bool a_is_one) noexcept;

// t_w with tau = t_w modulo tau^w, for the widths the multiplications use (4, 5 and 8).
int koblitz_tw(int mu, unsigned w) noexcept;

inline constexpr unsigned kKoblitzFixedWidth = 8;
inline constexpr unsigned kKoblitzFixedTableSize = 1u << (kKoblitzFixedWidth - 2);
inline constexpr size_t kMaxTnafDigits = 1200;

template <class F>
class KoblitzMultiplier {
 public:
  using Affine = BinaryAffine<F>;
  using Ld = BinaryLd<F>;

  static constexpr unsigned kVariableWidth = F::kM == 163 ? 4 : 5;

  // curve must have b = 1 and a = 0 or 1; n is the order of g. Builds the fixed-base table.
  KoblitzMultiplier(const BinaryCurve<F>& curve, const math::BigInt& n, const Affine& g) noexcept;

  int mu() const noexcept { return constants_.mu; }
  const math::BigInt& s0() const noexcept { return constants_.s0; }
  const math::BigInt& s1() const noexcept { return constants_.s1; }
  std::span<const Affine> fixed_table() const noexcept { return fixed_table_; }

  // tau(P), on either form; the point at infinity stays there.
  static void frobenius(Ld& r, const Ld& p) noexcept;
  static void frobenius(Affine& r, const Affine& p) noexcept;

  // Partial reduction of k >= 0 and its width-w TNAF, least significant digit first; returns
  // the digit count (0 for a zero element), or SIZE_MAX when the digits do not fit.
  size_t tnaf(const math::BigInt& k, unsigned w, std::span<int8_t> digits) const noexcept;

  // out = k * G with the fixed-base table, and out = k * p with a table built for p. A
  // negative k multiplies by |k| and negates.
  void multiply_base(Affine& out, const math::BigInt& k) const noexcept;
  void multiply(Affine& out, const math::BigInt& k, const Affine& p) const noexcept;
  // out = k1 * G + k2 * p, not normalised, in one pass over the two expansions (fixed-base
  // table for G, a table built for p). Either k may be negative or zero; p may be the point at
  // infinity. p is public (a signature check's key): its table takes the inversion for
  // public values.
  void multiply_base_add(Ld& out, const math::BigInt& k1, const math::BigInt& k2,
                         const Affine& p) const noexcept;

 private:
  void multiply_with_table(Affine& out, const math::BigInt& k, unsigned w,
                           std::span<const Affine> table) const noexcept;

  const BinaryCurve<F>& curve_;
  math::BigInt n_;
  KoblitzConstants constants_;
  Affine g_;
  Affine fixed_table_[kKoblitzFixedTableSize];
};

extern template class KoblitzMultiplier<math::Gf2m163>;
extern template class KoblitzMultiplier<math::Gf2m233>;
extern template class KoblitzMultiplier<math::Gf2m283>;
extern template class KoblitzMultiplier<math::Gf2m409>;
extern template class KoblitzMultiplier<math::Gf2m571>;

}  // namespace quillon::ec

#endif  // QUILLON_EC_KOBLITZ_H
