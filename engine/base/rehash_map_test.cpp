/*
 * Tests the prime search and the hash map against simpler references: plain trial division and
 * std::map. The map's growth is followed insertion by insertion, and a long random mix of
 * operations then compares its results and contents with the reference.
 */
#include "engine/base/rehash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "engine/base/next_prime.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// Bounds the divisors by the number under test, whereas NextPrime takes its bound from the
// starting value, so agreement between the two checks that shortcut.
bool IsPrime(uint64_t n) {
  if (n < 2) return false;
  for (uint64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

TEST(NextPrimeTest, SmallValuesAndAgreementWithTrialDivision) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},   {1, 2},   {2, 3},     {3, 5},
                                                 {17, 19}, {24, 29}, {138, 139}, {139, 149}};
  for (const auto& [n, prime] : cases) EXPECT_EQ(NextPrime(n), prime) << n;
  for (uint32_t n = 2; n < 20000; ++n) {
    uint32_t expected = n + 1;
    while (!IsPrime(expected)) ++expected;
    ASSERT_EQ(NextPrime(n), expected) << n;
  }
}

TEST(RehashMapTest, GrowsPastFourPerBucketToTheNextPrimeAboveTwiceTheCount) {
  CRehashMap<int64_t, int64_t> map;
  EXPECT_EQ(map.GetHashTableSize(), 17u);
  // 68 is 4 x 17, the most that 17 buckets may hold; the 69th entry triggers growth to
  // NextPrime(138) = 139.
  for (int64_t key = 1; key <= 68; ++key) map.SetAt(key * 1000, key);
  EXPECT_EQ(map.GetHashTableSize(), 17u);
  map.SetAt(69000, 69);
  EXPECT_EQ(map.GetHashTableSize(), 139u);
  map.SetAt(69000, -69);  // replacing adds nothing
  EXPECT_EQ(map.GetCount(), 69);

  uint32_t buckets = map.GetHashTableSize();
  for (int64_t key = 70; key <= 5000; ++key) {
    map.SetAt(key * 1000, key);
    const uint32_t now = map.GetHashTableSize();
    if (now != buckets) {
      // The growth fired exactly when count passed 4 x the old size.
      EXPECT_EQ(map.GetCount(), 4 * static_cast<int>(buckets) + 1);
      // From 139 buckets, growth comes at 557 entries: the search starts at 1115 and stops at
      // 1117.
      uint64_t expected = 2 * static_cast<uint64_t>(map.GetCount()) + 1;
      while (!IsPrime(expected)) ++expected;
      EXPECT_EQ(now, expected);
      buckets = now;
    }
    ASSERT_LE(map.GetCount(), 4 * static_cast<int>(map.GetHashTableSize()));
  }
  for (int64_t key = 1; key <= 5000; ++key) {
    int64_t value = 0;
    ASSERT_TRUE(map.Lookup(key * 1000, value));
    EXPECT_EQ(value, key == 69 ? -69 : key);
  }
  // Stored keys are multiples of 1000, so key 1 is missing and Lookup must leave its output
  // unchanged.
  int64_t untouched = 5;
  EXPECT_FALSE(map.Lookup(1, untouched));
  EXPECT_EQ(untouched, 5);
}

TEST(RehashMapTest, BehavesLikeAStandardMapUnderRandomOperations) {
  // The fixed seed repeats the same sequence on every run.
  std::mt19937 random(7);
  CRehashMap<std::string, int> map;
  std::map<std::string, int> oracle;
  for (int step = 0; step < 3000; ++step) {
    // With only 500 possible keys in 3000 steps, replacements and removals of present keys occur
    // often.
    const std::string key = "user" + std::to_string(random() % 500);
    if (random() % 4 == 0) {
      EXPECT_EQ(map.RemoveKey(key), oracle.erase(key) == 1);
    } else {
      const int value = static_cast<int>(random());
      map.SetAt(key, value);
      oracle[key] = value;
    }
    ASSERT_EQ(map.GetCount(), static_cast<int>(oracle.size()));
  }
  std::map<std::string, int> seen;
  map.ForEach([&seen](const std::string& key, int value) { seen[key] = value; });
  EXPECT_EQ(seen, oracle);

  const uint32_t grown = map.GetHashTableSize();
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetHashTableSize(), grown);
  // RemoveAll has freed the bucket table, so Find must return before indexing it.
  EXPECT_EQ(map.Find("user1"), nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
