/*
 * Checks which operations of the owning pointer array delete their elements and which only let go
 * of them. Each Tracked element appends its id to one shared list when destroyed, so a test can
 * read both the set and the order of deletions there. The fixture empties that list before each
 * test, because it lives as long as the process.
 */
#include "engine/base/smart_array.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

std::vector<int>& Deleted() {
  static std::vector<int> deleted;
  return deleted;
}

struct Tracked {
  explicit Tracked(int id) : id(id) {}
  ~Tracked() { Deleted().push_back(id); }
  int id;
};

// Fills an array with elements 0..n-1.
void Fill(CSmartArray<Tracked*>* array, int n) {
  for (int i = 0; i < n; ++i) array->Add(new Tracked(i));
}

class SmartArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { Deleted().clear(); }
};

TEST_F(SmartArrayTest, RemovalDeletesAndDetachingHandsOver) {
  CSmartArray<Tracked*> array;
  Fill(&array, 6);
  // Takes out ids 1 and 2 and leaves 0, 3, 4, 5, so index 1 now holds id 3.
  array.RemoveAt(1, 2);
  EXPECT_EQ(Deleted(), (std::vector<int>{1, 2}));
  ASSERT_EQ(array.GetSize(), 4);
  EXPECT_EQ(array[1]->id, 3);

  // Read before the detach, which drops the slot without deleting; the test then owns the element,
  // and its own delete makes the third entry in the list.
  Tracked* kept = array.GetAt(1);
  array.DetachAt(1);
  EXPECT_EQ(Deleted().size(), 2u);
  EXPECT_EQ(array.GetSize(), 3);
  EXPECT_EQ(array[1]->id, 4);
  delete kept;

  std::vector<Tracked*> taken(array.begin(), array.end());
  array.DetachAll();
  EXPECT_TRUE(array.IsEmpty());
  EXPECT_EQ(Deleted().size(), 3u);
  for (Tracked* t : taken) delete t;
}

TEST_F(SmartArrayTest, SetSizeDeletesExactlyTheTailAndGrowsWithNulls) {
  CSmartArray<Tracked*> array;
  Fill(&array, 5);
  array.SetSize(2);
  EXPECT_EQ(Deleted(), (std::vector<int>{2, 3, 4}));
  array.SetSize(4, 8);
  ASSERT_EQ(array.GetSize(), 4);
  EXPECT_EQ(array[2], nullptr);
  EXPECT_EQ(array[3], nullptr);
  // The slots go from 0, 1, null, null to 0, null, 1, null, null. The size is then 5, so inserting
  // at 5 appends id 9.
  array.InsertAt(1, nullptr);
  array.InsertAt(5, new Tracked(9));
  Deleted().clear();
  array.RemoveAll();
  EXPECT_EQ(Deleted(), (std::vector<int>{0, 1, 9}));
  EXPECT_EQ(array.GetSize(), 0);
}

TEST_F(SmartArrayTest, DestructionDeletesInIndexOrderAndMoveTransfers) {
  {
    CSmartArray<Tracked*> first;
    Fill(&first, 3);
    first.Add(nullptr);
    CSmartArray<Tracked*> second(std::move(first));
    EXPECT_EQ(first.GetSize(), 0);
    EXPECT_EQ(second.GetSize(), 4);
    CSmartArray<Tracked*> third;
    third.Add(new Tracked(7));
    // Move assignment first deletes what the target held, id 7, then takes over the four slots
    // without deleting any.
    third = std::move(second);
    EXPECT_EQ(Deleted(), (std::vector<int>{7}));
  }
  EXPECT_EQ(Deleted(), (std::vector<int>{7, 0, 1, 2}));
}

TEST_F(SmartArrayTest, OutOfRangeIndexesThrow) {
  CSmartArray<Tracked*> array;
  Fill(&array, 3);
  EXPECT_THROW(array.GetAt(3), std::invalid_argument);
  EXPECT_THROW(array.GetAt(-1), std::invalid_argument);
  EXPECT_THROW(array.RemoveAt(2, 2), std::invalid_argument);
  EXPECT_THROW(array.RemoveAt(0, -1), std::invalid_argument);
  // Index 4 lies past the end of three elements, so even a count of zero is refused, while index 3
  // with a count of zero is accepted below.
  EXPECT_THROW(array.DetachAt(4, 0), std::invalid_argument);
  EXPECT_THROW(array.InsertAt(4, nullptr), std::invalid_argument);
  EXPECT_THROW(array.SetSize(-1), std::invalid_argument);
  EXPECT_TRUE(Deleted().empty());
  array.RemoveAt(3, 0);
  EXPECT_EQ(array.GetSize(), 3);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
