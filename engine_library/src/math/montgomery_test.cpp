/*
 * Checks the Montgomery arithmetic against OpenSSL's big-number functions used as an oracle. The
 * first two tests convert operands in, compute, convert back and compare plain values; the third
 * feeds limbs straight to the multiply and square, so the raw result, with its factor R^-1, must
 * match limb for limb. These three repeat their work under each kernel the processor offers. The
 * last test covers the moduli that setup must refuse.
 */
#include "math/montgomery.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "math/bn_oracle_test.h"
#include "math/montgomery_kernels_test.h"

namespace quillon::math {
namespace {
namespace VAULDER_UNITY_ID {

using namespace oracle;  // NOLINT(build/namespaces)

// Setting one of the top eight bits, 248 to 255 for 4 limbs, keeps the highest limb nonzero, so
// the modulus really has the requested limb count. Bit 0 makes it odd, which Montgomery reduction
// needs.
BigInt random_odd_modulus(std::mt19937_64& rng, size_t limbs) {
  BigInt n = random_below_bits(rng, limbs * 64);
  n.set_bit(limbs * 64 - 1 - rng() % 8);
  n.set_bit(0);
  return n;
}

// Every fixed-size routine and the generic loop (sizes 1, 2, 5, 7, 12).
TEST(MontgomeryTest, ArithmeticMatchesOpenSslAtEverySize) {
  on_each_montgomery_kernel([] {
    // Seeding inside the body gives each kernel the same sequence of moduli and operands.
    std::mt19937_64 rng(5);
    BnCtx ctx(BN_CTX_new());
    for (size_t limbs : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 16u, 32u, 64u}) {
      SCOPED_TRACE(limbs);
      for (int i = 0; i < 12; ++i) {
        BigInt n = random_odd_modulus(rng, limbs);
        // Here R = 2^(64k) is 1 mod n, so a value and its Montgomery form are congruent, and the
        // full top limb makes carries out of the highest limb likely.
        if (i == 0) n = BigInt::power_of_two(limbs * 64) - BigInt::from_u64(1);  // all ones
        Montgomery mont;
        // A failed assertion returns from the lambda only, so the helper still runs the remaining
        // kernels and restores the start-up choice.
        ASSERT_TRUE(mont.set_modulus(n));
        ASSERT_EQ(mont.limbs(), limbs);
        // a goes in unreduced, so to_montgomery must reduce it. The expected values start from
        // BN_nnmod, whose result is never negative, as with BigInt's mod.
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
        // The output overlaps both inputs here. out still holds a·b, so the expected value is
        // (a·b)^2.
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
  });
}

TEST(MontgomeryTest, PowMatchesOpenSsl) {
  on_each_montgomery_kernel([] {
    std::mt19937_64 rng(9);
    BnCtx ctx(BN_CTX_new());
    for (size_t limbs : {4u, 9u, 16u, 32u}) {
      for (int i = 0; i < 3; ++i) {
        BigInt n = random_odd_modulus(rng, limbs);
        Montgomery mont;
        ASSERT_TRUE(mont.set_modulus(n));
        BigInt a = random_below_bits(rng, limbs * 64 + 10);
        // The first round has exponent zero, where the result must be 1.
        BigInt e = i == 0 ? BigInt() : random_below_bits(rng, limbs * 64);
        Bn out(BN_new()), an(BN_new());
        BN_nnmod(an.get(), to_bn(a).get(), to_bn(n).get(), ctx.get());
        BN_mod_exp(out.get(), an.get(), to_bn(e).get(), to_bn(n).get(), ctx.get());
        EXPECT_EQ(mont.pow(a, e), from_bn(out.get()));
      }
    }
  });
}

// The raw Montgomery product a·b·R^-1 mod n of both kernels, against each other and against
// OpenSSL's BN_mod_mul_montgomery (whose R is also 2^(64k)), at every limb count from 1 to
// 12 and at 16, 32 and 64 (every fixed-size routine and the generic loop). Moduli include all
// ones, 2^(64k-1) + 1 and random ones; operands 0, 1, n - 1, all-ones limbs below n and
// random values below n.
TEST(MontgomeryTest, KernelsMatchOpenSslMontgomeryProduct) {
  std::mt19937_64 rng(17);
  BnCtx ctx(BN_CTX_new());
  std::vector<size_t> sizes;
  for (size_t k = 1; k <= 12; ++k) sizes.push_back(k);
  for (size_t k : {16u, 32u, 64u}) sizes.push_back(k);
  for (size_t limbs : sizes) {
    SCOPED_TRACE(limbs);
    for (int m = 0; m < 3; ++m) {
      BigInt n = random_odd_modulus(rng, limbs);
      if (m == 0) n = BigInt::power_of_two(limbs * 64) - BigInt::from_u64(1);
      // Only the top and bottom bits are set, so the lowest limb is 1 and any limbs between are
      // zero. With one limb, the random modulus stays.
      if (m == 1 && limbs > 1) n = BigInt::power_of_two(limbs * 64 - 1) + BigInt::from_u64(1);
      const BigInt one = BigInt::from_u64(1);
      // For the modulus 2^(64k-1) + 1 this is n - 2, already reduced; a smaller random modulus
      // needs the mod.
      const BigInt all_ones = (BigInt::power_of_two(limbs * 64 - 1) - one).mod(n);
      std::vector<BigInt> values = {BigInt(), one, n - one, all_ones, n - all_ones - one};
      for (int i = 0; i < 4; ++i) values.push_back(random_below_bits(rng, limbs * 64).mod(n));

      Bn bn = to_bn(n);
      std::unique_ptr<BN_MONT_CTX, decltype(&BN_MONT_CTX_free)> bn_mont(BN_MONT_CTX_new(),
                                                                        BN_MONT_CTX_free);
      ASSERT_EQ(BN_MONT_CTX_set(bn_mont.get(), bn.get(), ctx.get()), 1);
      Montgomery mont;
      ASSERT_TRUE(mont.set_modulus(n));
      for (const BigInt& a : values) {
        for (const BigInt& b : values) {
          uint64_t x[Montgomery::kMaxLimbs] = {}, y[Montgomery::kMaxLimbs] = {};
          for (size_t j = 0; j < limbs; ++j) {
            x[j] = a.limb(j);
            y[j] = b.limb(j);
          }
          Bn out(BN_new());
          BN_mod_mul_montgomery(out.get(), to_bn(a).get(), to_bn(b).get(), bn_mont.get(),
                                ctx.get());
          const BigInt want = from_bn(out.get());
          // want is computed once outside the kernel loop, so agreement with it also proves that
          // the kernels agree with each other.
          on_each_montgomery_kernel([&] {
            uint64_t r[Montgomery::kMaxLimbs];
            mont.mul(r, x, y);
            EXPECT_EQ(BigInt::from_limbs({r, limbs}), want) << a.to_hex() << " " << b.to_hex();
            // Comparing addresses picks the pairs where both loops stand on the same element, so
            // each of the nine entries is squared once per modulus and kernel.
            if (&a == &b) {
              mont.sqr(r, x);
              EXPECT_EQ(BigInt::from_limbs({r, limbs}), want) << a.to_hex();
              std::copy(x, x + limbs, r);
              mont.sqr(r, r);  // in place
              EXPECT_EQ(BigInt::from_limbs({r, limbs}), want) << a.to_hex();
            }
          });
        }
      }
    }
  }
}

TEST(MontgomeryTest, RefusesUnusableModuli) {
  Montgomery mont;
  EXPECT_FALSE(mont.set_modulus(BigInt::from_u64(10)));
  EXPECT_FALSE(mont.set_modulus(BigInt::from_u64(1)));
  EXPECT_FALSE(mont.set_modulus(BigInt::from_i64(-7)));
  // 2^4096 + 1 is odd but takes 65 limbs, one more than the largest size tested above.
  EXPECT_FALSE(mont.set_modulus(BigInt::power_of_two(64 * 64) + BigInt::from_u64(1)));
  // The same object must still accept a valid modulus after the refusals.
  EXPECT_TRUE(mont.set_modulus(BigInt::from_u64(3)));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::math
