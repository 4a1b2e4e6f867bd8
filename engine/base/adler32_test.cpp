#include "engine/base/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace vaulder {

namespace {

uint32_t Zlib(uint32_t adler, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(adler32_z(adler, data, length));
}

// zlib's adler32 is the oracle: every length around the 32-byte steps and the reduction rounds,
// at every alignment, from the initial value and from running values near the modulus.
TEST(Adler32Test, EqualsZlibForLengthsAlignmentsAndRunningValues) {
  std::mt19937_64 random(7);
  std::vector<uint8_t> bytes(20000 + 64);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  const uint32_t starts[] = {1, 0, 65520u << 16 | 65520u, 12345u << 16 | 54321u};
  const size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 5535, 5536, 5537, 5552, 11072, 11100, 20000};
  for (const uint32_t start : starts) {
    for (const size_t length : lengths) {
      for (size_t offset = 0; offset < 33; ++offset) {
        ASSERT_EQ(Adler32(start, bytes.data() + offset, length),
                  Zlib(start, bytes.data() + offset, length))
            << "start " << start << " length " << length << " offset " << offset;
      }
    }
  }
}

// All bytes 255 give the largest sums between reductions; 20 MiB covers thousands of rounds.
TEST(Adler32Test, LargestBytesOverManyRounds) {
  std::vector<uint8_t> bytes(20u << 20, 0xFF);
  EXPECT_EQ(Adler32(1, bytes.data(), bytes.size()), Zlib(1, bytes.data(), bytes.size()));
  EXPECT_EQ(Adler32(65520u << 16 | 65520u, bytes.data() + 3, bytes.size() - 3),
            Zlib(65520u << 16 | 65520u, bytes.data() + 3, bytes.size() - 3));
}

// A value continued piece by piece equals the value over the whole, whatever the cuts.
TEST(Adler32Test, PiecesContinueTheRunningValue) {
  std::mt19937_64 random(11);
  std::vector<uint8_t> bytes(3u << 20);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  const uint32_t whole = Zlib(1, bytes.data(), bytes.size());
  uint32_t running = 1;
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t piece = std::min<size_t>(random() % 70000, bytes.size() - done);
    running = Adler32(running, bytes.data() + done, piece);
    done += piece;
  }
  EXPECT_EQ(running, whole);
}

}  // namespace

}  // namespace vaulder
