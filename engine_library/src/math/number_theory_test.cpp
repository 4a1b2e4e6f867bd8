/*
 * Compares the BigInt number theory with OpenSSL's BIGNUM functions on the same operands. Each
 * test draws operands from a generator with a fixed seed, converts them with to_bn, computes on
 * both sides and compares after from_bn. Where OpenSSL finds no inverse, the tests expect a zero
 * inverse and clear OpenSSL's error queue, so that the expected failure does not linger.
 */
#include "math/number_theory.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <random>

#include "math/bn_oracle_test.h"

namespace quillon::math {
namespace {
namespace VAULDER_UNITY_ID {

using namespace oracle;  // NOLINT(build/namespaces)

TEST(NumberTheoryTest, GcdAndInverseMatchOpenSsl) {
  std::mt19937_64 rng(11);
  BnCtx ctx(BN_CTX_new());
  for (int i = 0; i < 200; ++i) {
    BigInt a = random_signed(rng, 8);
    BigInt n = random_magnitude(rng, 8);
    if (n.is_zero()) n = BigInt::from_u64(1);
    // Share a factor now and then so that non-invertible cases come up.
    if (i % 5 == 0) {
      // f lies in 2 to 1001; once both operands carry it, gcd(a, n) is at least f and no inverse
      // exists.
      BigInt f = BigInt::from_u64(rng() % 1000 + 2);
      a = a * f;
      n = n * f;
    }
    Bn ba = to_bn(a), bn = to_bn(n), r(BN_new());
    BN_gcd(r.get(), ba.get(), bn.get(), ctx.get());
    BigInt g = gcd(a, n);
    EXPECT_EQ(g, from_bn(r.get()));

    BigInt inv;
    BigInt g2 = inverse_mod(a, n, &inv);
    // inverse_mod returns gcd(a mod n, n), so the expected value starts from the non-negative
    // residue that BN_nnmod gives, even for a negative a.
    Bn an(BN_new());
    BN_nnmod(an.get(), ba.get(), bn.get(), ctx.get());
    BN_gcd(r.get(), an.get(), bn.get(), ctx.get());
    EXPECT_EQ(g2, from_bn(r.get()));
    if (BN_mod_inverse(r.get(), ba.get(), bn.get(), ctx.get()) != nullptr) {
      EXPECT_EQ(inv, from_bn(r.get())) << a.to_hex() << " mod " << n.to_hex();
    } else {
      // OpenSSL refuses the modulus 1; every residue modulo 1 is 0, the inverse included.
      ERR_clear_error();
      EXPECT_TRUE(inv.is_zero());
      // For n = 1 the returned gcd is gcd(0, 1) = 1 although there is no OpenSSL inverse, hence
      // the second alternative.
      EXPECT_TRUE(g2 != BigInt::from_u64(1) || n == BigInt::from_u64(1)) << n.to_hex();
    }
  }
  EXPECT_TRUE(gcd(BigInt(), BigInt()).is_zero());
}

// The variable-time inverse against BN_mod_inverse: random odd moduli of 1 to 9 limbs with
// shared factors now and then, the P-256 and K-283 orders with random and edge values, and
// the refusals (even modulus, modulus 1, zero, no inverse).
TEST(NumberTheoryTest, PublicInverseMatchesOpenSsl) {
  std::mt19937_64 rng(23);
  BnCtx ctx(BN_CTX_new());
  const auto check = [&](const BigInt& a, const BigInt& n) {
    Bn ba = to_bn(a), bn = to_bn(n), r(BN_new());
    // Starts at 7 so that the zero check after a refusal proves that the function wrote the
    // output.
    BigInt inv = BigInt::from_u64(7);
    const bool found = inverse_mod_public(a, n, &inv);
    if (BN_mod_inverse(r.get(), ba.get(), bn.get(), ctx.get()) != nullptr) {
      EXPECT_TRUE(found) << a.to_hex() << " mod " << n.to_hex();
      EXPECT_EQ(inv, from_bn(r.get())) << a.to_hex() << " mod " << n.to_hex();
    } else {
      ERR_clear_error();
      EXPECT_FALSE(found) << a.to_hex() << " mod " << n.to_hex();
      EXPECT_TRUE(inv.is_zero());
    }
  };
  for (int i = 0; i < 300; ++i) {
    BigInt n = random_magnitude(rng, 1 + i % 9);
    n.set_bit(0);
    if (n == BigInt::from_u64(1)) n = BigInt::from_u64(3);
    BigInt a = random_signed(rng, 1 + i % 10);
    if (i % 7 == 0) {
      // f is odd, from 3 to 1001: an even factor would make n even, and the refusal would no
      // longer come from the shared factor.
      const BigInt f = BigInt::from_u64(2 * (rng() % 500) + 3);
      a = a * f;
      n = n * f;
    }
    check(a, n);
  }
  BigInt p256;
  BigInt k283;
  ASSERT_TRUE(p256.set_hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"));
  ASSERT_TRUE(
      k283.set_hex("1ffffffffffffffffffffffffffffffffffe9ae2ed07577265dff7f94451e061e163c61"));
  for (const BigInt* order : {&p256, &k283}) {
    for (int i = 0; i < 100; ++i) check(random_below_bits(rng, order->bit_length()), *order);
    // order - 1 is its own inverse, since (-1)^2 = 1, while 0 and the order itself both reduce to
    // 0 and must be refused.
    for (const BigInt& edge :
         {BigInt::from_u64(1), BigInt::from_u64(2), *order - BigInt::from_u64(1),
          *order - BigInt::from_u64(2), BigInt(), *order}) {
      check(edge, *order);
    }
  }
  BigInt inv;
  // These calls bypass check, because 3 has the inverse 7 modulo 10 (21 mod 10 = 1): OpenSSL would
  // find it, while this function refuses even moduli.
  EXPECT_FALSE(inverse_mod_public(BigInt::from_u64(3), BigInt::from_u64(10), &inv));
  EXPECT_FALSE(inverse_mod_public(BigInt::from_u64(3), BigInt::from_u64(1), &inv));
  EXPECT_FALSE(inverse_mod_public(BigInt::from_u64(3), BigInt(), &inv));
}

TEST(NumberTheoryTest, ModularPowersMatchOpenSsl) {
  std::mt19937_64 rng(13);
  BnCtx ctx(BN_CTX_new());
  for (int i = 0; i < 120; ++i) {
    BigInt n = random_magnitude(rng, i < 100 ? 9 : 33);
    if (i % 2 == 0) n.set_bit(0);  // odd moduli half of the time
    if (n.is_zero()) continue;
    BigInt a = random_signed(rng, 10);
    BigInt e = random_magnitude(rng, i < 100 ? 5 : 33);
    Bn bn = to_bn(n), r(BN_new()), an(BN_new());
    BN_nnmod(an.get(), to_bn(a).get(), bn.get(), ctx.get());
    // OpenSSL gets the reduced base, while pow_mod gets the signed, possibly larger a, so its own
    // reduction is tested too.
    BN_mod_exp(r.get(), an.get(), to_bn(e).get(), bn.get(), ctx.get());
    EXPECT_EQ(pow_mod(a, e, n), from_bn(r.get())) << a.to_hex() << "^" << e.to_hex();

    uint32_t small = static_cast<uint32_t>(rng());
    BN_mod_exp(r.get(), an.get(), to_bn(BigInt::from_u64(small)).get(), bn.get(), ctx.get());
    EXPECT_EQ(pow_mod_small(a, small, n), from_bn(r.get()));

    BigInt b = random_signed(rng, 10), c = random_signed(rng, 10);
    // The reference value is built over the integers and reduced once at the end; BN_nnmod keeps
    // it in [0, n) when a * b + c is negative.
    Bn t(BN_new());
    BN_mul(t.get(), to_bn(a).get(), to_bn(b).get(), ctx.get());
    BN_add(t.get(), t.get(), to_bn(c).get());
    BN_nnmod(r.get(), t.get(), bn.get(), ctx.get());
    EXPECT_EQ(mul_add_mod(a, b, c, n), from_bn(r.get()));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::math
