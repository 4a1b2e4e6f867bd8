#include "cipher/padding.h"

#include <gtest/gtest.h>

#include "testing/openssl_oracle.h"

namespace qn::cipher {
namespace {

using namespace qn::testing;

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

}  // namespace
}  // namespace qn::cipher
