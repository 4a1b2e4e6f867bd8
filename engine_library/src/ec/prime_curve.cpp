/*
 * Implements the Curve interface for the five prime-field curves y^2 = x^3 - 3x + b, holding
 * points as Jacobian triples with x = X/Z^2 and y = Y/Z^3. make_prime_curve picks the field type
 * and build runs init, which must succeed before any arithmetic because it sets the field, the
 * order, the generator and two affine tables of multiples of G. Fixed-base multiplication reads
 * the comb table, while the others recode scalars into signed odd digits that index odd multiples.
 * Field inversion is costly, so it is kept to normalisation and table building.
 */
#include "ec/prime_curve.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "ec/prime_field.h"
#include "ec/scalar_recoding.h"

namespace quillon::ec {

namespace {

using math::BigInt;

// Width-5 digits are odd and at most 15 in size. Negation covers the negative ones, so 8 stored
// multiples are enough.
constexpr unsigned kWnafWidth = 5;
constexpr size_t kWnafTable = size_t{1} << (kWnafWidth - 2);  // P, 3P, ..., 15P
constexpr unsigned kCombTeeth = 6;
constexpr size_t kCombPoints = size_t{1} << kCombTeeth;  // entry 0 unused
// k1 G + k2 P: a width-7 NAF of k1 over G, 3G, ..., 63G (made with the curve) and the
// width-5 NAF of k2, in one pass of doublings.
constexpr unsigned kBaseWidth = 7;
// 2^5 = 32 entries: entry i holds (2i + 1) G, the last being 63 G.
constexpr size_t kBaseMultiples = size_t{1} << (kBaseWidth - 2);

template <class Field>
class PrimeCurve final : public Curve {
  static constexpr size_t N = Field::kLimbs;

 public:
  // The parameters are kept by reference, so they must outlive the curve.
  explicit PrimeCurve(const CurveParams& params) noexcept : params_(params) {}

  // The order of the steps matters: set_affine needs the field, p_ and b_, and both table builders
  // need n_ or g_. On false the object is only partly set up, and build discards it.
  [[nodiscard]] bool init() noexcept {
    BigInt p, a, b, gx, gy;
    if (!p.set_hex(params_.field) || !a.set_hex(params_.a) || !b.set_hex(params_.b) ||
        !gx.set_hex(params_.gx) || !gy.set_hex(params_.gy) || !n_.set_hex(params_.order)) {
      return false;
    }
    // a must be -3 because dbl and set_affine have that value built into their formulas and never
    // read a.
    if (!f_.init(p) || a.mod(p) != p - BigInt::from_u64(3) || b >= p) return false;
    p_ = p;
    p_minus_2_ = p - BigInt::from_u64(2);
    f_.from_int(b_, b);
    if (!set_affine(g_, gx, gy)) return false;
    return build_comb() && build_base_multiples();
  }

  const CurveParams& params() const noexcept override { return params_; }
  const BigInt& order() const noexcept override { return n_; }
  const Point& generator() const noexcept override { return g_; }

  // Accepts only reduced coordinates that satisfy the curve equation. r is reset first, so a
  // rejected pair leaves the point at infinity behind.
  bool set_affine(Point& r, const BigInt& x, const BigInt& y) const noexcept override {
    r = Point();
    if (x.is_negative() || y.is_negative() || x >= p_ || y >= p_) return false;
    uint64_t fx[N], fy[N], lhs[N], rhs[N], t[N];
    f_.from_int(fx, x);
    f_.from_int(fy, y);
    f_.sqr(lhs, fy);
    f_.sqr(rhs, fx);
    f_.mul(rhs, rhs, fx);  // x^3
    f_.add(t, fx, fx);
    f_.add(t, t, fx);  // 3x
    f_.sub(rhs, rhs, t);
    f_.add(rhs, rhs, b_);
    if (!f_.equal(lhs, rhs)) return false;
    Field::copy(r.x, fx);
    Field::copy(r.y, fy);
    Field::copy(r.z, f_.one());
    r.infinity = false;
    return true;
  }

  // Works on a copy, so p keeps its Jacobian form. Either output pointer may be null, and the
  // point at infinity, having no affine coordinates, gives false.
  bool get_affine(const Point& p, BigInt* x, BigInt* y) const noexcept override {
    if (p.infinity) return false;
    Point q = p;
    normalize(q);
    if (x) *x = f_.to_int(q.x);
    if (y) *y = f_.to_int(q.y);
    return true;
  }

  void normalize(Point& p) const noexcept override {
    if (p.infinity) return;
    uint64_t zi[N], zi2[N];
    // One inversion serves both coordinates: zi2 is first Z^-2 for x, then Z^-3 for y.
    invert(zi, p.z);
    f_.sqr(zi2, zi);
    f_.mul(p.x, p.x, zi2);
    f_.mul(zi2, zi2, zi);
    f_.mul(p.y, p.y, zi2);
    Field::copy(p.z, f_.one());
  }

  void add(Point& r, const Point& a, const Point& b) const noexcept override {
    add_jacobian(r, a, b, false);
  }

  void negate(Point& r, const Point& a) const noexcept override {
    r = a;
    if (!r.infinity) f_.neg(r.y, r.y);
  }

  void dbl(Point& r, const Point& a) const noexcept override {
    if (a.infinity) {
      r = Point();
      return;
    }
    // dbl-2001-b (a = -3): 3M + 5S.
    uint64_t delta[N], gamma[N], beta[N], alpha[N], t1[N], t2[N];
    // r may be the same object as a: the last read of a comes before r.z, the first coordinate
    // written. The coordinates stored in r come from sub, while lazy results stay in temporaries.
    f_.sqr(delta, a.z);
    f_.sqr(gamma, a.y);
    f_.mul(beta, a.x, gamma);
    f_.sub_lazy(t1, a.x, delta);
    f_.add_lazy(t2, a.x, delta);
    f_.mul(t1, t1, t2);
    // alpha = 3 (X - Z^2)(X + Z^2) = 3X^2 - 3Z^4, the tangent's numerator; the factoring works
    // only for a = -3.
    f_.mul3_lazy(alpha, t1);
    f_.add_lazy(t1, a.y, a.z);
    f_.sqr(t1, t1);
    f_.sub_lazy(t1, t1, gamma);
    f_.sub(r.z, t1, delta);
    // beta becomes 4 X Y^2 here, so X3 = alpha^2 - 2 beta and Y3 = alpha (beta - X3) - 8 Y^4.
    f_.mul_small(beta, beta, 4);
    f_.sqr(t1, alpha);
    f_.add_lazy(t2, beta, beta);
    f_.sub(r.x, t1, t2);
    f_.sub_lazy(t1, beta, r.x);
    f_.mul(t1, alpha, t1);
    f_.sqr(gamma, gamma);
    f_.mul_small(gamma, gamma, 8);
    f_.sub(r.y, t1, gamma);
    // Z3 = 2·Y·Z is never zero: these curves have prime order, so no point has y = 0.
    r.infinity = false;
  }

  // Compares without inverting by cross-multiplying: X1 Z2^2 = X2 Z1^2 and Y1 Z2^3 = Y2 Z1^3. One
  // point has many Jacobian triples, so comparing the raw coordinates would be wrong.
  bool equal(const Point& a, const Point& b) const noexcept override {
    if (a.infinity || b.infinity) return a.infinity == b.infinity;
    uint64_t z1z1[N], z2z2[N], u1[N], u2[N], s1[N], s2[N];
    f_.sqr(z1z1, a.z);
    f_.sqr(z2z2, b.z);
    f_.mul(u1, a.x, z2z2);
    f_.mul(u2, b.x, z1z1);
    f_.mul(s1, a.y, z2z2);
    f_.mul(s1, s1, b.z);
    f_.mul(s2, b.y, z1z1);
    f_.mul(s2, s2, a.z);
    return f_.equal(u1, u2) && f_.equal(s1, s2);
  }

  void multiply(Point& r, const BigInt& k, const Point& p) const noexcept override {
    BigInt e = k.mod(n_);
    if (e.is_zero() || p.infinity) {
      r = Point();
      return;
    }
    Point table[kWnafTable];
    odd_multiples(p, table);
    Wnaf naf;
    wnaf_recode(e, kWnafWidth, naf);
    Point q;
    // Runs from the most significant digit down, starting at infinity. Digit 5 adds table[2] = 5P,
    // and digit -5 adds the same entry negated.
    for (size_t i = naf.length; i-- > 0;) {
      dbl(q, q);
      int d = naf.digit[i];
      if (d > 0) add_jacobian(q, q, table[(d - 1) / 2], false);
      if (d < 0) add_jacobian(q, q, table[(-d - 1) / 2], true);
    }
    r = q;
  }

  void multiply_base_add(Point& r, const BigInt& k1, const BigInt& k2,
                         const Point& p) const noexcept override {
    const BigInt e1 = k1.mod(n_);
    // With p at infinity the second scalar is replaced by zero, so k2 contributes nothing and the
    // point table is not needed.
    const BigInt e2 = p.infinity ? BigInt() : k2.mod(n_);
    Wnaf naf1;
    Wnaf naf2;
    wnaf_recode(e1, kBaseWidth, naf1);
    wnaf_recode(e2, kWnafWidth, naf2);
    Point table[kWnafTable];
    if (naf2.length > 0) odd_multiples(p, table);
    Point q;
    // The shorter expansion is read as zero above its own length. Both scalars share each
    // doubling; the G entries are affine and take the cheaper mixed addition.
    for (size_t i = std::max(naf1.length, naf2.length); i-- > 0;) {
      dbl(q, q);
      const int d1 = i < naf1.length ? naf1.digit[i] : 0;
      if (d1 != 0) add_affine(q, q, base_multiples_[(std::abs(d1) - 1) / 2], d1 < 0);
      const int d2 = i < naf2.length ? naf2.digit[i] : 0;
      if (d2 > 0) add_jacobian(q, q, table[(d2 - 1) / 2], false);
      if (d2 < 0) add_jacobian(q, q, table[(-d2 - 1) / 2], true);
    }
    r = q;
  }

  bool base_add_x_is(const BigInt& k1, const BigInt& k2, const Point& p,
                     const BigInt& r) const noexcept override {
    Point sum;
    multiply_base_add(sum, k1, k2, p);
    // Infinity has no x. A negative r is refused because the loop would otherwise step it up to r
    // + n, which could match.
    if (sum.infinity || r.is_negative()) return false;
    // x = X / Z^2 is below p: its residue modulo n is r when it is one of r, r + n, ... below
    // p, which X = c Z^2 tells without an inversion.
    uint64_t z2[N];
    f_.sqr(z2, sum.z);
    // n is close to p on these prime-order curves, so at most two candidates, r and r + n, are
    // below p.
    for (BigInt c = r; c < p_; c = c + n_) {
      uint64_t candidate[N];
      uint64_t product[N];
      f_.from_int(candidate, c);
      f_.mul(product, candidate, z2);
      if (f_.equal(product, sum.x)) return true;
    }
    return false;
  }

  // Takes one bit from each of the six rows of e per column. With a 256-bit order there are 43
  // columns, so 43 doublings replace about 256. A scalar that reduces to zero has only zero digits
  // and leaves q at infinity.
  void multiply_base(Point& r, const BigInt& k) const noexcept override {
    BigInt e = k.mod(n_);
    Point q;
    for (size_t c = comb_columns_; c-- > 0;) {
      dbl(q, q);
      unsigned d = comb_digit(e, c, comb_columns_, kCombTeeth);
      if (d != 0) add_affine(q, q, comb_[d]);
    }
    r = q;
  }

 private:
  // Has no infinity flag, so a table of this type can hold finite points only; comb digit 0 is
  // therefore skipped by the caller.
  struct Affine {
    uint64_t x[N];
    uint64_t y[N];
  };

  // table[i] = (2i + 1) p for the kWnafTable entries, in Jacobian coordinates.
  void odd_multiples(const Point& p, Point* table) const noexcept {
    Point twice;
    table[0] = p;
    dbl(twice, p);
    // Each entry is the previous one plus 2p, giving p, 3p, 5p and so on up to 15p.
    for (size_t i = 1; i < kWnafTable; ++i) add_jacobian(table[i], table[i - 1], twice, false);
  }

  // r = a^(p-2) = a^-1 for a != 0, by a fixed 4-bit window over the public exponent.
  void invert(uint64_t* r, const uint64_t* a) const noexcept {
    // A field type that offers its own invert is used directly; the window method below is for
    // those that do not.
    if constexpr (requires { f_.invert(r, a); }) {
      f_.invert(r, a);
      return;
    }
    uint64_t powers[16][N];
    Field::copy(powers[0], f_.one());
    Field::copy(powers[1], a);
    for (size_t i = 2; i < 16; ++i) f_.mul(powers[i], powers[i - 1], a);
    uint64_t acc[N];
    Field::copy(acc, f_.one());
    const size_t bits = p_minus_2_.bit_length();
    // Reads the exponent four bits at a time from the top. Squaring four times shifts the exponent
    // so far by one window, then powers[d] adds the new digit; a zero digit needs no product.
    for (size_t w = (bits + 3) / 4; w-- > 0;) {
      for (int s = 0; s < 4; ++s) f_.sqr(acc, acc);
      unsigned d = 0;
      for (unsigned b = 0; b < 4; ++b) d |= (p_minus_2_.test_bit(4 * w + b) ? 1u : 0u) << b;
      if (d) f_.mul(acc, acc, powers[d]);
    }
    Field::copy(r, acc);
  }

  // With H = U2 - U1 zero the inputs share x: their sum is 2a when they also share y
  // (R = S2 - S1 zero), else the point at infinity. Returns false when H is not zero.
  bool same_x(Point& r, const Point& a, const uint64_t* h, const uint64_t* rr) const noexcept {
    if (!f_.is_zero(h)) return false;
    // The general addition formula would give Z3 = 0 for equal points, so the doubling has to be
    // taken here.
    if (f_.is_zero(rr)) {
      dbl(r, a);
    } else {
      r = Point();
    }
    return true;
  }

  // add-2007-bl: 11M + 5S; falls back to doubling when a = b.
  void add_jacobian(Point& r, const Point& a, const Point& b, bool negate_b) const noexcept {
    if (b.infinity) {
      r = a;
      return;
    }
    if (a.infinity) {
      negate_b ? negate(r, b) : void(r = b);
      return;
    }
    uint64_t z1z1[N], z2z2[N], u1[N], u2[N], s1[N], s2[N], h[N], i[N], j[N], rr[N], v[N];
    f_.sqr(z1z1, a.z);
    f_.sqr(z2z2, b.z);
    f_.mul(u1, a.x, z2z2);
    f_.mul(u2, b.x, z1z1);
    f_.mul(s1, a.y, b.z);
    f_.mul(s1, s1, z2z2);
    f_.mul(s2, b.y, a.z);
    f_.mul(s2, s2, z1z1);
    // b's y enters the formula only through S2, so flipping its sign here adds -b without copying
    // the point.
    if (negate_b) f_.neg(s2, s2);
    f_.sub_lazy(h, u2, u1);
    f_.sub_lazy(rr, s2, s1);
    if (same_x(r, a, h, rr)) return;
    f_.add(rr, rr, rr);
    f_.add_lazy(i, h, h);
    f_.sqr(i, i);
    f_.mul(j, h, i);
    f_.mul(v, u1, i);
    // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) * H
    f_.add_lazy(u2, a.z, b.z);
    f_.sqr(u2, u2);
    f_.sub(u2, u2, z1z1);
    f_.sub(u2, u2, z2z2);
    f_.mul(r.z, u2, h);
    // X3 = r^2 - J - 2V
    f_.sqr(u2, rr);
    f_.sub(u2, u2, j);
    f_.sub(u2, u2, v);
    f_.sub(r.x, u2, v);
    // Y3 = r (V - X3) - 2 S1 J
    f_.sub_lazy(v, v, r.x);
    f_.mul(v, rr, v);
    f_.mul(s1, s1, j);
    f_.add(s1, s1, s1);
    f_.sub(r.y, v, s1);
    r.infinity = false;
  }

  // madd-2007-bl: 7M + 4S, with b affine (Z2 = 1); adds -b when `negate_b`.
  void add_affine(Point& r, const Point& a, const Affine& b, bool negate_b = false) const noexcept {
    if (a.infinity) {
      Field::copy(r.x, b.x);
      if (negate_b) {
        f_.neg(r.y, b.y);
      } else {
        Field::copy(r.y, b.y);
      }
      Field::copy(r.z, f_.one());
      r.infinity = false;
      return;
    }
    uint64_t z1z1[N], u2[N], s2[N], h[N], hh[N], i[N], j[N], rr[N], v[N];
    f_.sqr(z1z1, a.z);
    f_.mul(u2, b.x, z1z1);
    f_.mul(s2, b.y, a.z);
    f_.mul(s2, s2, z1z1);
    if (negate_b) f_.neg(s2, s2);
    // With Z2 = 1, a.x and a.y already serve as U1 and S1, which saves the products that would
    // scale them.
    f_.sub_lazy(h, u2, a.x);
    f_.sub_lazy(rr, s2, a.y);
    if (same_x(r, a, h, rr)) return;
    f_.add(rr, rr, rr);
    f_.sqr(hh, h);
    f_.add(i, hh, hh);
    f_.add(i, i, i);
    f_.mul(j, h, i);
    f_.mul(v, a.x, i);
    // Z3 = (Z1 + H)^2 - Z1Z1 - HH
    f_.add_lazy(u2, a.z, h);
    f_.sqr(u2, u2);
    f_.sub(u2, u2, z1z1);
    f_.sub(r.z, u2, hh);
    // Y3 = r (V - X3) - 2 Y1 J, computed before X is overwritten
    f_.mul(s2, a.y, j);
    f_.add(s2, s2, s2);
    // X3 = r^2 - J - 2V
    f_.sqr(u2, rr);
    f_.sub(u2, u2, j);
    f_.sub(u2, u2, v);
    f_.sub(u2, u2, v);
    f_.sub_lazy(v, v, u2);
    f_.mul(v, rr, v);
    f_.sub(r.y, v, s2);
    Field::copy(r.x, u2);
    r.infinity = false;
  }

  // comb_[j] = sum over the bits i of j of 2^(i·columns)·G, all affine.
  bool build_comb() noexcept {
    // Rounded up so that six rows cover the whole order: 256 bits give 43 columns, and 6 * 43 =
    // 258.
    comb_columns_ = (n_.bit_length() + kCombTeeth - 1) / kCombTeeth;
    Point rows[kCombTeeth];
    rows[0] = g_;
    for (unsigned i = 1; i < kCombTeeth; ++i) {
      rows[i] = rows[i - 1];
      // Doubling the previous row once per column makes rows[i] = 2^(i * columns) G.
      for (size_t s = 0; s < comb_columns_; ++s) dbl(rows[i], rows[i]);
    }
    Point* jac = new (std::nothrow) Point[kCombPoints];
    if (jac == nullptr) return false;
    for (size_t j = 1; j < kCombPoints; ++j) {
      // Splits j into its highest bit and the rest, whose entry is already filled because its
      // index is smaller. For j = 13, top is 3 and rest is 5, so entry 13 is entry 5 plus rows[3].
      unsigned top = 31 - static_cast<unsigned>(__builtin_clz(static_cast<unsigned>(j)));
      size_t rest = j & ~(size_t{1} << top);
      if (rest == 0) {
        jac[j] = rows[top];
      } else {
        add_jacobian(jac[j], jac[rest], rows[top], false);
      }
    }
    // Entry 0 is skipped: it is the point at infinity, and to_affine would reject the whole batch
    // because of it.
    const bool ok = to_affine(jac + 1, kCombPoints - 1, comb_ + 1);
    delete[] jac;
    return ok;
  }

  // Fills the table multiply_base_add uses for G by adding 2G repeatedly, then makes the entries
  // affine. Like build_comb, it reports a failed allocation as false, which makes init fail.
  bool build_base_multiples() noexcept {
    Point* jac = new (std::nothrow) Point[kBaseMultiples];
    if (jac == nullptr) return false;
    Point twice;
    dbl(twice, g_);
    jac[0] = g_;
    for (size_t i = 1; i < kBaseMultiples; ++i) add_jacobian(jac[i], jac[i - 1], twice, false);
    const bool ok = to_affine(jac, kBaseMultiples, base_multiples_);
    delete[] jac;
    return ok;
  }

  // out[i] = in[i] in affine form for count <= kCombPoints, by Montgomery's simultaneous
  // inversion of the Z coordinates; false (out untouched) when a point is at infinity.
  bool to_affine(const Point* in, size_t count, Affine* out) const noexcept {
    // The upper bound is the size of the prefix array below.
    if (count == 0 || count > kCombPoints) return false;
    for (size_t j = 0; j < count; ++j) {
      if (in[j].infinity) return false;
    }
    uint64_t prefix[kCombPoints][N];
    Field::copy(prefix[0], in[0].z);
    // prefix[j] is the product of the Z values from 0 to j, so a single inversion of the last one
    // covers the batch.
    for (size_t j = 1; j < count; ++j) f_.mul(prefix[j], prefix[j - 1], in[j].z);
    uint64_t inv[N], zi[N], zi2[N];
    invert(inv, prefix[count - 1]);
    // At the top of each step inv is the inverse of prefix[j]. Multiplying by prefix[j - 1]
    // isolates the inverse of this Z, and multiplying by this Z leaves the inverse of prefix[j -
    // 1] for the next step.
    for (size_t j = count; j-- > 0;) {
      if (j > 0) {
        f_.mul(zi, inv, prefix[j - 1]);
        f_.mul(inv, inv, in[j].z);
      } else {
        Field::copy(zi, inv);
      }
      f_.sqr(zi2, zi);
      f_.mul(out[j].x, in[j].x, zi2);
      f_.mul(zi2, zi2, zi);
      f_.mul(out[j].y, in[j].y, zi2);
    }
    return true;
  }

  const CurveParams& params_;
  Field f_;
  uint64_t b_[N] = {};
  BigInt n_;
  BigInt p_;
  BigInt p_minus_2_;
  Point g_;
  size_t comb_columns_ = 0;
  Affine comb_[kCombPoints] = {};
  Affine base_multiples_[kBaseMultiples] = {};
};

template <class Field>
std::unique_ptr<Curve> build(const CurveParams& params) noexcept {
  // A failed allocation and a failed init both come back as nullptr, so a caller cannot receive a
  // curve without its tables.
  std::unique_ptr<PrimeCurve<Field>> c(new (std::nothrow) PrimeCurve<Field>(params));
  if (!c || !c->init()) return nullptr;
  return c;
}

}  // namespace

std::unique_ptr<Curve> make_prime_curve(const CurveParams& params) noexcept {
  if (params.kind != FieldKind::kPrime) return nullptr;
  // The bit length selects the limb count at compile time, such as 3 limbs of 64 bits for 192.
  // P-521 has a field type of its own, and an unlisted size gives nullptr.
  switch (params.field_bits) {
    case 192:
      return build<MontgomeryPrimeField<3, kP192>>(params);
    case 224:
      return build<MontgomeryPrimeField<4, kP224>>(params);
    case 256:
      return build<MontgomeryPrimeField<4, kP256>>(params);
    case 384:
      return build<MontgomeryPrimeField<6, kP384>>(params);
    case 521:
      return build<P521Field>(params);
    default:
      return nullptr;
  }
}

}  // namespace quillon::ec
