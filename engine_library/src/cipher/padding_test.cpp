#include "cipher/padding.h"

#include <gtest/gtest.h>

#include "testing/support/openssl_oracle.h"

namespace quillon::cipher {
namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;

struct PadCase {
  std::size_t block;
  const char* data;
  const char* padded;
};

const PadCase kPadCases[] = {
    // Odd last byte: 0x80 then zeros.
    {8, "01020304050641", "0102030405064180"},
    // Even last byte: lowest bit set, then a whole block of zeros.
    {8, "0102030405060742", "0102030405060743 0000000000000000"},
    // A last byte 0x00 becomes 0x01.
    {8, "aa00", "aa01000000000000"},
    {8, "ff", "ff80000000000000"},
    {16, "0102030405060708090a0b0c0d0e0f", "0102030405060708090a0b0c0d0e0f80"},
    {16, "0102030405060708090a0b0c0d0e0f10",
     "0102030405060708090a0b0c0d0e0f11 00000000000000000000000000000000"},
    {24, "8080", "8081 00000000000000000000 000000000000000000000000"},
    // No data: one block of 0x80 and zeros.
    {8, "", "8000000000000000"},
};

TEST(PaddingTest, PadsAndUnpadsTheCaseTable) {
  for (const auto& c : kPadCases) {
    SCOPED_TRACE(c.padded);
    const Bytes data = from_hex(c.data), expected = from_hex(c.padded);
    ASSERT_EQ(padded_length(data.size(), c.block), expected.size());
    Bytes out(expected.size(), 0xEE);
    pad(data.data(), data.size(), c.block, out.data());
    EXPECT_EQ(to_hex(out), to_hex(expected));

    Bytes back(expected.size(), 0xEE);
    std::size_t back_length = 0;
    ASSERT_TRUE(unpad(expected.data(), expected.size(), back.data(), &back_length));
    back.resize(back_length);
    EXPECT_EQ(to_hex(back), to_hex(data));
  }
}

TEST(PaddingTest, PadsInPlace) {
  Bytes buffer = from_hex("0102030405060742 0000000000000000");
  pad(buffer.data(), 8, 8, buffer.data());
  EXPECT_EQ(to_hex(buffer), "01020304050607430000000000000000");
}

TEST(PaddingTest, BlockSizes) {
  for (std::size_t b : {8u, 16u, 24u, 64u}) EXPECT_TRUE(valid_pad_block_size(b)) << b;
  for (std::size_t b : {0u, 4u, 12u, 20u}) EXPECT_FALSE(valid_pad_block_size(b)) << b;
}

struct UnpadCase {
  const char* padded;
  const char* data;  // null: refused
};

const UnpadCase kUnpadCases[] = {
    // Lengths that are not a multiple of 8 are read only when they end in 0x00 or 0x80.
    {"01020304050607084180", "0102030405060708 41"},
    {"01020304050607084300", "0102030405060708 42"},
    {"01020304050607080041", nullptr},
    // Trailing zero bytes over several blocks are skipped.
    {"0201000000000000 0000000000000000", "0200"},
    // Nothing but zeros, or nothing at all, holds no data end.
    {"0000000000000000", nullptr},
    {"0000000000000000 0000000000000000", nullptr},
    {"", nullptr},
};

TEST(PaddingTest, UnpadCaseTable) {
  for (const auto& c : kUnpadCases) {
    SCOPED_TRACE(c.padded);
    const Bytes padded = from_hex(c.padded);
    Bytes out(padded.size() + 1, 0xEE);
    std::size_t out_length = 12345;
    const bool ok = unpad(padded.data(), padded.size(), out.data(), &out_length);
    if (c.data == nullptr) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(out_length, 12345u);
      continue;
    }
    ASSERT_TRUE(ok);
    out.resize(out_length);
    EXPECT_EQ(to_hex(out), to_hex(from_hex(c.data)));
  }
}

// The exact form accepts every padding pad() writes and nothing else of block 16: forms
// the lenient reading takes for the same data length are refused.
TEST(PaddingTest, ExactUnpaddingTakesOnlyWhatPadWrites) {
  for (const auto& c : kPadCases) {
    if (c.block != 16) continue;
    SCOPED_TRACE(c.padded);
    const Bytes padded = from_hex(c.padded);
    Bytes out(padded.size(), 0xEE);
    std::size_t out_length = 0;
    ASSERT_TRUE(unpad_exact(padded.data(), padded.size(), 16, out.data(), &out_length));
    out.resize(out_length);
    EXPECT_EQ(to_hex(out), c.data);
  }
  const char* const kLenientOnly[] = {
      // A marker other than 0x80 (the lenient reading ends the data before any even byte).
      "0102030405060708090a0b0c0d0e0f02",
      "0102030405060708090a0b0c0d0e0ffe",
      // 0x80 after an even data byte: pad() would have set that byte's lowest bit instead.
      "0102030405060708090a0b0c0d0e0e80",
      // More padding than one block: the data would have fitted a shorter ciphertext.
      "0102030405060709 0000000000000000 00000000000000000000000000000000",
      "01020304050607098000000000000000 00000000000000000000000000000000",
      // A length that is not a whole number of blocks, and nothing but zeros.
      "0102030405060708090a0b0c0d0e80",
      "00000000000000000000000000000000",
  };
  for (const char* hex : kLenientOnly) {
    SCOPED_TRACE(hex);
    const Bytes padded = from_hex(hex);
    Bytes out(padded.size(), 0xEE);
    std::size_t out_length = 12345;
    EXPECT_FALSE(unpad_exact(padded.data(), padded.size(), 16, out.data(), &out_length));
    EXPECT_EQ(out_length, 12345u);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::cipher
