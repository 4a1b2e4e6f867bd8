/*
 * Tests the binary search, the id sets and the comparators, with fixed tables and against
 * std::lower_bound. A search gives both a returned index and an insertion point, exactly one of
 * which is -1, so the first two tests check the pair. The id sets and the lookup by name run
 * through the same search core with other comparators.
 */
#include "engine/base/sorted_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

TEST(SortedArrayTest, FindsTheFirstOfEqualsOrTheInsertionPoint) {
  const int64_t values[] = {1, 3, 3, 3, 7};
  // Each row holds the key, the expected index and the expected insertion point. Key 3 sits at 1,
  // 2 and 3 and must give 1; key 5 belongs between 3 and 7, at 4; keys 0 and 9 lie beyond the two
  // ends.
  const std::tuple<int64_t, int, int> cases[] = {
      {3, 1, -1}, {5, -1, 4}, {0, -1, 0}, {9, -1, 5}, {1, 0, -1}, {7, 4, -1}, {2, -1, 1},
  };
  for (const auto& [key, index, insertion] : cases) {
    // Starts at a value that no row expects, so a search that leaves it unwritten fails the test.
    int point = 99;
    EXPECT_EQ(sorted_array_search(5, &key, sizeof(int64_t), values, &CompareInt64, &point), index)
        << key;
    EXPECT_EQ(point, insertion) << key;
  }
  int point = 99;
  EXPECT_EQ(sorted_array_search(0, &values[0], sizeof(int64_t), values, &CompareInt64, &point), -1);
  EXPECT_EQ(point, 0);
}

TEST(SortedArrayTest, AgreesWithLowerBoundOnRandomArrays) {
  // The fixed seed gives the same arrays on every run, so a failure can be repeated.
  std::mt19937 random(42);
  for (int round = 0; round < 500; ++round) {
    std::vector<int32_t> values(random() % 40);
    // Values run from -10 to 9 in at most 39 slots, which makes duplicates common; the keys from
    // -12 to 12 reach past both ends.
    for (auto& v : values) v = static_cast<int32_t>(random() % 20) - 10;
    std::sort(values.begin(), values.end());
    for (int32_t key = -12; key <= 12; ++key) {
      int point = 0;
      const int index = sorted_array_search(static_cast<int>(values.size()), &key, sizeof(int32_t),
                                            values.data(), &CompareInt, &point);
      const auto lower = std::lower_bound(values.begin(), values.end(), key);
      const int expected = static_cast<int>(lower - values.begin());
      const bool present = lower != values.end() && *lower == key;
      ASSERT_EQ(index, present ? expected : -1);
      ASSERT_EQ(point, present ? -1 : expected);
    }
  }
}

TEST(SortedArrayTest, SortedIdSetsStayAscendingAndUnique) {
  std::vector<int64_t> ids;
  // 5 and 9 come twice and must be stored once.
  for (int64_t id : std::vector<int64_t>{5, -2, 9, 5, INT64_MIN, 0, 9}) InsertSortedId(&ids, id);
  EXPECT_EQ(ids, (std::vector<int64_t>{INT64_MIN, -2, 0, 5, 9}));
  int index = 0;
  EXPECT_TRUE(FindSortedId(ids, 5, &index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(FindSortedId(ids, 6, &index));
  EXPECT_EQ(index, 4);
  // 6 is absent, so this call must leave the set as it is.
  RemoveSortedId(&ids, 6);
  RemoveSortedId(&ids, -2);
  EXPECT_EQ(ids, (std::vector<int64_t>{INT64_MIN, 0, 5, 9}));
}

struct Member {
  std::string name;
  int rights;
};

TEST(SortedArrayTest, FindsRecordsByByteWiseName) {
  // The last name starts with byte 0xC3, above every ASCII letter, so the list below is already in
  // byte order.
  Member alice{"alice", 1}, bob{"bob", 2}, bob2{"bob", 3}, zed{"\xC3\xA9lise", 4};
  const std::vector<Member*> members = {&alice, &bob, &bob2, &zed};
  const auto name_of = [](const Member& m) -> const std::string& { return m.name; };
  int point = 0;
  EXPECT_EQ(find_sorted_by_name(members, "bob", name_of, &point), 1);
  EXPECT_EQ(find_sorted_by_name(members, "carol", name_of, &point), -1);
  EXPECT_EQ(point, 3);  // every UTF-8 lead byte sorts after ASCII
  // 'A' is 65 and 'a' is 97, so "Alice" is not a match and belongs before "alice", at index 0.
  EXPECT_EQ(find_sorted_by_name(members, "Alice", name_of, &point), -1);
  EXPECT_EQ(point, 0);
}

TEST(SortedArrayTest, Comparators) {
  const std::string a = "abc", b = "abd", upper = "ABC", e = "\xC3\xA9", empty;
  EXPECT_EQ(CompareStrings(&a, &b), -1);
  EXPECT_EQ(CompareStrings(&b, &a), 1);
  EXPECT_EQ(CompareStrings(&a, &a), 0);
  EXPECT_EQ(CompareStrings(&upper, &a), -1);
  EXPECT_EQ(CompareStrings(&e, &a), 1);
  EXPECT_EQ(CompareStrings(&empty, &a), -1);
  EXPECT_EQ(CompareStringsNoCase(&upper, &a), 0);
  EXPECT_EQ(CompareStringsNoCase(&upper, &b), -1);
  EXPECT_EQ(CompareStringsNoCase(&e, &upper), 1);
  // The difference of these two does not fit in 64 bits, so a comparator that subtracted could not
  // pass.
  const int64_t small = INT64_MIN, big = INT64_MAX;
  EXPECT_EQ(CompareInt64(&small, &big), -1);
  EXPECT_EQ(CompareInt64(&big, &small), 1);
  const int32_t x = -1, y = 1;
  EXPECT_EQ(CompareInt(&x, &y), -1);
  EXPECT_EQ(CompareInt(&y, &y), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
