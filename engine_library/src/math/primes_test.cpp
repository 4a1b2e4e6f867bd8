/*
 * Tests the primality code against known numbers and against OpenSSL. The table holds primes,
 * Carmichael numbers and strong pseudoprimes, each run once with the fixed prime bases and once
 * with bases from a seeded source. The random test then compares verdicts with BN_check_prime.
 */
#include "math/primes.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <random>

#include "math/bn_oracle_test.h"

namespace quillon::math {
namespace {
namespace VAULDER_UNITY_ID {

using namespace oracle;  // NOLINT(build/namespaces)

// Horner's rule in base 10: "561" goes through 5 and 56 to 561. The text must consist of digits
// only.
BigInt dec(const char* text) {
  BigInt v;
  for (const char* c = text; *c; ++c) v = v * BigInt::from_u64(10) + BigInt::from_u64(*c - '0');
  return v;
}

// A fixed seed makes the drawn bases the same in each run, so a failure can be repeated.
class Mt19937Source : public WitnessSource {
 public:
  explicit Mt19937Source(uint64_t seed) : rng_(seed) {}
  uint64_t next_word() noexcept override { return rng_(); }

 private:
  std::mt19937_64 rng_;
};

TEST(PrimesTest, SmallPrimeTable) {
  auto primes = small_primes();
  ASSERT_EQ(primes.size(), 1028u);  // pi(8192) = 1028
  EXPECT_EQ(primes.front(), 2);
  EXPECT_EQ(primes[1], 3);
  EXPECT_EQ(primes.back(), 8191);
}

TEST(PrimesTest, KnownPrimesAndComposites) {
  struct Case {
    const char* decimal;
    bool prime;
  };
  const Case cases[] = {
      {"0", false},
      {"1", false},
      {"2", true},
      {"8191", true},
      {"67108859", true},                                 // below 8192^2, settled by trial division
      {"67108863", false},                                // 3 * 22369621
      {"2305843009213693951", true},                      // 2^61 - 1
      {"170141183460469231731687303715884105727", true},  // 2^127 - 1
      // Carmichael numbers
      {"561", false},
      {"41041", false},
      {"825265", false},
      {"321197185", false},
      {"5394826801", false},
      {"232250619601", false},
      {"9746347772161", false},
      // Strong pseudoprimes to several prime bases
      {"3215031751", false},                 // bases 2, 3, 5, 7
      {"3825123056546413051", false},        // bases 2 to 23
      {"318665857834031151167461", false},   // bases 2 to 37
      {"3317044064679887385961981", false},  // bases 2 to 41
      // Product of two 64-bit primes: (2^64 - 59) * (2^61 - 1)
      {"42535295865117307778430344311653531707", false},
  };
  Mt19937Source source(1);
  for (const Case& c : cases) {
    BigInt n = dec(c.decimal);
    // Twenty rounds use the primes up to 71 as bases, past the 41 up to which the last pseudoprime
    // in the table survives.
    EXPECT_EQ(is_probable_prime(n, 20), c.prime) << c.decimal;
    EXPECT_EQ(is_probable_prime(n, 20, source), c.prime) << c.decimal;
  }
  // With only the first twelve prime bases, the strong pseudoprime to bases 2 to 37 passes,
  // and the thirteenth base (41) unmasks it.
  EXPECT_TRUE(is_probable_prime(dec("318665857834031151167461"), 12));
  EXPECT_FALSE(is_probable_prime(dec("318665857834031151167461"), 13));
  // The first thirteen primes end at 41, so this number still passes; the fourteenth, 43, exposes
  // it.
  EXPECT_TRUE(is_probable_prime(dec("3317044064679887385961981"), 13));
  EXPECT_FALSE(is_probable_prime(dec("3317044064679887385961981"), 14));
  EXPECT_FALSE(is_probable_prime(BigInt::from_i64(-7), 20));
}

TEST(PrimesTest, AgreesWithOpenSslOnRandomOddNumbers) {
  std::mt19937_64 rng(17);
  BnCtx ctx(BN_CTX_new());
  Mt19937Source source(2);
  int primes_seen = 0;
  for (int i = 0; i < 300; ++i) {
    // The bit bound runs from 64 to 263. Setting bit 0 avoids spending draws on even numbers,
    // which trial division settles at once.
    BigInt n = random_below_bits(rng, 64 + rng() % 200);
    n.set_bit(0);
    bool expected = BN_check_prime(to_bn(n).get(), ctx.get(), nullptr) == 1;
    EXPECT_EQ(is_probable_prime(n, 16, source), expected) << n.to_hex();
    primes_seen += expected;
  }
  // Primes that large, and a product of two of them.
  Bn p(BN_new()), q(BN_new()), pq(BN_new());
  ASSERT_EQ(BN_generate_prime_ex(p.get(), 512, 0, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(BN_generate_prime_ex(q.get(), 512, 0, nullptr, nullptr, nullptr), 1);
  BN_mul(pq.get(), p.get(), q.get(), ctx.get());
  EXPECT_TRUE(is_probable_prime(from_bn(p.get()), 8));
  // The product has no small factor, so trial division cannot settle it and the verdict rests on
  // the Miller-Rabin rounds.
  EXPECT_FALSE(is_probable_prime(from_bn(pq.get()), 8, source));
  // Without at least one prime among the draws, the loop would have compared only composite
  // verdicts.
  EXPECT_GT(primes_seen, 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::math
