// Stream varints: big-endian base-128 (RFC 3284 section 2), widths at every threshold, and
// reads bounded by their block and by 64 bits.
#include "engine/streams/stream_varint.h"

#include <gtest/gtest.h>

#include <vector>

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// Each row is written, measured and read back, so the writer, the width and the reader are held to
// the same bytes.
TEST(StreamVarintTest, EncodingsAndWidths) {
  const struct {
    uint64_t value;
    Bytes bytes;
  } rows[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {123456789, {0xBA, 0xEF, 0x9A, 0x15}},  // the example of RFC 3284 section 2
      {(1ull << 14) - 1, {0xFF, 0x7F}},
      {1ull << 14, {0x81, 0x80, 0x00}},
      {1ull << 63, {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
      {~0ull, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    uint8_t out[10] = {};
    ASSERT_EQ(vaulder::WriteVarint(r.value, out), r.bytes.size());
    EXPECT_EQ(Bytes(out, out + r.bytes.size()), r.bytes);
    EXPECT_EQ(vaulder::GetVarintSize(r.value), r.bytes.size());
    // Not 0, so the row for zero shows that ReadVarint stores its result.
    uint64_t read = 1;
    EXPECT_EQ(vaulder::ReadVarint(r.bytes.data(), r.bytes.data() + r.bytes.size(), read),
              r.bytes.size());
    EXPECT_EQ(read, r.value);
  }
  // One byte more at each threshold 2^(7k).
  for (uint32_t width = 1; width < 10; ++width) {
    // At width 9 this checks 2^63 - 1 (9 bytes) and 2^63 (10 bytes). A width of 10 would shift by
    // 70, which is undefined.
    EXPECT_EQ(vaulder::GetVarintSize((1ull << (7 * width)) - 1), width);
    EXPECT_EQ(vaulder::GetVarintSize(1ull << (7 * width)), width + 1);
  }
}

TEST(StreamVarintTest, ReadsFailPastTheBlockOrSixtyFourBits) {
  // In the 2^64 row, nine bytes give 2 << 56 = 2^57, so the tenth is refused; 2^63 stands at 2^56
  // there and passes. The eleven-byte row stays at zero, so the length limit stops it.
  const struct {
    const char* name;
    Bytes bytes;
  } rows[] = {
      {"empty block", {}},
      {"continues past the end", {0x81, 0x80}},
      {"2^64", {0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
      {"eleven bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Not 0, so that a failed read is seen to clear it.
    uint64_t value = 7;
    EXPECT_EQ(vaulder::ReadVarint(r.bytes.data(), r.bytes.data() + r.bytes.size(), value), 0u);
    EXPECT_EQ(value, 0u);
  }
  const Bytes wide = {0x90, 0x80, 0x80, 0x80, 0x05};  // 2^32 + 5
  uint32_t low = 0;
  // This 5 is the number of bytes read; the next is the value left once 2^32 is dropped.
  EXPECT_EQ(vaulder::ReadVarint32(wide.data(), wide.data() + wide.size(), low), 5u);
  EXPECT_EQ(low, 5u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
