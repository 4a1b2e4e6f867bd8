// Curves y^2 = x^3 - 3x + b over GF(p): P-192, P-224, P-256, P-384 and P-521.
//
// Points are held in Jacobian coordinates (X, Y, Z) for the affine point (X/Z^2, Y/Z^3),
// with every coordinate in the field's representation (prime_field.h). Variable-point
// multiplication uses a width-5 non-adjacent form over the odd multiples P, 3P, ..., 15P;
// the fixed-base multiplication uses a comb of six teeth over G (63 affine points made when
// the curve is built). k1 G + k2 P (a signature check) runs a width-7 NAF of k1 over the odd
// multiples G, ..., 63G (also made with the curve) beside the width-5 NAF of k2, sharing one
// pass of doublings. All reduce the scalars modulo n first, and all take time that depends on
// the scalars' digits.
#ifndef QUILLON_EC_PRIME_CURVE_H
#define QUILLON_EC_PRIME_CURVE_H

#include <memory>

#include "ec/curve.h"
#include "ec/curve_params.h"

namespace quillon::ec {

// Builds the curve and its comb; nullptr for a binary curve, for parameters that do not read,
// or when memory runs out.
std::unique_ptr<Curve> make_prime_curve(const CurveParams& params) noexcept;

}  // namespace quillon::ec

#endif  // QUILLON_EC_PRIME_CURVE_H
