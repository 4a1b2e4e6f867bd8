// The final block's length field: the bit count of the whole message in 64 bits (and the
// high half of 128 bits for the SHA-512 family), also past 2^32 bytes, where a 32-bit byte
// counter would wrap.
#include "hash/md_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon::hash {
namespace {

template <class Buffer>
std::vector<std::uint8_t> final_block(Buffer& b, std::uint64_t total) {
  b.reset();
  b.total = total;
  std::vector<std::uint8_t> last;
  b.pad([&](const std::uint8_t* block, std::size_t count) {
    last.assign(block + (count - 1) * sizeof(b.block), block + count * sizeof(b.block));
  });
  return last;
}

TEST(MdBufferTest, LengthFieldCountsAllBitsPastFourGibibytes) {
  const std::uint64_t total = 0x100000003ull;  // 2^32 + 3 bytes
  MdBuffer<64, 8, true> sha;
  const auto be = final_block(sha, total);
  const std::uint8_t expected_be[8] = {0, 0, 0, 0x08, 0, 0, 0, 0x18};
  EXPECT_TRUE(std::equal(expected_be, expected_be + 8, be.end() - 8));

  MdBuffer<64, 8, false> md5;
  const auto le = final_block(md5, total);
  const std::uint8_t expected_le[8] = {0x18, 0, 0, 0, 0x08, 0, 0, 0};
  EXPECT_TRUE(std::equal(expected_le, expected_le + 8, le.end() - 8));

  MdBuffer<128, 16, true> sha512;
  const auto wide = final_block(sha512, 0xE000000000000001ull);  // bits overflow 64
  const std::uint8_t expected_wide[16] = {0, 0, 0, 0, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x08};
  EXPECT_TRUE(std::equal(expected_wide, expected_wide + 16, wide.end() - 16));
}

}  // namespace
}  // namespace quillon::hash
