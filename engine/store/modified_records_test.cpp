#include "engine/store/modified_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// Against std::map over transactions of growing size (the table grows past its first size and
// past the size it keeps when emptied), with numbers written again and numbers that collide
// in the low bits: every number answers its newest value, every other none, and emptying
// forgets them all, also once the next transaction writes again.
TEST(ModifiedRecordsTest, AnswersAsAMapAcrossGrowthReplacementAndEmptying) {
  modified_records set;
  std::mt19937 random(7);
  for (const uint32_t writes : {0u, 1u, 100u, 300u, 5000u, 40u}) {
    SCOPED_TRACE(writes);
    std::map<uint32_t, uint64_t> oracle;
    for (uint32_t i = 0; i < writes; ++i) {
      // Half the numbers from a small range (rewrites), the rest spread, some 1 << 20 apart.
      const uint32_t number = random() % 2 == 0   ? 2 + random() % (writes / 4 + 1)
                              : random() % 3 == 0 ? (random() % 64) << 20
                                                  : random() % 0xFFFFFFFEu;
      const uint64_t value = random();
      set.set(number, value);
      oracle[number] = value;
    }
    EXPECT_EQ(set.empty(), oracle.empty());
    for (const auto& [number, value] : oracle) {
      const uint64_t* found = set.find(number);
      ASSERT_NE(found, nullptr) << number;
      EXPECT_EQ(*found, value) << number;
    }
    for (int probe = 0; probe < 1000; ++probe) {
      const uint32_t number = random() % 0xFFFFFFFEu;
      if (oracle.count(number) == 0) EXPECT_EQ(set.find(number), nullptr) << number;
    }
    set.clear();
    EXPECT_TRUE(set.empty());
    // The next transaction's first number must not bring back any of these.
    set.set(1, 1);
    EXPECT_FALSE(set.empty());
    ASSERT_NE(set.find(1), nullptr);
    for (const auto& [number, value] : oracle) {
      if (number != 1) EXPECT_EQ(set.find(number), nullptr) << number;
    }
    set.clear();
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
