#include "math/montgomery.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <random>

#include "math/bn_oracle_test.h"

namespace quillon::math {
namespace {

using namespace oracle;  // NOLINT(build/namespaces)

BigInt random_odd_modulus(std::mt19937_64& rng, size_t limbs) {
  BigInt n = random_below_bits(rng, limbs * 64);
  n.set_bit(limbs * 64 - 1 - rng() % 8);
  n.set_bit(0);
  return n;
}

// Every fixed-size routine and the generic loop (sizes 1, 2, 5, 7, 12).
TEST(MontgomeryTest, ArithmeticMatchesOpenSslAtEverySize) {
  std::mt19937_64 rng(5);
  BnCtx ctx(BN_CTX_new());
  for (size_t limbs : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 16u, 32u, 64u}) {
    SCOPED_TRACE(limbs);
    for (int i = 0; i < 12; ++i) {
      BigInt n = random_odd_modulus(rng, limbs);
      if (i == 0) n = BigInt::power_of_two(limbs * 64) - BigInt::from_u64(1);  // all ones
      Montgomery mont;
      ASSERT_TRUE(mont.set_modulus(n));
      ASSERT_EQ(mont.limbs(), limbs);
      BigInt a = random_signed(rng, limbs + 1);
      BigInt b = i == 1 ? n - BigInt::from_u64(1) : random_below_bits(rng, limbs * 64).mod(n);
      uint64_t am[Montgomery::kMaxLimbs], bm[Montgomery::kMaxLimbs], r[Montgomery::kMaxLimbs];
      mont.to_montgomery(am, a);
      mont.to_montgomery(bm, b);
      EXPECT_EQ(mont.from_montgomery(am), a.mod(n));

      Bn bn = to_bn(n), ba(BN_new()), bb = to_bn(b), out(BN_new());
      BN_nnmod(ba.get(), to_bn(a).get(), bn.get(), ctx.get());
      mont.mul(r, am, bm);
      BN_mod_mul(out.get(), ba.get(), bb.get(), bn.get(), ctx.get());
      EXPECT_EQ(mont.from_montgomery(r), from_bn(out.get()));
      mont.mul(r, r, r);
      BN_mod_mul(out.get(), out.get(), out.get(), bn.get(), ctx.get());
      EXPECT_EQ(mont.from_montgomery(r), from_bn(out.get()));
      mont.add(r, am, bm);
      BN_mod_add(out.get(), ba.get(), bb.get(), bn.get(), ctx.get());
      EXPECT_EQ(mont.from_montgomery(r), from_bn(out.get()));
      mont.sub(r, am, bm);
      BN_mod_sub(out.get(), ba.get(), bb.get(), bn.get(), ctx.get());
      EXPECT_EQ(mont.from_montgomery(r), from_bn(out.get()));
    }
  }
}

TEST(MontgomeryTest, PowMatchesOpenSsl) {
  std::mt19937_64 rng(9);
  BnCtx ctx(BN_CTX_new());
  for (size_t limbs : {4u, 9u, 16u, 32u}) {
    for (int i = 0; i < 3; ++i) {
      BigInt n = random_odd_modulus(rng, limbs);
      Montgomery mont;
      ASSERT_TRUE(mont.set_modulus(n));
      BigInt a = random_below_bits(rng, limbs * 64 + 10);
      BigInt e = i == 0 ? BigInt() : random_below_bits(rng, limbs * 64);
      Bn out(BN_new()), an(BN_new());
      BN_nnmod(an.get(), to_bn(a).get(), to_bn(n).get(), ctx.get());
      BN_mod_exp(out.get(), an.get(), to_bn(e).get(), to_bn(n).get(), ctx.get());
      EXPECT_EQ(mont.pow(a, e), from_bn(out.get()));
    }
  }
}

TEST(MontgomeryTest, RefusesUnusableModuli) {
  Montgomery mont;
  EXPECT_FALSE(mont.set_modulus(BigInt::from_u64(10)));
  EXPECT_FALSE(mont.set_modulus(BigInt::from_u64(1)));
  EXPECT_FALSE(mont.set_modulus(BigInt::from_i64(-7)));
  EXPECT_FALSE(mont.set_modulus(BigInt::power_of_two(64 * 64) + BigInt::from_u64(1)));
  EXPECT_TRUE(mont.set_modulus(BigInt::from_u64(3)));
}

}  // namespace
}  // namespace quillon::math
