// The curves over GF(2^m) behind the common Curve interface: the Koblitz curves K-163 to
// K-571 (multiplications by tau-adic expansion, koblitz.h) and the random curves B-163 to
// B-571 (width-5 NAF for a variable point, a comb for G, and for k1 G + k2 P one pass of
// doublings over a width-7 NAF of k1 and a width-5 NAF of k2).
//
// Points of these curves are always kept normalised: x and y in the first limbs of Point::x
// and Point::y, z = 1, so Curve::normalize() has nothing to do.
#ifndef QUILLON_EC_BINARY_FIELD_CURVE_H
#define QUILLON_EC_BINARY_FIELD_CURVE_H

#include <cstdint>
#include <memory>

#include "ec/curve.h"
#include "ec/curve_params.h"

namespace quillon::ec {

// Status codes of the set-up.
inline constexpr int32_t kBinaryCurveOk = 0;
inline constexpr int32_t kBinaryCurveNoBasis = 6;  // field size or polynomial not supported
inline constexpr int32_t kBinaryCurveNoMemory = 8;

// Builds the curve of a binary method (ids x00 and x01) from its domain parameters: the
// field's polynomial basis, a, b, n and G, then the fixed-base precomputation for G (the
// Koblitz constants and the 64 odd multiples of G for a Koblitz curve, the comb otherwise).
// Returns kBinaryCurveOk and the curve in out, or a status with out left empty: NoBasis when
// m and the polynomial are not one of the five fields or a parameter does not parse or G is
// not on the curve, NoMemory when the allocation fails.
[[nodiscard]] int32_t create_binary_curve(const CurveParams& params,
                                          std::unique_ptr<Curve>& out) noexcept;

// Read-only facts of a Koblitz curve's set-up, for checks and tests; false for any other curve.
struct KoblitzSetup {
  int mu = 0;
  math::BigInt s0;
  math::BigInt s1;
  unsigned fixed_width = 0;
  unsigned variable_width = 0;
  size_t fixed_table_size = 0;
};
[[nodiscard]] bool koblitz_setup_of(const Curve& curve, KoblitzSetup& out) noexcept;

}  // namespace quillon::ec

#endif  // QUILLON_EC_BINARY_FIELD_CURVE_H
