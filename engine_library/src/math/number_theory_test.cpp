#include "math/number_theory.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <random>

#include "math/bn_oracle_test.h"

namespace quillon::math {
namespace {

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
      EXPECT_TRUE(g2 != BigInt::from_u64(1) || n == BigInt::from_u64(1)) << n.to_hex();
    }
  }
  EXPECT_TRUE(gcd(BigInt(), BigInt()).is_zero());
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
    BN_mod_exp(r.get(), an.get(), to_bn(e).get(), bn.get(), ctx.get());
    EXPECT_EQ(pow_mod(a, e, n), from_bn(r.get())) << a.to_hex() << "^" << e.to_hex();

    uint32_t small = static_cast<uint32_t>(rng());
    BN_mod_exp(r.get(), an.get(), to_bn(BigInt::from_u64(small)).get(), bn.get(), ctx.get());
    EXPECT_EQ(pow_mod_small(a, small, n), from_bn(r.get()));

    BigInt b = random_signed(rng, 10), c = random_signed(rng, 10);
    Bn t(BN_new());
    BN_mul(t.get(), to_bn(a).get(), to_bn(b).get(), ctx.get());
    BN_add(t.get(), t.get(), to_bn(c).get());
    BN_nnmod(r.get(), t.get(), bn.get(), ctx.get());
    EXPECT_EQ(mul_add_mod(a, b, c, n), from_bn(r.get()));
  }
}

}  // namespace
}  // namespace quillon::math
