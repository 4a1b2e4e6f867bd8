/*
 * Compares both results of pow_x2() with OpenSSL's BN_mod_exp over random inputs, with edge cases
 * planted at fixed rounds, and checks which modulus sizes fits() accepts. The comparison is
 * skipped where the instructions are absent; the size check always runs, since fits() only looks
 * at the limb count.
 */
#include "math/amm52.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <random>

#include "math/bn_oracle_test.h"

namespace quillon::math {
namespace {
namespace VAULDER_UNITY_ID {

using namespace oracle;  // NOLINT(build/namespaces)

BigInt mod_exp(const BigInt& b, const BigInt& e, const BigInt& n) {
  BnCtx ctx(BN_CTX_new());
  Bn out(BN_new());
  BN_mod_exp(out.get(), to_bn(b).get(), to_bn(e).get(), to_bn(n).get(), ctx.get());
  return from_bn(out.get());
}

// Both exponentiations of pow_x2 against BN_mod_exp: moduli of 1024 bits, all ones and of 961
// bits (the smallest with 16 limbs); bases 0, 1, n - 1, above n and random; exponents 0, 1,
// of different lengths in one call, and random.
TEST(Amm52Test, PowX2MatchesOpenSsl) {
  if (!amm52::supported()) GTEST_SKIP() << "no AVX-512 IFMA";
  std::mt19937_64 rng(23);
  const BigInt one = BigInt::from_u64(1);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    BigInt n1 = random_below_bits(rng, 1024);
    // In round 2 the reduction modulo 2^961 below keeps bit 960 as the top bit, giving exactly 961
    // bits. Bit 0 keeps the modulus odd.
    n1.set_bit(i == 2 ? 960 : 1023);
    n1.set_bit(0);
    if (i == 2) n1 = n1.mod(BigInt::power_of_two(961));
    if (i == 1) n1 = BigInt::power_of_two(1024) - one;
    BigInt n2 = random_below_bits(rng, 1024);
    n2.set_bit(1023);
    n2.set_bit(0);
    BigInt b1 = random_below_bits(rng, 1100);
    BigInt b2 = random_below_bits(rng, 1024);
    BigInt e1 = random_below_bits(rng, 1024);
    // Up to 192 bits shorter than e1's range, so the shorter exponent runs through leading zero
    // windows.
    BigInt e2 = random_below_bits(rng, 1024 - 64 * (i % 4));
    if (i == 3) {
      b1 = BigInt();
      e2 = BigInt();
    }
    if (i == 4) {
      b1 = n1 - one;
      b2 = one;
      e1 = one;
    }
    Montgomery m1;
    Montgomery m2;
    ASSERT_TRUE(m1.set_modulus(n1));
    ASSERT_TRUE(m2.set_modulus(n2));
    ASSERT_TRUE(amm52::fits(m1));
    BigInt r1;
    BigInt r2;
    amm52::pow_x2(m1, b1, e1, r1, m2, b2, e2, r2);
    EXPECT_EQ(r1, mod_exp(b1, e1, n1));
    EXPECT_EQ(r2, mod_exp(b2, e2, n2));
  }
}

TEST(Amm52Test, OnlySixteenLimbModuliFit) {
  Montgomery m;
  ASSERT_TRUE(m.set_modulus(BigInt::power_of_two(1024) + BigInt::from_u64(1)));
  EXPECT_FALSE(amm52::fits(m));
  // 2^959 + 1 has 960 bits and fills 15 limbs; 2^960 + 1 needs a sixteenth.
  ASSERT_TRUE(m.set_modulus(BigInt::power_of_two(959) + BigInt::from_u64(1)));
  EXPECT_FALSE(amm52::fits(m));
  ASSERT_TRUE(m.set_modulus(BigInt::power_of_two(960) + BigInt::from_u64(1)));
  EXPECT_TRUE(amm52::fits(m));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::math
