/*
 * Checks the prime curves against OpenSSL, which serves as the independent reference. A Pair
 * builds the same curve in both libraries, and scalars and affine coordinates cross between them
 * through to_bn and from_bn. The tests compute a result on both sides and compare it in affine
 * form, because Jacobian coordinates of one point differ with Z. They cover scalar multiplication,
 * the group law, the joint k1 G + k2 P with its x test, and the refusal of bad affine input.
 */
#include "ec/prime_curve.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <random>
#include <vector>

#include "math/bn_oracle_test.h"

namespace quillon::ec {
namespace {
namespace VAULDER_UNITY_ID {

using math::BigInt;
using namespace math::oracle;  // NOLINT(build/namespaces)

struct GroupDeleter {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointDeleter {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using Group = std::unique_ptr<EC_GROUP, GroupDeleter>;
using SslPoint = std::unique_ptr<EC_POINT, PointDeleter>;

// Ties the library's curve id to OpenSSL's NID. Both must name the same curve, or the comparisons
// would be between unrelated groups.
struct PrimeCase {
  uint32_t method_id;
  int nid;
};
constexpr PrimeCase kPrimeCurves[] = {{105, NID_X9_62_prime192v1},
                                      {115, NID_secp224r1},
                                      {125, NID_X9_62_prime256v1},
                                      {135, NID_secp384r1},
                                      {145, NID_secp521r1}};

// Fixture state for one curve: ours, OpenSSL's, and conversions between their points.
class Pair {
 public:
  // The result of find_curve_params is dereferenced at once, so method_id must be an id it knows.
  explicit Pair(const PrimeCase& c)
      : curve_(make_prime_curve(*find_curve_params(c.method_id))),
        group_(EC_GROUP_new_by_curve_name(c.nid)),
        ctx_(BN_CTX_new()) {}

  const Curve& curve() const { return *curve_; }
  EC_GROUP* group() const { return group_.get(); }
  BN_CTX* ctx() const { return ctx_.get(); }

  // k times p: the null in the generator's scalar slot drops the G term of EC_POINT_mul, leaving
  // the p term.
  SslPoint ssl_mul(const BigInt& k, const EC_POINT* p) const {
    SslPoint r(EC_POINT_new(group()));
    Bn bk = to_bn(k);
    EXPECT_EQ(EC_POINT_mul(group(), r.get(), nullptr, p, bk.get(), ctx()), 1);
    return r;
  }
  // k times G: here the scalar sits in the generator slot and the point with its scalar is null.
  SslPoint ssl_base_mul(const BigInt& k) const {
    SslPoint r(EC_POINT_new(group()));
    Bn bk = to_bn(k);
    EXPECT_EQ(EC_POINT_mul(group(), r.get(), bk.get(), nullptr, nullptr, ctx()), 1);
    return r;
  }
  Point ours(const EC_POINT* p) const {
    Point r;
    // Infinity has no affine coordinates to carry over, so it maps to a default Point, which
    // stands for infinity.
    if (EC_POINT_is_at_infinity(group(), p)) return r;
    Bn x(BN_new()), y(BN_new());
    EC_POINT_get_affine_coordinates(group(), p, x.get(), y.get(), ctx());
    // set_affine also checks the curve equation, so a mismatch between the two libraries' curves
    // already shows here.
    EXPECT_TRUE(curve().set_affine(r, from_bn(x.get()), from_bn(y.get())));
    return r;
  }
  // Compares through affine coordinates, which also checks get_affine.
  void expect_same(const Point& mine, const EC_POINT* theirs, const std::string& what) const {
    BigInt x, y;
    bool finite = curve().get_affine(mine, &x, &y);
    // Both sides must agree on infinity before coordinates are read. A failed ASSERT leaves this
    // helper but not the calling test, which goes on with its next check.
    ASSERT_EQ(finite, !EC_POINT_is_at_infinity(group(), theirs)) << what;
    if (!finite) return;
    Bn tx(BN_new()), ty(BN_new());
    EC_POINT_get_affine_coordinates(group(), theirs, tx.get(), ty.get(), ctx());
    EXPECT_EQ(x, from_bn(tx.get())) << what;
    EXPECT_EQ(y, from_bn(ty.get())) << what;
  }

 private:
  std::unique_ptr<Curve> curve_;
  Group group_;
  BnCtx ctx_;
};

TEST(PrimeCurveTest, ScalarMultiplicationMatchesOpenSsl) {
  std::mt19937_64 rng(42);
  for (const PrimeCase& c : kPrimeCurves) {
    Pair pair(c);
    ASSERT_NE(&pair.curve(), nullptr);
    const Curve& curve = pair.curve();
    SCOPED_TRACE(curve.params().name);
    const BigInt& n = curve.order();
    const size_t bits = n.bit_length();
    BigInt one = BigInt::from_u64(1);
    BigInt r = random_below_bits(rng, bits).mod(n);
    // Scalars at the edges of the reduction modulo n: 0 and n must give infinity, n-1 gives -P,
    // n+1 gives P again, and r+n must match r. The long one is drawn with 70 bits more than the
    // order, 326 for P-256.
    std::vector<std::pair<std::string, BigInt>> scalars = {
        {"0", BigInt()},  {"1", one},     {"2", BigInt::from_u64(2)},
        {"n-1", n - one}, {"n", n},       {"n+1", n + one},
        {"r", r},         {"r+n", r + n}, {"longer than n", random_below_bits(rng, bits + 70)},
        {"-r", -r},
    };
    // These are not reduced, so a draw may be n or above.
    for (int i = 0; i < 12; ++i) scalars.emplace_back("random", random_below_bits(rng, bits));

    // A variable point: OpenSSL's multiple of G by a random scalar.
    SslPoint ssl_p = pair.ssl_base_mul(random_below_bits(rng, bits).mod(n));
    Point p = pair.ours(ssl_p.get());
    for (const auto& [name, k] : scalars) {
      BigInt kk = k.mod(n);  // OpenSSL's own reduction of negative scalars differs by version
      Point mine;
      // Gets the raw k while OpenSSL gets kk, so the curve's own reduction is under test.
      curve.multiply(mine, k, p);
      pair.expect_same(mine, pair.ssl_mul(kk, ssl_p.get()).get(), "k*P, k = " + name);
      curve.multiply_base(mine, k);
      pair.expect_same(mine, pair.ssl_base_mul(kk).get(), "k*G, k = " + name);
      Point g_times_k;
      // Runs the variable-point method on G, so it and the comb must reach the same point by
      // different routes.
      curve.multiply(g_times_k, k, curve.generator());
      EXPECT_TRUE(curve.equal(mine, g_times_k)) << name;
    }
  }
}

TEST(PrimeCurveTest, GroupOperationsMatchOpenSsl) {
  std::mt19937_64 rng(43);
  for (const PrimeCase& c : kPrimeCurves) {
    Pair pair(c);
    const Curve& curve = pair.curve();
    SCOPED_TRACE(curve.params().name);
    const BigInt& n = curve.order();
    BigInt ka = random_below_bits(rng, n.bit_length()).mod(n);
    BigInt kb = random_below_bits(rng, n.bit_length()).mod(n);
    SslPoint sa = pair.ssl_base_mul(ka), sb = pair.ssl_base_mul(kb);
    Point a = pair.ours(sa.get()), b = pair.ours(sb.get());
    // Jacobian inputs with Z != 1, from our own multiplications.
    Point ja, jb;
    curve.multiply_base(ja, ka);
    curve.multiply_base(jb, kb);
    SslPoint expect(EC_POINT_new(pair.group()));

    EC_POINT_add(pair.group(), expect.get(), sa.get(), sb.get(), pair.ctx());
    Point r;
    curve.add(r, a, b);
    pair.expect_same(r, expect.get(), "a+b");
    curve.add(r, ja, jb);
    pair.expect_same(r, expect.get(), "a+b jacobian");
    // r is output and first operand at once, so this also needs subtract to allow aliasing; (a+b)
    // - b must return to a.
    curve.subtract(r, r, jb);
    EXPECT_TRUE(curve.equal(r, a));

    EC_POINT_dbl(pair.group(), expect.get(), sa.get(), pair.ctx());
    curve.dbl(r, ja);
    pair.expect_same(r, expect.get(), "2a");
    // The general Jacobian addition formula collapses to Z = 0 for equal points, so add has to
    // notice equality across different Z and double instead.
    curve.add(r, ja, a);  // same point, different coordinates: doubles
    pair.expect_same(r, expect.get(), "a+a");

    // EC_POINT_invert works in place, so the copy keeps sa unchanged.
    EC_POINT_copy(expect.get(), sa.get());
    EC_POINT_invert(pair.group(), expect.get(), pair.ctx());
    curve.negate(r, ja);
    pair.expect_same(r, expect.get(), "-a");
    // a + (-a) must give infinity, and the next add then takes that infinity as its first operand;
    // r is aliased in both calls.
    curve.add(r, ja, r);
    EXPECT_TRUE(r.infinity);
    curve.add(r, r, a);
    EXPECT_TRUE(curve.equal(r, ja));
    EXPECT_FALSE(curve.equal(ja, jb));

    // k1*G + k2*B
    Point combined;
    curve.multiply_base_add(combined, ka, kb, b);
    SslPoint sc(EC_POINT_new(pair.group()));
    EC_POINT_mul(pair.group(), sc.get(), to_bn(ka).get(), sb.get(), to_bn(kb).get(), pair.ctx());
    pair.expect_same(combined, sc.get(), "k1*G + k2*B");
  }
}

// k1 G + k2 P as one joint multiplication against the two multiplications added and against
// OpenSSL's EC_POINT_mul of both, with sums that meet infinity or double on the way, a Jacobian
// P (Z != 1) and scalars outside [0, n).
TEST(PrimeCurveTest, JointMultiplicationMatchesSeparateAndOpenSsl) {
  std::mt19937_64 rng(44);
  for (const PrimeCase& c : kPrimeCurves) {
    Pair pair(c);
    const Curve& curve = pair.curve();
    SCOPED_TRACE(curve.params().name);
    const BigInt& n = curve.order();
    const size_t bits = n.bit_length();
    const BigInt one = BigInt::from_u64(1);
    const BigInt r1 = random_below_bits(rng, bits).mod(n);
    const BigInt r2 = random_below_bits(rng, bits).mod(n);
    const BigInt kp = random_below_bits(rng, bits).mod(n);
    SslPoint ssl_p = pair.ssl_base_mul(kp);
    // EC_GROUP_get0_generator returns a point the group still owns, so SslPoint needs a duplicate
    // it may free.
    SslPoint ssl_g(EC_POINT_dup(EC_GROUP_get0_generator(pair.group()), pair.group()));
    SslPoint ssl_inf(EC_POINT_new(pair.group()));
    EC_POINT_set_to_infinity(pair.group(), ssl_inf.get());
    Point jacobian_p;  // the comb's result, Z != 1
    curve.multiply_base(jacobian_p, kp);
    // point is borrowed: the SslPoint objects above must outlive the cases.
    struct Case {
      const char* name;
      BigInt k1, k2;
      const EC_POINT* point;
    };
    // On G, the pair r1, -r1 cancels to infinity and r1, r1 gives 2 r1 G. With zero scalars or P
    // at infinity, one term or both drop out.
    std::vector<Case> cases = {
        {"r1, r2", r1, r2, ssl_p.get()},
        {"0, r2", BigInt(), r2, ssl_p.get()},
        {"r1, 0", r1, BigInt(), ssl_p.get()},
        {"0, 0", BigInt(), BigInt(), ssl_p.get()},
        {"-r1, r2", -r1, r2, ssl_p.get()},
        {"n-1, 1", n - one, one, ssl_p.get()},
        {"n, n", n, n, ssl_p.get()},
        {"r1+n, longer", r1 + n, random_below_bits(rng, bits + 70), ssl_p.get()},
        {"r1, -r1 on G", r1, -r1, ssl_g.get()},
        {"r1, r1 on G", r1, r1, ssl_g.get()},
        {"r1, r2 on infinity", r1, r2, ssl_inf.get()},
    };
    for (int i = 0; i < 6; ++i) {
      cases.push_back(
          {"random", random_below_bits(rng, bits), random_below_bits(rng, bits), ssl_p.get()});
    }
    for (const Case& t : cases) {
      const Point point = pair.ours(t.point);
      Point joint;
      curve.multiply_base_add(joint, t.k1, t.k2, point);
      Point a, b, separate;
      curve.multiply_base(a, t.k1);
      curve.multiply(b, t.k2, point);
      curve.add(separate, a, b);
      EXPECT_TRUE(curve.equal(joint, separate)) << t.name;
      SslPoint want(EC_POINT_new(pair.group()));
      ASSERT_EQ(EC_POINT_mul(pair.group(), want.get(), to_bn(t.k1.mod(n)).get(), t.point,
                             to_bn(t.k2.mod(n)).get(), pair.ctx()),
                1);
      pair.expect_same(joint, want.get(), t.name);
      // The verification's test of x(sum) mod n, without the affine form.
      BigInt x;
      // Affine x lies in [0, p) and can reach n or more, hence the reduction before the
      // comparison. x + 1 modulo n always differs from x modulo n, so it must be refused.
      if (curve.get_affine(joint, &x, nullptr)) {
        EXPECT_TRUE(curve.base_add_x_is(t.k1, t.k2, point, x.mod(n))) << t.name;
        EXPECT_FALSE(curve.base_add_x_is(t.k1, t.k2, point, (x + one).mod(n))) << t.name;
      } else {
        // Infinity has no x coordinate, so even the value 0 must not match.
        EXPECT_FALSE(curve.base_add_x_is(t.k1, t.k2, point, BigInt())) << t.name;
      }
    }
    // The points in the loop came from affine coordinates; this run feeds the comb's Jacobian
    // result in directly.
    Point joint;
    curve.multiply_base_add(joint, r1, r2, jacobian_p);
    SslPoint want(EC_POINT_new(pair.group()));
    EC_POINT_mul(pair.group(), want.get(), to_bn(r1).get(), ssl_p.get(), to_bn(r2).get(),
                 pair.ctx());
    pair.expect_same(joint, want.get(), "Jacobian P");
  }
}

TEST(PrimeCurveTest, SetAffineRefusesPointsOffTheCurve) {
  for (const PrimeCase& c : kPrimeCurves) {
    Pair pair(c);
    const Curve& curve = pair.curve();
    SCOPED_TRACE(curve.params().name);
    BigInt p, gx, gy;
    ASSERT_TRUE(p.set_hex(curve.params().field));
    ASSERT_TRUE(curve.get_affine(curve.generator(), &gx, &gy));
    Point q;
    EXPECT_TRUE(curve.set_affine(q, gx, gy));
    EXPECT_FALSE(q.infinity);
    // Rounds up to whole bytes: 521 bits give (521 + 7) / 8 = 66.
    EXPECT_EQ(curve.coordinate_length(), (curve.field_bits() + 7) / 8);

    // Adding p keeps the curve equation true modulo p, so those two pairs can be refused by the
    // range check alone. (0, 0) fails because it would need b = 0.
    const std::pair<BigInt, BigInt> bad[] = {
        {gx, gy + BigInt::from_u64(1)},
        {gx + p, gy},  // same residue, out of range
        {gx, gy + p},
        {-gx, gy},
        {BigInt(), BigInt()},
    };
    for (const auto& [x, y] : bad) {
      // Starts from a finite point, so infinity afterwards shows that the refusal itself reset the
      // output.
      Point r = curve.generator();
      EXPECT_FALSE(curve.set_affine(r, x, y));
      EXPECT_TRUE(r.infinity);
    }
    EXPECT_FALSE(curve.get_affine(Point(), nullptr, nullptr));
  }
  // This id must be known to find_curve_params too, yet its curve is one the prime builder answers
  // with nullptr.
  EXPECT_EQ(make_prime_curve(*find_curve_params(120)), nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::ec
