// GF(2^m) arithmetic against OpenSSL's BN_GF2m routines on seeded random elements, on both
// multiplication kernels.
#include "math/gf2m.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "math/gf2m_kernels_test.h"

namespace quillon::math {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
BnPtr new_bn() { return BnPtr(BN_new(), &BN_free); }

// The whole limb array is copied, so any stray bit above the field degree would show up in the
// comparison instead of being masked away.
template <class F>
BnPtr to_bn(const typename F::Element& e) {
  uint8_t le[sizeof(e)];
  std::memcpy(le, e.data(), sizeof(e));  // limbs are little-endian on x86-64
  return BnPtr(BN_lebin2bn(le, sizeof(le), nullptr), &BN_free);
}

// Lists the exponents with nonzero coefficients in the form OpenSSL's _arr functions read:
// descending and ended by -1. A trinomial gives {m, K1, 0, -1}, a pentanomial {m, K1, K2, K3, 0,
// -1}.
template <class P>
std::vector<int> poly_of() {
  std::vector<int> p = {static_cast<int>(P::kM), static_cast<int>(P::kK1)};
  if (!P::kTrinomial) {
    p.push_back(static_cast<int>(P::kK2));
    p.push_back(static_cast<int>(P::kK3));
  }
  p.push_back(0);
  p.push_back(-1);
  return p;
}

template <class F>
typename F::Element random_element(std::mt19937_64& rng) {
  typename F::Element e;
  for (auto& w : e) w = rng();
  // Random limbs can carry bits at x^m and above, which are not a reduced element. For m = 163 the
  // top limb keeps its low 163 % 64 = 35 bits.
  if constexpr (F::kM % 64 != 0) e[F::kLimbs - 1] &= (uint64_t{1} << (F::kM % 64)) - 1;
  return e;
}

// Fixed corner elements followed by random ones.
template <class F>
std::vector<typename F::Element> sample_elements(uint64_t seed, int random_count) {
  // The corners are 0, 1, the element with all m coefficients set, and x^(m-1) alone; products of
  // the last two reach the highest degrees that reduction must fold.
  std::vector<typename F::Element> v;
  v.push_back(F::zero());
  v.push_back(F::one());
  typename F::Element all{};
  for (unsigned i = 0; i < F::kM; ++i) all[i / 64] |= uint64_t{1} << (i % 64);
  v.push_back(all);
  typename F::Element top{};
  top[(F::kM - 1) / 64] = uint64_t{1} << ((F::kM - 1) % 64);
  v.push_back(top);
  std::mt19937_64 rng(seed);
  for (int i = 0; i < random_count; ++i) v.push_back(random_element<F>(rng));
  return v;
}

template <class F>
class Gf2mTest : public ::testing::Test {};

// Carries the polynomial next to the field, because the tests need its exponents for OpenSSL as
// well as the arithmetic under test.
template <class P>
struct FieldOf {
  using Field = Gf2m<P>;
  using Poly = P;
};
using Fields = ::testing::Types<FieldOf<Gf2m163Poly>, FieldOf<Gf2m233Poly>, FieldOf<Gf2m283Poly>,
                                FieldOf<Gf2m409Poly>, FieldOf<Gf2m571Poly>>;
TYPED_TEST_SUITE(Gf2mTest, Fields);

TYPED_TEST(Gf2mTest, MulSqrInvMatchOpenSsl) {
  using F = typename TypeParam::Field;
  const std::vector<int> poly = poly_of<typename TypeParam::Poly>();
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  // Built outside the lambda, so both kernels get identical inputs; the fixed seed makes a failing
  // case number repeatable.
  const auto elems = sample_elements<F>(0x5EED0000 + F::kM, 24);
  on_each_gf2m_kernel([&] {
    BnPtr want = new_bn();
    for (size_t i = 0; i < elems.size(); ++i) {
      const auto& a = elems[i];
      const auto& b = elems[(i * 7 + 3) % elems.size()];
      BnPtr ba = to_bn<F>(a), bb = to_bn<F>(b);
      typename F::Element r;

      F::mul(r, a, b);
      ASSERT_EQ(BN_GF2m_mod_mul_arr(want.get(), ba.get(), bb.get(), poly.data(), ctx.get()), 1);
      EXPECT_EQ(BN_cmp(to_bn<F>(r).get(), want.get()), 0) << "mul, case " << i;

      F::sqr(r, a);
      ASSERT_EQ(BN_GF2m_mod_sqr_arr(want.get(), ba.get(), poly.data(), ctx.get()), 1);
      EXPECT_EQ(BN_cmp(to_bn<F>(r).get(), want.get()), 0) << "sqr, case " << i;

      // want still holds a squared from the check above, so multiplying a by itself in place must
      // give the same value.
      r = a;
      F::mul(r, r, r);  // output aliasing both inputs
      EXPECT_EQ(BN_cmp(to_bn<F>(r).get(), want.get()), 0) << "aliased mul, case " << i;

      typename F::Element from_tables;
      F::inv(r, a);
      F::inv_public(from_tables, a);
      // Zero has no inverse, so OpenSSL is not asked for one; both inversion routines are expected
      // to return zero.
      if (F::is_zero(a)) {
        EXPECT_TRUE(F::is_zero(r));
        EXPECT_TRUE(F::is_zero(from_tables));
      } else {
        ASSERT_EQ(BN_GF2m_mod_inv_arr(want.get(), ba.get(), poly.data(), ctx.get()), 1);
        EXPECT_EQ(BN_cmp(to_bn<F>(r).get(), want.get()), 0) << "inv, case " << i;
        EXPECT_EQ(BN_cmp(to_bn<F>(from_tables).get(), want.get()), 0) << "public inv, case " << i;
      }
    }
  });
}

TYPED_TEST(Gf2mTest, BytesMatchOpenSslAndRefuseOutOfRange) {
  using F = typename TypeParam::Field;
  for (const auto& a : sample_elements<F>(77, 8)) {
    uint8_t ours[F::kBytes];
    uint8_t theirs[F::kBytes];
    F::to_bytes(std::span<uint8_t, F::kBytes>(ours), a);
    // BN_bn2binpad writes big-endian, padded with leading zeros to the given width, which fixes
    // the byte order and length to_bytes must produce.
    ASSERT_EQ(BN_bn2binpad(to_bn<F>(a).get(), theirs, F::kBytes), static_cast<int>(F::kBytes));
    EXPECT_EQ(std::memcmp(ours, theirs, F::kBytes), 0);
    typename F::Element back;
    ASSERT_TRUE(F::from_bytes(back, theirs));
    EXPECT_TRUE(F::equal(back, a));
  }
  std::vector<uint8_t> bytes(F::kBytes, 0);
  typename F::Element r;
  // A degree divisible by 8 leaves no spare bit in the first byte. For m = 163 in 21 bytes, bit 3
  // of byte 0 stands for x^(8 * 20 + 3) = x^163.
  if constexpr (F::kM % 8 != 0) {
    bytes[0] = static_cast<uint8_t>(1u << (F::kM % 8));  // x^m: one degree too many
    EXPECT_FALSE(F::from_bytes(r, bytes));
  }
  // With the value back to zero, the two remaining refusals can come only from the length: one
  // byte short, then one byte long.
  bytes[0] = 0;
  EXPECT_FALSE(F::from_bytes(r, std::span(bytes).first(F::kBytes - 1)));
  bytes.push_back(0);
  EXPECT_FALSE(F::from_bytes(r, bytes));
}

}  // namespace
}  // namespace quillon::math
