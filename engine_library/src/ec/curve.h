// The common interface of the elliptic curves over GF(p) and GF(2^m).
//
// The public-key code (key pairs, ECDSA, ECDH, hybrid encryption) works only through Curve
// and Point, whatever the field. A Point holds coordinates in the representation of the curve
// that made it (for example Jacobian coordinates in Montgomery form, or Lopez-Dahab
// projective coordinates); only that curve may read or combine it. Points cross the
// interface in affine form through set_affine() and get_affine().
//
// A curve object is immutable after construction (its precomputed tables included), so one
// curve may serve any number of concurrent callers. Scalar multiplications take the scalar as
// a BigInt of any size: the result is k*P for every P of the prime-order subgroup generated
// by G; implementations may reduce k modulo n (or modulo an equivalent of n in the
// endomorphism ring), so for a point outside that subgroup the result is unspecified. A
// negative k multiplies by |k| and negates.
#ifndef QUILLON_EC_CURVE_H
#define QUILLON_EC_CURVE_H

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ec/curve_params.h"
#include "math/bigint.h"

namespace quillon::ec {

// Limbs of one coordinate of the largest field (571 bits, and 521 bits for P-521).
inline constexpr size_t kMaxFieldLimbs = 9;

// A point in a curve's internal coordinates, or the point at infinity. Points of secret
// multiples are wiped when they go out of scope.
struct Point {
  uint64_t x[kMaxFieldLimbs];
  uint64_t y[kMaxFieldLimbs];
  uint64_t z[kMaxFieldLimbs];
  bool infinity = true;

  Point() noexcept {
    std::memset(x, 0, sizeof x);
    std::memset(y, 0, sizeof y);
    std::memset(z, 0, sizeof z);
  }
  Point(const Point&) noexcept = default;
  Point& operator=(const Point&) noexcept = default;
  ~Point() {
    explicit_bzero(x, sizeof x);
    explicit_bzero(y, sizeof y);
    explicit_bzero(z, sizeof z);
  }
};

class Curve {
 public:
  virtual ~Curve() = default;

  // The domain parameters the curve was built from.
  virtual const CurveParams& params() const noexcept = 0;
  FieldKind field_kind() const noexcept { return params().kind; }
  size_t field_bits() const noexcept { return params().field_bits; }
  // Bytes of one coordinate and of a private scalar: (field bits + 7) / 8.
  size_t coordinate_length() const noexcept { return (params().field_bits + 7) / 8; }

  // n, the prime order of the base point.
  virtual const math::BigInt& order() const noexcept = 0;
  // G, in internal coordinates.
  virtual const Point& generator() const noexcept = 0;

  // Sets p to the affine point (x, y) and reports whether it lies on the curve. Coordinates
  // must be field elements (0 <= x, y < p, or of degree below m); a point that is not on the
  // curve, or coordinates out of range, leave p at infinity and give false.
  [[nodiscard]] virtual bool set_affine(Point& p, const math::BigInt& x,
                                        const math::BigInt& y) const noexcept = 0;
  // Writes the affine coordinates of p; false (nothing written) for the point at infinity.
  // Either output may be null.
  [[nodiscard]] virtual bool get_affine(const Point& p, math::BigInt* x,
                                        math::BigInt* y) const noexcept = 0;
  // Brings p to the curve's normalised (affine, z = 1) form in place.
  virtual void normalize(Point& p) const noexcept = 0;

  // r = a + b, r = a - b, r = -a, r = 2a. r may alias any input. Every input may be the
  // point at infinity, and a may equal b or -b.
  virtual void add(Point& r, const Point& a, const Point& b) const noexcept = 0;
  virtual void negate(Point& r, const Point& a) const noexcept = 0;
  virtual void dbl(Point& r, const Point& a) const noexcept = 0;
  void subtract(Point& r, const Point& a, const Point& b) const noexcept {
    Point nb;
    negate(nb, b);
    add(r, a, nb);
  }
  // Whether a and b are the same point (whatever their internal coordinates).
  virtual bool equal(const Point& a, const Point& b) const noexcept = 0;

  // r = k * p (variable point). r may alias p.
  virtual void multiply(Point& r, const math::BigInt& k, const Point& p) const noexcept = 0;
  // r = k * G through the table the curve precomputed for G.
  virtual void multiply_base(Point& r, const math::BigInt& k) const noexcept = 0;
  // r = k1 * G + k2 * p (signature verification), as one joint multiplication: both
  // expansions share one pass of doublings (or Frobenius steps), G's digits read from a table
  // precomputed with the curve.
  virtual void multiply_base_add(Point& r, const math::BigInt& k1, const math::BigInt& k2,
                                 const Point& p) const noexcept = 0;
  // Whether k1 * G + k2 * p is a finite point whose x coordinate, read as an integer, is
  // congruent to r modulo n (r >= 0): the last step of an ECDSA check, decided on the joint
  // multiplication's projective result without bringing it to affine form.
  [[nodiscard]] virtual bool base_add_x_is(const math::BigInt& k1, const math::BigInt& k2,
                                           const Point& p,
                                           const math::BigInt& r) const noexcept = 0;
};

}  // namespace quillon::ec

#endif  // QUILLON_EC_CURVE_H
