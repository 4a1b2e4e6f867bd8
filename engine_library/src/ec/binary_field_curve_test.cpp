// The ten binary curves through the common curve interface, against OpenSSL's named groups:
// k * P and k * G for seeded random k and for the scalars around the group order, the joint
// k1 * G + k2 * P, point addition, doubling and negation, and the on-curve check, on both
// field kernels.
#include "ec/binary_field_curve.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "math/bn_oracle_test.h"
#include "math/gf2m_kernels_test.h"

namespace quillon::ec {
namespace {
namespace VAULDER_UNITY_ID {

using math::BigInt;
using math::oracle::Bn;
using math::oracle::from_bn;
using math::oracle::to_bn;

// These deleters hand OpenSSL's objects back to its own free functions, so a failed ASSERT that
// leaves a test early still releases them.
struct GroupDeleter {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointDeleter {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using SslGroup = std::unique_ptr<EC_GROUP, GroupDeleter>;
using SslPoint = std::unique_ptr<EC_POINT, PointDeleter>;

// Gives a value in [0, 2^bits), which may therefore exceed n when bits is the length of n. For 163
// bits it draws 3 limbs and keeps the low 35 bits of the last. When bits is a multiple of 64 the
// mask must be skipped, since it would be 0 and clear the whole top limb.
BigInt random_below_bits(std::mt19937_64& rng, size_t bits) {
  std::vector<uint64_t> limbs((bits + 63) / 64);
  for (auto& l : limbs) l = rng();
  if (bits % 64 != 0) limbs.back() &= (uint64_t{1} << (bits % 64)) - 1;
  return BigInt::from_limbs(limbs);
}

// Each test runs once per method id, with our curve and OpenSSL's group for the same domain
// parameters side by side. The helpers convert between the two through affine coordinates, the
// only form both share.
class BinaryFieldCurveTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may use curve_ and group_
  // without checking them.
  void SetUp() override {
    params_ = find_curve_params(GetParam());
    ASSERT_NE(params_, nullptr);
    ASSERT_EQ(create_binary_curve(*params_, curve_), kBinaryCurveOk);
    group_.reset(EC_GROUP_new_by_curve_name(OBJ_sn2nid(params_->sec_name)));
    ASSERT_NE(group_, nullptr);
  }

  // Our point for OpenSSL's point.
  Point ours(const EC_POINT* p) {
    Point r;
    if (EC_POINT_is_at_infinity(group_.get(), p)) return r;
    Bn x(BN_new()), y(BN_new());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper returns a
    // Point. set_affine() also checks that OpenSSL's point satisfies our curve equation.
    EXPECT_EQ(EC_POINT_get_affine_coordinates(group_.get(), p, x.get(), y.get(), nullptr), 1);
    EXPECT_TRUE(curve_->set_affine(r, from_bn(x.get()), from_bn(y.get())));
    return r;
  }

  // Compares in affine form, and treats infinity first because it has no coordinates to fetch. A
  // failed ASSERT leaves only this helper; the calling test goes on with its next case.
  void expect_same(const Point& got, const EC_POINT* want, const std::string& what) {
    if (EC_POINT_is_at_infinity(group_.get(), want)) {
      EXPECT_TRUE(got.infinity) << what;
      return;
    }
    BigInt x, y;
    ASSERT_TRUE(curve_->get_affine(got, &x, &y)) << what << ": at infinity";
    Bn wx(BN_new()), wy(BN_new());
    ASSERT_EQ(EC_POINT_get_affine_coordinates(group_.get(), want, wx.get(), wy.get(), nullptr), 1);
    EXPECT_EQ(x, from_bn(wx.get())) << what;
    EXPECT_EQ(y, from_bn(wy.get())) << what;
  }

  // OpenSSL's k * p (p null: k * G), negating for a negative k.
  SslPoint ssl_mul(const BigInt& k, const EC_POINT* p) {
    SslPoint r(EC_POINT_new(group_.get()));
    Bn magnitude = to_bn(k.abs());
    // EC_POINT_mul computes n * G + m * q from its third, fourth and fifth arguments, so the
    // scalar goes in the third for G and in the fifth for p.
    const int ok =
        p == nullptr
            ? EC_POINT_mul(group_.get(), r.get(), magnitude.get(), nullptr, nullptr, nullptr)
            : EC_POINT_mul(group_.get(), r.get(), nullptr, p, magnitude.get(), nullptr);
    EXPECT_EQ(ok, 1);
    if (k.is_negative()) {
      EXPECT_EQ(EC_POINT_invert(group_.get(), r.get(), nullptr), 1);
    }
    return r;
  }

  const CurveParams* params_ = nullptr;
  std::unique_ptr<Curve> curve_;
  SslGroup group_;
};

TEST_P(BinaryFieldCurveTest, MultiplicationsMatchOpenSsl) {
  const BigInt& n = curve_->order();
  // The seed is fixed but differs per curve, so a failing scalar comes back on the next run.
  std::mt19937_64 rng(0xB1A2 + GetParam());
  const BigInt one = BigInt::from_u64(1);
  const BigInt r = random_below_bits(rng, n.bit_length());
  // 0 and n must give infinity, 1 and n + 1 the point itself, and n - 1 its negative. The scalar
  // of up to 2 * bits + 5 bits is there to be longer than n and need reducing, and -r takes the
  // path that negates.
  std::vector<BigInt> scalars = {
      BigInt(), one, n - one, n, n + one, r, r + n, random_below_bits(rng, 2 * n.bit_length() + 5),
      -r};
  for (int i = 0; i < 8; ++i) scalars.push_back(random_below_bits(rng, n.bit_length()));

  // P is made as a multiple of G because Curve::multiply() promises k * P only inside the subgroup
  // that G generates.
  SslPoint p = ssl_mul(random_below_bits(rng, n.bit_length()), nullptr);
  const Point our_p = ours(p.get());
  // The curve was built in SetUp(), outside this lambda, so its tables are computed once and only
  // the multiplications are repeated for each kernel.
  math::on_each_gf2m_kernel([&] {
    for (size_t i = 0; i < scalars.size(); ++i) {
      const BigInt& k = scalars[i];
      const std::string what = "k = " + k.to_hex();
      Point got;
      curve_->multiply(got, k, our_p);
      expect_same(got, ssl_mul(k, p.get()).get(), "k*P, " + what);
      curve_->multiply_base(got, k);
      expect_same(got, ssl_mul(k, nullptr).get(), "k*G, " + what);
    }
  });
}

// k1 G + k2 P as one joint multiplication against the two multiplications added and against
// OpenSSL, with the sums that meet infinity or double on the way (P = G, k1 = -k2) and
// scalars longer than the order.
TEST_P(BinaryFieldCurveTest, JointMultiplicationMatchesSeparateAndOpenSsl) {
  const BigInt& n = curve_->order();
  const size_t bits = n.bit_length();
  std::mt19937_64 rng(0x101E + GetParam());
  const BigInt one = BigInt::from_u64(1);
  const BigInt r1 = random_below_bits(rng, bits);
  const BigInt r2 = random_below_bits(rng, bits);
  SslPoint p = ssl_mul(random_below_bits(rng, bits), nullptr);
  SslPoint g(EC_POINT_dup(EC_GROUP_get0_generator(group_.get()), group_.get()));
  SslPoint inf(EC_POINT_new(group_.get()));
  ASSERT_EQ(EC_POINT_set_to_infinity(group_.get(), inf.get()), 1);
  // The point is borrowed: p, g and inf above must live as long as the cases.
  struct Case {
    BigInt k1, k2;
    const EC_POINT* point;
  };
  // The rows with a zero scalar leave one term alone, or none. {n, n} makes both terms vanish,
  // {r1, -r1} on G cancels to infinity, and {r1, r1} on G adds two equal points. With inf as the
  // point, k2 must have no effect.
  std::vector<Case> cases = {
      {r1, r2, p.get()},
      {BigInt(), r2, p.get()},
      {r1, BigInt(), p.get()},
      {BigInt(), BigInt(), p.get()},
      {-r1, r2, p.get()},
      {r1, -r2, p.get()},
      {n - one, one, p.get()},
      {n, n, p.get()},
      {r1 + n, r2 + n, p.get()},
      {r1, -r1, g.get()},
      {r1, r1, g.get()},
      {r1, r2, inf.get()},
      {random_below_bits(rng, 2 * bits + 5), random_below_bits(rng, 2 * bits + 3), p.get()},
  };
  for (int i = 0; i < 6; ++i) {
    cases.push_back({random_below_bits(rng, bits), random_below_bits(rng, bits), p.get()});
  }
  math::on_each_gf2m_kernel([&] {
    for (const Case& c : cases) {
      const std::string what = "k1 = " + c.k1.to_hex() + ", k2 = " + c.k2.to_hex();
      // Converted inside the lambda, so the on-curve check runs under each kernel too.
      const Point point = ours(c.point);
      Point joint;
      curve_->multiply_base_add(joint, c.k1, c.k2, point);
      Point a, b, separate;
      curve_->multiply_base(a, c.k1);
      curve_->multiply(b, c.k2, point);
      curve_->add(separate, a, b);
      // Ties the joint multiplication to our separate ones; the OpenSSL comparison below would
      // still catch an error that both share.
      EXPECT_TRUE(curve_->equal(joint, separate)) << what;
      SslPoint want(EC_POINT_new(group_.get()));
      ASSERT_EQ(EC_POINT_add(group_.get(), want.get(), ssl_mul(c.k1, nullptr).get(),
                             ssl_mul(c.k2, c.point).get(), nullptr),
                1);
      expect_same(joint, want.get(), what);
      // The verification's test of x(sum) mod n, without the affine form.
      BigInt x;
      // x is a field element and may be n or more as an integer, hence the reduction. Adding 1
      // always changes the residue, and (x + one).mod(n) wraps to 0 when x is n - 1, so the second
      // call must refuse.
      if (curve_->get_affine(joint, &x, nullptr)) {
        EXPECT_TRUE(curve_->base_add_x_is(c.k1, c.k2, point, x.mod(n))) << what;
        EXPECT_FALSE(curve_->base_add_x_is(c.k1, c.k2, point, (x + one).mod(n))) << what;
      } else {
        // A sum at infinity has no x coordinate, so even r = 0 must be refused.
        EXPECT_FALSE(curve_->base_add_x_is(c.k1, c.k2, point, BigInt())) << what;
      }
    }
  });
}

TEST_P(BinaryFieldCurveTest, PointOperationsMatchOpenSsl) {
  std::mt19937_64 rng(0xADD0 + GetParam());
  const size_t bits = curve_->order().bit_length();
  SslPoint a = ssl_mul(random_below_bits(rng, bits), nullptr);
  SslPoint b = ssl_mul(random_below_bits(rng, bits), nullptr);
  SslPoint neg_a(EC_POINT_dup(a.get(), group_.get()));
  ASSERT_EQ(EC_POINT_invert(group_.get(), neg_a.get(), nullptr), 1);
  SslPoint inf(EC_POINT_new(group_.get()));
  ASSERT_EQ(EC_POINT_set_to_infinity(group_.get(), inf.get()), 1);
  // The pairs are two unrelated points, equal points, opposite points, and infinity on the left,
  // on the right and on both sides.
  const EC_POINT* cases[][2] = {{a.get(), b.get()},   {a.get(), a.get()},   {a.get(), neg_a.get()},
                                {inf.get(), a.get()}, {a.get(), inf.get()}, {inf.get(), inf.get()}};
  math::on_each_gf2m_kernel([&] {
    for (const auto& c : cases) {
      SslPoint want(EC_POINT_new(group_.get()));
      ASSERT_EQ(EC_POINT_add(group_.get(), want.get(), c[0], c[1], nullptr), 1);
      Point got;
      curve_->add(got, ours(c[0]), ours(c[1]));
      expect_same(got, want.get(), "add");
      ASSERT_EQ(EC_POINT_dbl(group_.get(), want.get(), c[0], nullptr), 1);
      curve_->dbl(got, ours(c[0]));
      expect_same(got, want.get(), "dbl");
      // Subtraction turns the special pairs around: (a, a) now gives infinity and (a, -a) gives
      // 2a, so both cases are also reached through negate().
      curve_->subtract(got, ours(c[0]), ours(c[1]));
      SslPoint neg(EC_POINT_dup(c[1], group_.get()));
      ASSERT_EQ(EC_POINT_invert(group_.get(), neg.get(), nullptr), 1);
      ASSERT_EQ(EC_POINT_add(group_.get(), want.get(), c[0], neg.get(), nullptr), 1);
      expect_same(got, want.get(), "subtract");
    }
  });
  EXPECT_TRUE(curve_->equal(ours(a.get()), ours(a.get())));
  // a and -a have the same x, so this fails if equal() leaves out y.
  EXPECT_FALSE(curve_->equal(ours(a.get()), ours(neg_a.get())));
  EXPECT_FALSE(curve_->equal(ours(a.get()), ours(inf.get())));
}

TEST_P(BinaryFieldCurveTest, SetAffineRefusesPointsOffTheCurve) {
  BigInt x, y;
  ASSERT_TRUE(curve_->get_affine(curve_->generator(), &x, &y));
  Point p;
  EXPECT_TRUE(curve_->set_affine(p, x, y));
  EXPECT_FALSE(p.infinity);
  // For a given nonzero x only y and x + y solve the equation.
  EXPECT_FALSE(curve_->set_affine(p, x, y + BigInt::from_u64(1)));  // y + 1 is off the curve
  // p held the generator from the call before, so this shows that a refusal overwrites the old
  // point.
  EXPECT_TRUE(p.infinity);
  // x is below 2^m, so adding 2^m sets bit m and gives m + 1 bits, one more than allowed. The
  // value must be refused, not reduced into the field.
  const BigInt out_of_field = x + BigInt::power_of_two(params_->field_bits);
  EXPECT_FALSE(curve_->set_affine(p, out_of_field, y));
  // The magnitude is a valid coordinate here, so only the sign can cause the refusal.
  EXPECT_FALSE(curve_->set_affine(p, -x, y));
  // Our generator is OpenSSL's.
  SslPoint g(EC_POINT_dup(EC_GROUP_get0_generator(group_.get()), group_.get()));
  expect_same(curve_->generator(), g.get(), "generator");
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so K-163 has to
// become K_163. The lookup is dereferenced unchecked and outside SetUp(), so each id listed below
// must be known to find_curve_params().
std::string curve_name(const ::testing::TestParamInfo<uint32_t>& info) {
  std::string name = find_curve_params(info.param)->name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

// Five ids end in 0 and take the Koblitz multiplier; five end in 1 and take the comb and the odd
// multiples. Both branches of precompute() are thus covered for each field size.
INSTANTIATE_TEST_SUITE_P(BinaryCurves, BinaryFieldCurveTest,
                         ::testing::Values(100u, 101u, 110u, 111u, 120u, 121u, 130u, 131u, 140u,
                                           141u),
                         curve_name);

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::ec
