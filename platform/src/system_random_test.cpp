#include "platform/system_random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace platform {
namespace {

// Coarse sanity only: a frozen or constant source fails these with overwhelming probability.
TEST(SystemRandomTest, FillsEveryByteAndDrawsDiffer) {
  std::vector<uint8_t> a(1000, 0), b(1000, 0);
  ASSERT_TRUE(GetSystemRandom(a.data(), a.size()));
  ASSERT_TRUE(SystemRandom().Fill(b.data(), b.size()));
  EXPECT_NE(a, b);
  // Each byte value is expected 1000/256 ~ 3.9 times; a 1000-byte buffer with fewer than 200
  // distinct values does not come from a working generator.
  std::array<int, 256> seen{};
  for (uint8_t byte : a) seen[byte] = 1;
  int distinct = 0;
  for (int s : seen) distinct += s;
  EXPECT_GT(distinct, 200);
  EXPECT_TRUE(GetSystemRandom(nullptr, 0));
}

}  // namespace
}  // namespace platform
