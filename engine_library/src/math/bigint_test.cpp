/*
 * Checks BigInt against OpenSSL's BIGNUM as the reference, with fixed-value cases where the
 * capacity limit, the overflow mark or the text format matters. The randomised tests build
 * operands with the oracle helpers, convert them with to_bn, run the same operation on both sides
 * and bring the BIGNUM result back through from_bn for comparison. Those conversions themselves
 * rely on to_bytes, set_bytes and negate, so a fault there can show up as an arithmetic failure.
 * Each generator has a fixed seed, so a failing round repeats on the next run.
 */
#include "math/bigint.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <array>
#include <random>
#include <vector>

#include "math/bn_oracle_test.h"

namespace quillon::math {
namespace {
namespace VAULDER_UNITY_ID {

using namespace oracle;  // NOLINT(build/namespaces)

TEST(BigIntTest, ArithmeticMatchesOpenSsl) {
  std::mt19937_64 rng(20261214);
  BnCtx ctx(BN_CTX_new());
  for (int i = 0; i < 400; ++i) {
    BigInt a = random_signed(rng, 40);
    // Every fourth round limits b to 3 limbs, so division also meets divisors far shorter than the
    // dividend. Products need at most 80 limbs, well inside the capacity of 130.
    BigInt b = random_signed(rng, i % 4 == 0 ? 3 : 40);
    Bn ba = to_bn(a), bb = to_bn(b), r(BN_new()), q(BN_new());
    ASSERT_EQ(BN_num_bits(ba.get()), static_cast<int>(a.bit_length()));

    BN_add(r.get(), ba.get(), bb.get());
    EXPECT_EQ(a + b, from_bn(r.get())) << a.to_hex() << " + " << b.to_hex();
    BN_sub(r.get(), ba.get(), bb.get());
    EXPECT_EQ(a - b, from_bn(r.get())) << a.to_hex() << " - " << b.to_hex();
    BN_mul(r.get(), ba.get(), bb.get(), ctx.get());
    EXPECT_EQ(a * b, from_bn(r.get())) << a.to_hex() << " * " << b.to_hex();
    EXPECT_EQ(BigInt::compare(a, b), BN_cmp(ba.get(), bb.get()));

    if (!b.is_zero()) {
      BN_div(q.get(), r.get(), ba.get(), bb.get(), ctx.get());
      BigInt qq, rr;
      ASSERT_TRUE(BigInt::divmod(a, b, &qq, &rr));
      EXPECT_EQ(qq, from_bn(q.get())) << a.to_hex() << " / " << b.to_hex();
      EXPECT_EQ(rr, from_bn(r.get())) << a.to_hex() << " % " << b.to_hex();
      EXPECT_EQ(a / b, qq);
      EXPECT_EQ(a % b, rr);
      // BN_div leaves a remainder with the dividend's sign, while BN_nnmod gives the non-negative
      // residue that mod() promises: for -7 and 3 they are -1 and 2.
      BN_nnmod(r.get(), ba.get(), bb.get(), ctx.get());
      EXPECT_EQ(a.mod(b), from_bn(r.get()));
    }

    size_t shift = rng() % 200;
    BN_lshift(r.get(), ba.get(), static_cast<int>(shift));
    EXPECT_EQ(a << shift, from_bn(r.get()));
    BN_rshift(r.get(), ba.get(), static_cast<int>(shift));
    EXPECT_EQ(a >> shift, from_bn(r.get()));

    // Setting the low bit keeps the divisor non-zero, which mod_small requires.
    uint32_t word = static_cast<uint32_t>(rng()) | 1;
    Bn mag = to_bn(a.abs());
    EXPECT_EQ(a.mod_small(word), BN_mod_word(mag.get(), word));

    // Operands have at most 40 * 64 = 2560 bits, so indexes from 2560 to 2599 test reads above the
    // top limb, which must give false.
    size_t bit = rng() % 2600;
    EXPECT_EQ(a.test_bit(bit), BN_is_bit_set(ba.get(), static_cast<int>(bit)) == 1);
  }
}

TEST(BigIntTest, DivisionAtTheLargestSizes) {
  std::mt19937_64 rng(7);
  BnCtx ctx(BN_CTX_new());
  for (int i = 0; i < 60; ++i) {
    BigInt a = random_magnitude(rng, 128);
    BigInt b = random_magnitude(rng, 64);
    // random_magnitude can return zero, for instance when it picks a length of 0 limbs.
    if (b.is_zero()) continue;
    Bn q(BN_new()), r(BN_new());
    BN_div(q.get(), r.get(), to_bn(a).get(), to_bn(b).get(), ctx.get());
    EXPECT_EQ(a / b, from_bn(q.get()));
    EXPECT_EQ(a % b, from_bn(r.get()));
  }
}

TEST(BigIntTest, BytesRoundTripWithLeadingZeros) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 100; ++i) {
    std::vector<uint8_t> bytes(rng() % 80);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    size_t zeros = rng() % 5;
    for (size_t z = 0; z < zeros && z < bytes.size(); ++z) bytes[z] = 0;

    BigInt v;
    ASSERT_TRUE(v.set_bytes(bytes));
    Bn ref(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    EXPECT_EQ(v, from_bn(ref.get()));
    ASSERT_EQ(v.byte_length(), static_cast<size_t>(BN_num_bytes(ref.get())));

    std::vector<uint8_t> minimal(v.byte_length()), expected(v.byte_length());
    EXPECT_EQ(v.to_bytes(minimal), v.byte_length());
    BN_bn2bin(ref.get(), expected.data());
    EXPECT_EQ(minimal, expected);

    // The output is as wide as the input was, so the padding must restore the original bytes,
    // leading zeros included.
    std::vector<uint8_t> padded(bytes.size()), expected_padded(bytes.size());
    ASSERT_TRUE(v.to_bytes_padded(padded));
    BN_bn2binpad(ref.get(), expected_padded.data(), static_cast<int>(expected_padded.size()));
    EXPECT_EQ(padded, expected_padded);
    EXPECT_EQ(padded, bytes);

    // Zero has no shorter buffer to try, and length - 1 would wrap around. The 0xAA fill reveals
    // any write made before a refusal.
    if (v.byte_length() > 0) {
      std::vector<uint8_t> short_buffer(v.byte_length() - 1, 0xAA);
      EXPECT_EQ(v.to_bytes(short_buffer), 0u);
      EXPECT_FALSE(v.to_bytes_padded(short_buffer));
      EXPECT_EQ(short_buffer, std::vector<uint8_t>(v.byte_length() - 1, 0xAA));
    }
  }
  // One byte more than the 1040 the limbs hold, with a non-zero leading byte, so the value really
  // exceeds the capacity.
  std::vector<uint8_t> too_long(BigInt::kMaxLimbs * 8 + 1, 0x01);
  BigInt v = BigInt::from_u64(5);
  EXPECT_FALSE(v.set_bytes(too_long));
  EXPECT_TRUE(v.is_zero());
}

TEST(BigIntTest, HexText) {
  struct Case {
    const char* text;
    bool ok;
    const char* canonical;
  };
  const Case cases[] = {
      {"0", true, "0"},
      {"-0", true, "0"},
      {"0x00FF", true, "ff"},
      {"-DEADbeef00000000000000001", true, "-deadbeef00000000000000001"},
      {"1234567890abcdef1234567890ABCDEF", true, "1234567890abcdef1234567890abcdef"},
      {"", false, "0"},
      {"-", false, "0"},
      {"0x", false, "0"},
      {"12g4", false, "0"},
      {" 12", false, "0"},
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that a refused text resets the value to zero instead of keeping the
    // old one.
    BigInt v = BigInt::from_u64(99);
    EXPECT_EQ(v.set_hex(c.text), c.ok) << c.text;
    EXPECT_EQ(v.to_hex(), c.canonical) << c.text;
    if (c.ok) {
      BIGNUM* raw = nullptr;
      std::string t = c.text;
      // BN_hex2bn knows no "0x" prefix: it would stop at the 'x' and read just the 0.
      if (t.rfind("0x", 0) == 0) t = t.substr(2);
      ASSERT_GT(BN_hex2bn(&raw, t.c_str()), 0);
      Bn ref(raw);
      EXPECT_EQ(v, from_bn(ref.get())) << c.text;
    }
  }
}

TEST(BigIntTest, PowerOfTwoBitsAndOverflowMark) {
  BigInt p = BigInt::power_of_two(521);
  EXPECT_EQ(p.bit_length(), 522u);
  EXPECT_TRUE(p.test_bit(521));
  EXPECT_FALSE(p.test_bit(520));
  // The borrow runs through all the lower limbs: 2^521 has 522 bits, 2^521 - 1 has 521.
  EXPECT_EQ((p - BigInt::from_u64(1)).bit_length(), 521u);
  EXPECT_FALSE(p.overflow());

  BigInt big = BigInt::power_of_two(BigInt::kMaxBits - 1);
  EXPECT_FALSE(big.overflow());
  EXPECT_TRUE((big + big).overflow());
  EXPECT_TRUE((big * BigInt::from_u64(3)).overflow());
  EXPECT_TRUE((big << 1).overflow());
  EXPECT_TRUE(BigInt::power_of_two(BigInt::kMaxBits).overflow());
  // The true result, 2^(kMaxBits - 1), would fit again, but the intermediate sum was truncated, so
  // the mark has to stay.
  EXPECT_TRUE(((big + big) - big).overflow());  // the mark is inherited

  BigInt q, r;
  EXPECT_FALSE(BigInt::divmod(p, BigInt(), &q, &r));
  EXPECT_TRUE(q.is_zero() && r.is_zero() && q.overflow());
  EXPECT_EQ(BigInt::from_i64(-5).to_hex(), "-5");
  // The magnitude 2^63 has no positive int64_t counterpart, so this covers the one input that
  // plain negation cannot handle.
  EXPECT_EQ(BigInt::from_i64(INT64_MIN).to_hex(), "-8000000000000000");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::math
