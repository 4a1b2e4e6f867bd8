/*
 * Puts curves over five binary fields behind the run-time Curve interface. create_binary_curve()
 * picks the field type from the bit size; create() then parses the parameters, checks that G is on
 * the curve and builds the tables before it hands the object out. Point operations copy a Point
 * into BinaryAffine, compute in the compile-time field type and convert back, so the points they
 * return are affine with z = 1 or at infinity. Whether koblitz_ is set decides which multiplier
 * serves a scalar, so precompute() must succeed before any multiplication is called.
 */
#include "ec/binary_field_curve.h"

#include <new>

#include "ec/binary_comb.h"
#include "ec/binary_curve.h"
#include "ec/koblitz.h"
#include "math/gf2m.h"

namespace quillon::ec {

using math::BigInt;

namespace {

// The Koblitz facts are read through this side interface, which only binary curves offer.
class KoblitzInfo {
 public:
  virtual ~KoblitzInfo() = default;
  virtual bool koblitz_setup(KoblitzSetup& out) const noexcept = 0;
};

// Copies an integer into field limbs, bit i being the coefficient of t^i. A value of exactly m
// bits still fits, as its top bit is t^(m-1); a longer or negative one is refused and leaves e as
// it was.
template <class F>
bool element_from_bigint(typename F::Element& e, const BigInt& v) noexcept {
  if (v.is_negative() || v.bit_length() > F::kM) return false;
  for (size_t i = 0; i < F::kLimbs; ++i) e[i] = v.limb(i);
  return true;
}

template <class F>
class BinaryFieldCurve final : public Curve, public KoblitzInfo {
 public:
  using Element = typename F::Element;
  using Affine = BinaryAffine<F>;

  BinaryFieldCurve(const CurveParams& params, const Element& a, const Element& b, const BigInt& n,
                   const Affine& g) noexcept
      : params_(params), order_(n), curve_(a, b), g_(g) {
    to_point(generator_, g);
  }

  // Builds the fixed-base precomputation; false when memory runs out.
  bool precompute() noexcept {
    // Ids ending in 0, such as 100, are the Koblitz curves; the others get the comb and the table
    // of odd multiples. From here on a null koblitz_ marks a random curve.
    if (params_.method_id % 10 == 0) {
      koblitz_.reset(new (std::nothrow) KoblitzMultiplier<F>(curve_, order_, g_));
      return koblitz_ != nullptr;
    }
    comb_.reset(new (std::nothrow) BinaryComb<F>());
    base_multiples_.reset(new (std::nothrow) Affine[kBaseMultiples]);
    if (!comb_ || !base_multiples_) return false;
    // The comb is built for scalars as long as n, so multiply_base() must pass each scalar through
    // reduced() first.
    comb_->build(curve_, g_, order_.bit_length());
    curve_.odd_multiples(g_, std::span(base_multiples_.get(), kBaseMultiples));
    return true;
  }

  const CurveParams& params() const noexcept override { return params_; }
  const BigInt& order() const noexcept override { return order_; }
  const Point& generator() const noexcept override { return generator_; }

  bool set_affine(Point& p, const BigInt& x, const BigInt& y) const noexcept override {
    Affine a;
    a.infinity = false;
    // The order of the tests matters: on_curve() runs only once both coordinates have been filled
    // in.
    if (!element_from_bigint<F>(a.x, x) || !element_from_bigint<F>(a.y, y) || !curve_.on_curve(a)) {
      p = Point();
      return false;
    }
    to_point(p, a);
    return true;
  }

  bool get_affine(const Point& p, BigInt* x, BigInt* y) const noexcept override {
    if (p.infinity) return false;
    if (x != nullptr) *x = BigInt::from_limbs(std::span(p.x, F::kLimbs));
    if (y != nullptr) *y = BigInt::from_limbs(std::span(p.y, F::kLimbs));
    return true;
  }

  void normalize(Point&) const noexcept override {}

  void add(Point& r, const Point& a, const Point& b) const noexcept override {
    // Both operands are copied out before to_point() clears r, so r may alias a or b.
    to_point(r, curve_.add(from_point(a), from_point(b)));
  }
  void negate(Point& r, const Point& a) const noexcept override {
    to_point(r, a.infinity ? Affine{} : BinaryCurve<F>::negate(from_point(a)));
  }
  void dbl(Point& r, const Point& a) const noexcept override {
    BinaryLd<F> t;
    curve_.dbl(t, BinaryCurve<F>::to_ld(from_point(a)));
    to_point(r, BinaryCurve<F>::normalize(t));
  }
  bool equal(const Point& a, const Point& b) const noexcept override {
    if (a.infinity || b.infinity) return a.infinity == b.infinity;
    const Affine pa = from_point(a), pb = from_point(b);
    return F::equal(pa.x, pb.x) && F::equal(pa.y, pb.y);
  }

  void multiply(Point& r, const BigInt& k, const Point& p) const noexcept override {
    Affine out;
    if (koblitz_) {
      koblitz_->multiply(out, k, from_point(p));
    } else {
      // This path multiplies by a magnitude and applies the sign afterwards: for k = -5 it
      // computes 5P and negates it. The Koblitz multiplier above is given the signed k instead.
      const BigInt m = reduced(k);
      if (!curve_.mul(out, from_point(p), std::span(m.limbs(), m.size()))) out = Affine{};
      if (k.is_negative() && !out.infinity) out = BinaryCurve<F>::negate(out);
    }
    to_point(r, out);
  }

  void multiply_base(Point& r, const BigInt& k) const noexcept override {
    Affine out;
    if (koblitz_) {
      koblitz_->multiply_base(out, k);
    } else {
      const BigInt m = reduced(k);
      if (!comb_->mul(curve_, out, std::span(m.limbs(), m.size()))) out = Affine{};
      if (k.is_negative() && !out.infinity) out = BinaryCurve<F>::negate(out);
    }
    to_point(r, out);
  }

  void multiply_base_add(Point& r, const BigInt& k1, const BigInt& k2,
                         const Point& p) const noexcept override {
    BinaryLd<F> sum;
    to_point(r, multiply_base_add_ld(sum, k1, k2, p) ? BinaryCurve<F>::normalize(sum) : Affine{});
  }

  bool base_add_x_is(const BigInt& k1, const BigInt& k2, const Point& p,
                     const BigInt& r) const noexcept override {
    BinaryLd<F> sum;
    // With Z = 0 the sum is the point at infinity and has no x. Every product c Z would then be
    // zero, so the comparison below would say nothing about r.
    if (!multiply_base_add_ld(sum, k1, k2, p) || F::is_zero(sum.z) || r.is_negative()) {
      return false;
    }
    // x = X / Z is a field element below 2^m: its residue modulo n is r when it is one of
    // r, r + n, r + 2n, ... below 2^m, which X = c Z tells without an inversion.
    for (BigInt c = r; c.bit_length() <= F::kM; c = c + order_) {
      typename F::Element candidate;
      typename F::Element product;
      if (!element_from_bigint<F>(candidate, c)) return false;
      F::mul(product, candidate, sum.z);
      if (F::equal(product, sum.x)) return true;
    }
    return false;
  }

  bool koblitz_setup(KoblitzSetup& out) const noexcept override {
    if (!koblitz_) return false;
    out.mu = koblitz_->mu();
    out.s0 = koblitz_->s0();
    out.s1 = koblitz_->s1();
    out.fixed_width = kKoblitzFixedWidth;
    out.variable_width = KoblitzMultiplier<F>::kVariableWidth;
    out.fixed_table_size = koblitz_->fixed_table().size();
    return true;
  }

 private:
  // k1 G + k2 p in Lopez-Dahab form; false when a scalar is too long for the multiplication.
  bool multiply_base_add_ld(BinaryLd<F>& out, const BigInt& k1, const BigInt& k2,
                            const Point& p) const noexcept {
    if (koblitz_) {
      koblitz_->multiply_base_add(out, k1, k2, from_point(p));
      return true;
    }
    const BigInt m1 = reduced(k1);
    const BigInt m2 = reduced(k2);
    // The signs travel as flags beside the magnitudes. The width passed here must be the one that
    // base_multiples_ was sized for.
    return curve_.mul_add(out, std::span(base_multiples_.get(), kBaseMultiples), kBaseWidth,
                          std::span(m1.limbs(), m1.size()), k1.is_negative(), from_point(p),
                          std::span(m2.limbs(), m2.size()), k2.is_negative());
  }

  // |k|, reduced modulo n when it is longer than n (the points lie in the subgroup of G).
  BigInt reduced(const BigInt& k) const noexcept {
    // A k with as many bits as n passes unchanged even when it is n itself: the multiplications
    // need a bounded length, not a fully reduced scalar.
    if (k.bit_length() > order_.bit_length()) return k.abs().mod(order_);
    return k.abs();
  }

  static void to_point(Point& p, const Affine& a) noexcept {
    // Clearing first zeroes the limbs above kLimbs and whatever p held before, so a point at
    // infinity carries zero coordinates.
    p = Point();
    p.infinity = a.infinity;
    if (a.infinity) return;
    for (size_t i = 0; i < F::kLimbs; ++i) {
      p.x[i] = a.x[i];
      p.y[i] = a.y[i];
    }
    p.z[0] = 1;
  }
  // Does not read z: it relies on the Point being in the affine form that to_point() writes.
  static Affine from_point(const Point& p) noexcept {
    Affine a;
    a.infinity = p.infinity;
    if (p.infinity) return a;
    for (size_t i = 0; i < F::kLimbs; ++i) {
      a.x[i] = p.x[i];
      a.y[i] = p.y[i];
    }
    return a;
  }

  // Held by reference, so the CurveParams given to create_binary_curve() must outlive the curve.
  const CurveParams& params_;
  BigInt order_;
  Point generator_;
  BinaryCurve<F> curve_;
  Affine g_;
  std::unique_ptr<KoblitzMultiplier<F>> koblitz_;
  std::unique_ptr<BinaryComb<F>> comb_;
  // The odd multiples G, 3G, ..., 63G of a random curve, for the width-7 NAF of k1 in
  // k1 G + k2 P (the comb serves k G alone).
  static constexpr unsigned kBaseWidth = 7;
  // 32 points: width-7 digits are odd and below 64 in magnitude, so digit 63 reads entry 31. Width
  // 8 would need 64 points, the most that odd_multiples() fills.
  static constexpr size_t kBaseMultiples = size_t{1} << (kBaseWidth - 2);
  std::unique_ptr<Affine[]> base_multiples_;
};

template <class F>
int32_t create(const CurveParams& params, std::unique_ptr<Curve>& out) noexcept {
  using P = typename F::Poly;
  const uint32_t* e = params.poly_exponents;
  // The reduction polynomial is part of the type F, so parameters naming other exponents cannot be
  // served by it.
  if (e[0] != P::kK1 || e[1] != P::kK2 || e[2] != P::kK3) return kBinaryCurveNoBasis;
  BigInt a, b, n, gx, gy;
  typename F::Element ea, eb;
  BinaryAffine<F> g;
  g.infinity = false;
  if (!a.set_hex(params.a) || !b.set_hex(params.b) || !n.set_hex(params.order) ||
      !gx.set_hex(params.gx) || !gy.set_hex(params.gy) || !element_from_bigint<F>(ea, a) ||
      !element_from_bigint<F>(eb, b) || !element_from_bigint<F>(g.x, gx) ||
      !element_from_bigint<F>(g.y, gy)) {
    return kBinaryCurveNoBasis;
  }
  auto* curve = new (std::nothrow) BinaryFieldCurve<F>(params, ea, eb, n, g);
  if (curve == nullptr) return kBinaryCurveNoMemory;
  // Takes ownership at once, so the early returns below free the curve. The raw pointer stays in
  // use because precompute() is not part of Curve.
  std::unique_ptr<Curve> owned(curve);
  Point check;
  // Comes before precompute(), so no table is ever built from a G off the curve.
  if (!curve->set_affine(check, gx, gy)) return kBinaryCurveNoBasis;
  if (!curve->precompute()) return kBinaryCurveNoMemory;
  out = std::move(owned);
  return kBinaryCurveOk;
}

}  // namespace

int32_t create_binary_curve(const CurveParams& params, std::unique_ptr<Curve>& out) noexcept {
  // Emptied first, so that every failing status leaves no curve behind in out.
  out.reset();
  if (params.kind != FieldKind::kBinary) return kBinaryCurveNoBasis;
  switch (params.field_bits) {
    case 163:
      return create<math::Gf2m163>(params, out);
    case 233:
      return create<math::Gf2m233>(params, out);
    case 283:
      return create<math::Gf2m283>(params, out);
    case 409:
      return create<math::Gf2m409>(params, out);
    case 571:
      return create<math::Gf2m571>(params, out);
    default:
      return kBinaryCurveNoBasis;
  }
}

bool koblitz_setup_of(const Curve& curve, KoblitzSetup& out) noexcept {
  // A cast across to the sibling base: it gives null for a curve class without KoblitzInfo. A
  // random binary curve passes the cast, but its koblitz_setup() returns false because koblitz_ is
  // null.
  const auto* info = dynamic_cast<const KoblitzInfo*>(&curve);
  return info != nullptr && info->koblitz_setup(out);
}

}  // namespace quillon::ec
