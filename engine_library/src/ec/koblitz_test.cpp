// Koblitz-curve multiplication: the constants mu, s0, s1 and t_w checked against their
// definitions, the shape and value of the width-w TNAF, and the fixed-base, variable-point and
// plain double-and-add multiplications agreeing with one another on all five curves.
#include "ec/koblitz.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ec/binary_field_curve.h"
#include "ec/curve_params.h"
#include "math/bn_oracle_test.h"

namespace quillon::ec {
namespace {
namespace VAULDER_UNITY_ID {

using math::BigInt;

BigInt hex(const char* text) {
  BigInt v;
  EXPECT_TRUE(v.set_hex(text)) << text;
  return v;
}

template <class F>
typename F::Element element(const char* text) {
  const BigInt v = hex(text);
  typename F::Element e{};
  for (size_t i = 0; i < F::kLimbs; ++i) e[i] = v.limb(i);
  return e;
}

BigInt random_bits(std::mt19937_64& rng, size_t bits) {
  std::vector<uint64_t> limbs((bits + 63) / 64);
  for (auto& l : limbs) l = rng();
  if (bits % 64 != 0) limbs.back() &= (uint64_t{1} << (bits % 64)) - 1;
  return BigInt::from_limbs(limbs);
}

// An element x + y tau of Z[tau], tau^2 = mu tau - 2.
struct ZTau {
  BigInt x, y;
};
ZTau times_tau(const ZTau& e, int mu) {
  // (x + y tau) tau = -2y + (x + mu y) tau.
  return {-(e.y << 1), mu == 1 ? e.x + e.y : e.x - e.y};
}

template <class F, uint32_t Id>
struct Koblitz {
  using Field = F;
  static constexpr uint32_t kId = Id;
};

template <class K>
class KoblitzTest : public ::testing::Test {
 protected:
  using F = typename K::Field;
  using Affine = BinaryAffine<F>;

  void SetUp() override {
    params_ = find_curve_params(K::kId);
    ASSERT_NE(params_, nullptr);
    n_ = hex(params_->order);
    curve_ = std::make_unique<BinaryCurve<F>>(element<F>(params_->a), element<F>(params_->b));
    g_.x = element<F>(params_->gx);
    g_.y = element<F>(params_->gy);
    g_.infinity = false;
    multiplier_ = std::make_unique<KoblitzMultiplier<F>>(*curve_, n_, g_);
  }

  bool same(const Affine& a, const Affine& b) {
    if (a.infinity || b.infinity) return a.infinity == b.infinity;
    return F::equal(a.x, b.x) && F::equal(a.y, b.y);
  }

  Affine double_and_add(const BigInt& k, const Affine& p) {
    Affine r;
    EXPECT_TRUE(curve_->mul_double_and_add(r, p, std::span(k.limbs(), k.size())));
    return r;
  }

  const CurveParams* params_ = nullptr;
  BigInt n_;
  std::unique_ptr<BinaryCurve<F>> curve_;
  Affine g_;
  std::unique_ptr<KoblitzMultiplier<F>> multiplier_;
};

using KoblitzCurves = ::testing::Types<Koblitz<math::Gf2m163, 100>, Koblitz<math::Gf2m233, 110>,
                                       Koblitz<math::Gf2m283, 120>, Koblitz<math::Gf2m409, 130>,
                                       Koblitz<math::Gf2m571, 140>>;
TYPED_TEST_SUITE(KoblitzTest, KoblitzCurves);

TYPED_TEST(KoblitzTest, ConstantsMatchTheirDefinitions) {
  using F = typename TypeParam::Field;
  const int mu = this->multiplier_->mu();
  EXPECT_EQ(mu, F::is_one(this->curve_->a()) ? 1 : -1);
  // s0 + s1 tau is the conjugate of delta = 1 + tau + ... + tau^(m-1); conj(x + y tau) =
  // (x + mu y) - y tau.
  ZTau power{BigInt::from_u64(1), BigInt()};
  ZTau delta{BigInt(), BigInt()};
  for (unsigned i = 0; i < F::kM; ++i) {
    delta.x += power.x;
    delta.y += power.y;
    power = times_tau(power, mu);
  }
  const BigInt& s0 = this->multiplier_->s0();
  const BigInt& s1 = this->multiplier_->s1();
  EXPECT_EQ(s0, mu == 1 ? delta.x + delta.y : delta.x - delta.y);
  EXPECT_EQ(s1, -delta.y);
  // Its norm s0^2 + mu s0 s1 + 2 s1^2 is the group order (OpenSSL's, via the parameter table).
  const BigInt norm = s0 * s0 + (mu == 1 ? s0 * s1 : -(s0 * s1)) + ((s1 * s1) << 1);
  EXPECT_EQ(norm, this->n_);

  // t_w = 2 U_(w-1) U_w^-1 mod 2^w from the Lucas sequence, and the published constants.
  for (unsigned w : {4u, 5u, 8u}) {
    int64_t u_prev = 0, u = 1;  // U_0, U_1
    for (unsigned k = 1; k < w; ++k) {
      const int64_t next = mu * u - 2 * u_prev;
      u_prev = u;
      u = next;
    }
    const int64_t modulus = int64_t{1} << w;
    int64_t inverse = 1;
    while (((inverse * u) % modulus + modulus) % modulus != 1) inverse += 2;
    const int64_t tw = ((2 * u_prev * inverse) % modulus + modulus) % modulus;
    EXPECT_EQ(((koblitz_tw(mu, w) - tw) % modulus + modulus) % modulus, 0) << "w = " << w;
    EXPECT_EQ(koblitz_tw(mu, w), mu * (w == 8 ? 166 : 6));
  }

  // The same facts through the common curve interface.
  std::unique_ptr<Curve> curve;
  ASSERT_EQ(create_binary_curve(*this->params_, curve), kBinaryCurveOk);
  KoblitzSetup setup;
  ASSERT_TRUE(koblitz_setup_of(*curve, setup));
  EXPECT_EQ(setup.mu, mu);
  EXPECT_EQ(setup.s0, s0);
  EXPECT_EQ(setup.s1, s1);
  EXPECT_EQ(setup.fixed_width, 8u);
  EXPECT_EQ(setup.variable_width, F::kM == 163 ? 4u : 5u);
  EXPECT_EQ(setup.fixed_table_size, 64u);
}

TYPED_TEST(KoblitzTest, TnafIsSparseAndCongruentToTheScalar) {
  using F = typename TypeParam::Field;
  const int mu = this->multiplier_->mu();
  const BigInt& s0 = this->multiplier_->s0();
  const BigInt& s1 = this->multiplier_->s1();
  std::mt19937_64 rng(0x7A0 + F::kM);
  std::vector<BigInt> scalars = {BigInt::from_u64(1), BigInt::from_u64(3), this->n_,
                                 this->n_ - BigInt::from_u64(1), random_bits(rng, 3 * F::kM)};
  for (int i = 0; i < 4; ++i) scalars.push_back(random_bits(rng, F::kM));
  bool saw_negative = false;
  for (unsigned w : {KoblitzMultiplier<F>::kVariableWidth, kKoblitzFixedWidth}) {
    for (const BigInt& k : scalars) {
      SCOPED_TRACE(k.to_hex());
      int8_t digits[kMaxTnafDigits];
      const size_t count = this->multiplier_->tnaf(k, w, digits);
      ASSERT_NE(count, SIZE_MAX);
      // Digits are 0 or odd and below 2^(w-1) in size; a non-zero digit is followed by at
      // least w - 1 zeros.
      size_t last_nonzero = SIZE_MAX;
      ZTau value{BigInt(), BigInt()};
      for (size_t i = count; i-- > 0;) {
        const int u = digits[i];
        if (u != 0) {
          EXPECT_NE(u % 2, 0) << "digit " << i;
          EXPECT_LT(std::abs(u), 1 << (w - 1));
          if (last_nonzero != SIZE_MAX) {
            EXPECT_GE(last_nonzero - i, w) << "digit " << i;
          }
          last_nonzero = i;
          saw_negative |= u < 0;
        }
        value = times_tau(value, mu);
        value.x += BigInt::from_i64(u);
      }
      // value - k is a multiple of delta: (value - k) conj(delta) is a multiple of n.
      const BigInt x = value.x - k;
      const BigInt& y = value.y;
      const BigInt c0 = x * s0 - ((y * s1) << 1);
      const BigInt c1 = x * s1 + y * s0 + (mu == 1 ? y * s1 : -(y * s1));
      EXPECT_TRUE(c0.mod(this->n_).is_zero());
      EXPECT_TRUE(c1.mod(this->n_).is_zero());
    }
  }
  EXPECT_TRUE(saw_negative);
}

TYPED_TEST(KoblitzTest, FixedBaseVariablePointAndDoubleAndAddAgree) {
  using F = typename TypeParam::Field;
  using Affine = BinaryAffine<F>;
  std::mt19937_64 rng(0xF1B0 + F::kM);
  const BigInt& n = this->n_;
  const BigInt r = random_bits(rng, F::kM);
  std::vector<BigInt> scalars = {
      BigInt::from_u64(1),        n - BigInt::from_u64(1), n + BigInt::from_u64(1), r, r + n,
      random_bits(rng, 2 * F::kM)};
  for (int i = 0; i < 4; ++i) scalars.push_back(random_bits(rng, F::kM));
  const Affine p = this->double_and_add(random_bits(rng, F::kM), this->g_);
  for (const BigInt& k : scalars) {
    SCOPED_TRACE(k.to_hex());
    Affine fixed, variable, on_p;
    this->multiplier_->multiply_base(fixed, k);
    this->multiplier_->multiply(variable, k, this->g_);
    const Affine reference = this->double_and_add(k, this->g_);
    EXPECT_FALSE(reference.infinity);
    EXPECT_TRUE(this->same(fixed, reference));
    EXPECT_TRUE(this->same(variable, reference));
    this->multiplier_->multiply(on_p, k, p);
    EXPECT_TRUE(this->same(on_p, this->double_and_add(k, p)));
  }
  // k = 0 and k = n give the point at infinity; k + n gives k's point.
  for (const BigInt& k : {BigInt(), n}) {
    Affine fixed, variable;
    this->multiplier_->multiply_base(fixed, k);
    this->multiplier_->multiply(variable, k, p);
    EXPECT_TRUE(fixed.infinity);
    EXPECT_TRUE(variable.infinity);
  }
  Affine from_one;
  this->multiplier_->multiply(from_one, BigInt::from_u64(1), p);
  EXPECT_TRUE(this->same(from_one, p));
  // A table point subtracted by a negative digit: k = -3 (mod n) uses -table[1].
  Affine minus_three, three;
  this->multiplier_->multiply_base(minus_three, n - BigInt::from_u64(3));
  three = this->multiplier_->fixed_table()[1];
  EXPECT_TRUE(this->same(minus_three, BinaryCurve<F>::negate(three)));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::ec
