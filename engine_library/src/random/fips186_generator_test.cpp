/*
 * Checks the generator against a second model that shares no arithmetic with it: OpenSSL's SHA-1
 * compression and BIGNUM sums. In the draw and bit tests the model and the library state start
 * from the same XKEY and XSEED and must then make the same draws in the same order. Each round
 * moves XKEY on, so one extra or missing round on either side spoils the later comparisons of that
 * test. The engines have fixed seeds, so a failure can be repeated. The other tests use a
 * published vector, hashes taken directly over the seed, and a planted repeat.
 */
#include "random/fips186_generator.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // SHA1_Transform: the raw compression function
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <vector>

#include "math/bn_oracle_test.h"
#include "quillon.h"

namespace quillon::random {
namespace {
namespace VAULDER_UNITY_ID {

using math::BigInt;
using namespace math::oracle;  // NOLINT(build/namespaces)

// OpenSSL's SHA-1 compression of XVAL || 0^44 from the standard initial value.
std::vector<uint8_t> openssl_g(const uint8_t* xval) {
  uint8_t block[64] = {};
  std::memcpy(block, xval, 20);
  SHA_CTX ctx;
  // SHA1_Init loads the standard chaining value and SHA1_Transform then runs exactly one block.
  // SHA1() would append padding and a length block and so give another result.
  SHA1_Init(&ctx);
  SHA1_Transform(&ctx, block);
  const uint32_t h[5] = {ctx.h0, ctx.h1, ctx.h2, ctx.h3, ctx.h4};
  std::vector<uint8_t> out;
  for (uint32_t v : h) {
    // Shifts of 24, 16, 8 and 0 put each word out big-endian whatever the host's byte order.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  }
  return out;
}

// The generator stepped by the test alone: OpenSSL's G and BIGNUM arithmetic for XKEY.
struct ReferenceGenerator {
  uint8_t xkey[20];
  uint8_t xseed[20];

  std::vector<uint8_t> round() {
    uint8_t xval[20];
    // The sum is an int and the cast drops its carry: 0xFF + 0x02 leaves 0x01 and the next byte is
    // not changed.
    for (int i = 0; i < 20; ++i) xval[i] = static_cast<uint8_t>(xkey[i] + xseed[i]);
    std::vector<uint8_t> x = openssl_g(xval);
    Bn k(BN_bin2bn(xkey, 20, nullptr)), bx(BN_bin2bn(x.data(), 20, nullptr));
    BN_add(k.get(), k.get(), bx.get());
    BN_add_word(k.get(), 1);
    // Reduces modulo 2^160 so that the sum fits the 20 bytes of xkey again: XKEY = 2^160 - 1 with
    // x = 0 wraps to 0. The padded write below keeps leading zeros.
    BN_mask_bits(k.get(), 160);
    BN_bn2binpad(k.get(), xkey, 20);
    return x;
  }
  BigInt draw(const BigInt& q) {
    std::vector<uint8_t> w;
    // A bound of 159 bits takes 1 round, 160 bits take 2 and 320 bits take 3; the earliest round
    // gives the most significant bytes.
    for (size_t j = 0; j < q.bit_length() / 160 + 1; ++j) {
      auto x = round();
      w.insert(w.end(), x.begin(), x.end());
    }
    BigInt big;
    EXPECT_TRUE(big.set_bytes(w));
    // The remainder lies in 0..q - 2, so adding one gives 1..q - 1.
    return big.mod(q - BigInt::from_u64(1)) + BigInt::from_u64(1);
  }
};

// Value initialisation leaves previous_length and status at 0, so the first draw has no earlier
// value to repeat. Bytes 20 to 63 of both arrays stay zero.
GeneratorState state_from(const ReferenceGenerator& ref) {
  GeneratorState s{};
  std::memcpy(s.xkey, ref.xkey, 20);
  std::memcpy(s.xseed, ref.xseed, 20);
  return s;
}

BigInt hex(const char* text) {
  BigInt v;
  EXPECT_TRUE(v.set_hex(text));
  return v;
}

TEST(Fips186GeneratorTest, GMatchesOpenSslCompression) {
  std::mt19937_64 rng(186);
  for (int i = 0; i < 50; ++i) {
    uint8_t xval[20], out[20];
    for (auto& b : xval) b = static_cast<uint8_t>(rng());
    g_function(xval, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20), openssl_g(xval));
  }
}

// FIPS 186-2 Appendix 5 (the DSA example): XKEY = bd029bbe...38b6, XSEED = 0, so
// x = G(XKEY) mod q = 2070b322...0614.
TEST(Fips186GeneratorTest, PublishedExample) {
  GeneratorState s{};
  ASSERT_TRUE(hex("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6").to_bytes_padded({s.xkey, 20}));
  uint8_t x[20];
  generator_round(s, x);
  // generator_round hands out the whole 160-bit G output, so the reduction modulo q for the
  // published value is done here.
  BigInt value;
  ASSERT_TRUE(value.set_bytes({x, 20}));
  BigInt q = hex("c773218c737ec8ee993b4f2ded30f48edace915f");
  EXPECT_EQ(value.mod(q), hex("2070b3223dba372fde1c0ffc7b2e3b498b260614"));
  BigInt next_xkey;
  ASSERT_TRUE(next_xkey.set_bytes({s.xkey, 20}));
  // XKEY advances by the unreduced output, not by its remainder modulo q.
  EXPECT_EQ(next_xkey,
            (hex("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6") + value + BigInt::from_u64(1))
                .mod(BigInt::power_of_two(160)));
}

TEST(Fips186GeneratorTest, BoundedDrawsMatchTheReference) {
  std::mt19937_64 rng(7);
  ReferenceGenerator ref;
  for (auto& b : ref.xkey) b = static_cast<uint8_t>(rng());
  for (auto& b : ref.xseed) b = static_cast<uint8_t>(rng());
  GeneratorState s = state_from(ref);
  // Bounds across the round counts: below, at and above multiples of 160 bits.
  for (size_t bits : {2u, 8u, 159u, 160u, 161u, 320u, 521u, 1024u, 4096u}) {
    BigInt q = random_below_bits(rng, bits);
    // Setting the top bit pins the bit length, and with it the round count that the case is meant
    // to reach.
    q.set_bit(bits - 1);
    // Two bits would also allow 3; 2 is the smallest legal bound and has 1 as its only answer. It
    // is drawn once, because a second draw would repeat that 1 and be refused.
    if (bits == 2) q = BigInt::from_u64(2);
    BigInt x;
    ASSERT_EQ(bounded_draw(s, q, x), QN_OK);
    EXPECT_EQ(x, ref.draw(q)) << bits;
    EXPECT_GE(x, BigInt::from_u64(1));
    EXPECT_LT(x, q);
  }
  BigInt x;
  // With q = 1 the range 1..q - 1 is empty.
  EXPECT_EQ(bounded_draw(s, BigInt::from_u64(1), x), QN_BAD_ARGUMENT);
}

TEST(Fips186GeneratorTest, SeedingHashesFourQuarters) {
  // Seventeen bytes give quarters of floor(17 / 4) = 4 bytes at offsets 0, 4, 8 and 12, which
  // leaves one byte over.
  std::vector<uint8_t> seed(17);
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(3 * i + 1);
  GeneratorState s{};
  // A nonzero start byte tells XORing into XSEED apart from overwriting it.
  s.xseed[0] = 0x5A;
  seed_generator(s, seed.data(), seed.size());
  uint8_t expected[80];
  for (int k = 0; k < 4; ++k) SHA1(seed.data() + 4 * k, 4, expected + 20 * k);
  expected[0] ^= 0x5A;
  EXPECT_EQ(std::vector<uint8_t>(s.xseed, s.xseed + 64),
            std::vector<uint8_t>(expected, expected + 64));

  // The seventeenth byte lies outside the four quarters of four bytes.
  GeneratorState t{};
  t.xseed[0] = 0x5A;
  seed[16] ^= 0xFF;
  seed_generator(t, seed.data(), seed.size());
  EXPECT_EQ(std::memcmp(s.xseed, t.xseed, 64), 0);
  EXPECT_EQ(std::memcmp(s.xkey, t.xkey, 64), 0);
}

TEST(Fips186GeneratorTest, RandomBitsLayout) {
  std::mt19937_64 rng(9);
  ReferenceGenerator ref;
  for (auto& b : ref.xkey) b = static_cast<uint8_t>(rng());
  for (auto& b : ref.xseed) b = static_cast<uint8_t>(rng());
  GeneratorState s = state_from(ref);
  const uint32_t words = 17;  // chunks of 272 bits, 34 bytes
  struct Case {
    uint32_t bits;
    uint32_t chunks;
    uint32_t rest;  // bits of the last draw, 0 for none
  };
  // The cases sit around the chunk size: 271 stays below it, 272 fills it, 273 leaves one bit and
  // so no further draw, 274 leaves two, and 600 is 2 · 272 + 56.
  for (const Case& c : {Case{8, 0, 8}, Case{271, 0, 271}, Case{272, 1, 0}, Case{273, 1, 0},
                        Case{274, 1, 2}, Case{600, 2, 56}}) {
    SCOPED_TRACE(c.bits);
    // The equal fill makes unwritten bytes count too: 273 bits need 35 bytes, the one chunk fills
    // 34, and the last must still be 0xEE.
    std::vector<uint8_t> out((c.bits + 7) / 8, 0xEE), expected((c.bits + 7) / 8, 0xEE);
    uint32_t count = 0, expected_count = 0;
    ASSERT_EQ(random_bits(s, words, c.bits, out.data(), &count), QN_OK);
    for (uint32_t j = 0; j < c.chunks; ++j) {
      BigInt x = ref.draw(BigInt::power_of_two(272));
      ASSERT_TRUE(x.to_bytes_padded({expected.data() + 34 * j, 34}));
      // A chunk takes 34 bytes in the buffer but adds only its length without leading zeros to the
      // count.
      expected_count += static_cast<uint32_t>(x.byte_length());
    }
    if (c.rest) {
      BigInt x = ref.draw(BigInt::power_of_two(c.rest));
      expected_count += static_cast<uint32_t>(x.to_bytes({expected.data() + 34 * c.chunks, 40}));
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(count, expected_count);
  }
}

TEST(Fips186GeneratorTest, ContinuousTestRefusesARepeat) {
  GeneratorState s{};
  const BigInt q = BigInt::power_of_two(64);
  BigInt first, second;
  ASSERT_EQ(bounded_draw(s, q, first), QN_OK);
  // Arrange for the next draw to repeat: the previous value becomes what it will give.
  GeneratorState probe = s;
  // The draw is made on a copy, so s keeps its XKEY and its next draw gives this same value.
  ASSERT_EQ(bounded_draw(probe, q, second), QN_OK);
  s.previous_length = static_cast<uint32_t>(second.to_bytes({s.previous, sizeof s.previous}));
  BigInt x;
  EXPECT_EQ(bounded_draw(s, q, x), QN_RNG_TEST_FAILED);
  EXPECT_EQ(s.status, QN_RNG_TEST_FAILED);
  // The refused value is not handed to the caller.
  EXPECT_TRUE(x.is_zero());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::random
