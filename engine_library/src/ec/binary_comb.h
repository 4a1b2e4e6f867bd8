// Fixed-base multiplication of one point on a binary curve by the comb method (Lim-Lee).
//
// For a scalar of at most kTeeth * d bits, split into kTeeth rows of d bits, entry j of the
// table (1 <= j < 2^kTeeth) holds sum over the set bits i of j of 2^(i d) * P. A multiplication
// then takes d doublings and at most d mixed additions, one per column of the scalar.
#ifndef QUILLON_EC_BINARY_COMB_H
#define QUILLON_EC_BINARY_COMB_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "ec/binary_curve.h"

namespace quillon::ec {

template <class F>
class BinaryComb {
 public:
  static constexpr unsigned kTeeth = 6;
  using Affine = BinaryAffine<F>;

  // Builds the table of p for scalars of up to max_bits bits.
  void build(const BinaryCurve<F>& curve, const Affine& p, size_t max_bits) noexcept;

  // out = k * p. A scalar longer than the table covers goes through the curve's variable-point
  // multiplication instead. False only when k is longer than kMaxScalarLimbs limbs.
  [[nodiscard]] bool mul(const BinaryCurve<F>& curve, Affine& out,
                         std::span<const uint64_t> k) const noexcept;

 private:
  Affine base_;
  size_t columns_ = 0;
  Affine table_[(1u << kTeeth) - 1];  // table_[j - 1] is entry j
};

extern template class BinaryComb<math::Gf2m163>;
extern template class BinaryComb<math::Gf2m233>;
extern template class BinaryComb<math::Gf2m283>;
extern template class BinaryComb<math::Gf2m409>;
extern template class BinaryComb<math::Gf2m571>;

}  // namespace quillon::ec

#endif  // QUILLON_EC_BINARY_COMB_H
