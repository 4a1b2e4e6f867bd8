// Module context and session lifecycle: capacities, index reuse, the self test of index 0,
// closing the last session, and wiping the module.
#include "core/module.h"

#include <gtest/gtest.h>

#include "core/bitmap.h"
#include "core/session_testing.h"
#include "quillon.h"
#include "selftest/self_test_runner.h"

namespace quillon::core {
namespace {

// Opens a session through the public call, with every argument but the capacities and the index
// left null or zero.
std::int32_t open(const std::uint32_t* caps, std::uint32_t count, std::uint32_t* index) {
  return QN_Initialize(caps, count, nullptr, nullptr, 0, 0, nullptr, 0, index);
}

class ModuleTest : public ::testing::Test {
 protected:
  // The module context is shared by the whole process, so sessions left by an earlier test would
  // shift the indexes. The result is ignored because QN_NO_RESOURCE is the normal answer when
  // nothing is open.
  void SetUp() override { static_cast<void>(QN_Zeroize()); }
  void TearDown() override {
    // An injected failure left in place would make the next test that opens index 0 fail.
    selftest::inject_self_test_failure_for_testing(0);
    static_cast<void>(QN_Zeroize());
  }
};

TEST(BitmapTest, LayoutIsMostSignificantBitFirst) {
  // The four results fit n / 32 + 1, so a multiple of 32 gets an extra word: 32 gives 2, and 100
  // gives 3 + 1 = 4.
  EXPECT_EQ(bitmap::word_count(0), 1u);
  EXPECT_EQ(bitmap::word_count(31), 1u);
  EXPECT_EQ(bitmap::word_count(32), 2u);
  EXPECT_EQ(bitmap::word_count(100), 4u);
  std::uint32_t words[2] = {0, 0};
  bitmap::set(words, 0);
  bitmap::set(words, 33);
  EXPECT_EQ(words[0], 0x80000000u);
  // Index 33 is the second bit from the top of word 1: 0x80000000 >> 1 = 0x40000000.
  EXPECT_EQ(words[1], 0x40000000u);
  std::uint32_t index = 99;
  ASSERT_TRUE(bitmap::take_lowest(words, 40, &index));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(words[0], 0xC0000000u);
  EXPECT_FALSE(bitmap::in_use(words, 33, 33));  // not below the capacity
  EXPECT_TRUE(bitmap::in_use(words, 34, 33));
  EXPECT_FALSE(bitmap::in_use(words, 34, static_cast<std::uint32_t>(-1)));
  // Only index 31, the lowest bit of the first word, is free. Capacity 31 allows indexes 0 to 30
  // and so counts as full, while capacity 32 reaches it.
  std::uint32_t full[2] = {0xFFFFFFFEu, 0};
  EXPECT_FALSE(bitmap::take_lowest(full, 31, &index));
  ASSERT_TRUE(bitmap::take_lowest(full, 32, &index));
  EXPECT_EQ(index, 31u);
}

TEST(CapacitiesTest, EntriesTakenWhenGivenCountedAndNonZero) {
  const std::uint32_t defaults[kCapacityEntries] = {100, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20};
  // The zeros at entries 1 and 9 must give way to the default of 10, and the twelfth value, 77,
  // lies past the last entry and is ignored.
  const std::uint32_t twelve[12] = {5, 0, 7, 1, 2, 3, 4, 5, 6, 0, 9, 77};
  struct Case {
    const std::uint32_t* given;
    std::uint32_t count;
    std::uint32_t expected[kCapacityEntries];
  };
  const Case cases[] = {
      {nullptr, 11, {100, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}},
      {twelve, 0, {100, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}},
      {twelve, 3, {5, 10, 7, 10, 10, 10, 10, 10, 10, 10, 20}},
      {twelve, 12, {5, 10, 7, 1, 2, 3, 4, 5, 6, 10, 9}},
  };
  for (const Case& c : cases) {
    const Capacities got = resolve_capacities(c.given, c.count);
    for (std::uint32_t i = 0; i < kCapacityEntries; ++i) {
      EXPECT_EQ(got.entry[i], c.expected[i]) << "entry " << i << " count " << c.count;
    }
  }
  const Capacities none = resolve_capacities(nullptr, 0);
  for (std::uint32_t i = 0; i < kCapacityEntries; ++i) EXPECT_EQ(none.entry[i], defaults[i]);
}

TEST_F(ModuleTest, ZeroizeBeforeAnySessionHasNoContext) {
  // SetUp has already closed everything, so there is no context to wipe, and the attempt must not
  // build one.
  EXPECT_EQ(QN_Zeroize(), QN_NO_RESOURCE);
  EXPECT_FALSE(module_exists());
  EXPECT_EQ(QN_Finalize(0), QN_NO_RESOURCE);
  EXPECT_FALSE(module_exists());
  QN_Module_Context* context = nullptr;
  EXPECT_EQ(QN_GetContext(&context, 0, 0), QN_NO_RESOURCE);
  // A reset succeeds even when there is no context to forget.
  EXPECT_EQ(QN_GetContext(&context, 1, 0), QN_OK);
}

TEST_F(ModuleTest, FirstSessionIsIndexZeroWithRoleZ) {
  // Starts at 7 so that the 0 below must have been written by the call.
  std::uint32_t index = 7;
  ASSERT_EQ(open(nullptr, 0, &index), QN_OK);
  EXPECT_EQ(index, 0u);
  ASSERT_NE(find_session(0), nullptr);
  EXPECT_EQ(find_session(0)->role, 'Z');
  EXPECT_EQ(find_session(0)->active, 1);
  EXPECT_EQ(find_session(0)->logged_in, 0u);
  QN_Module_Context* context = nullptr;
  ASSERT_EQ(QN_GetContext(&context, 0, 5), QN_OK);
  EXPECT_EQ(context->capacity, 100u);  // entry 0 counts only when the context is built
  EXPECT_EQ(find_session(0)->keys.capacity(), 20u);
  EXPECT_EQ(find_session(0)->hmac.capacity(), 10u);
}

TEST_F(ModuleTest, CapacityExhaustedAndLowestIndexReused) {
  const std::uint32_t caps[1] = {3};
  std::uint32_t index = 0;
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(open(caps, 1, &index), QN_OK);
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(open(caps, 1, &index), QN_NO_RESOURCE);
  // Indexes 0 and 2 stay open, so 1 is the only free index and the next open has to return it.
  ASSERT_EQ(QN_Finalize(1), QN_OK);
  EXPECT_EQ(QN_Finalize(1), QN_NOT_IN_USE);
  ASSERT_EQ(open(caps, 1, &index), QN_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(open_session_count(), 3u);
}

TEST_F(ModuleTest, ReopeningIndexZeroRunsTheSelfTestAgain) {
  std::uint32_t index = 0;
  ASSERT_EQ(open(nullptr, 0, &index), QN_OK);
  ASSERT_EQ(open(nullptr, 0, &index), QN_OK);
  // Session 1 keeps the module alive, so the next open reuses index 0 in the same context instead
  // of building a new one.
  ASSERT_EQ(QN_Finalize(0), QN_OK);
  selftest::inject_self_test_failure_for_testing(QN_SELF_TEST_FAILED);
  EXPECT_EQ(open(nullptr, 0, &index), QN_SELF_TEST_FAILED);
  // The failure wiped the whole module, session 1 included.
  EXPECT_FALSE(module_exists());
  EXPECT_EQ(QN_Zeroize(), QN_NO_RESOURCE);
}

TEST_F(ModuleTest, OtherIndexesSkipTheSelfTest) {
  std::uint32_t index = 0;
  ASSERT_EQ(open(nullptr, 0, &index), QN_OK);
  // With this failure injected, any self test would make the open fail; its success shows that
  // index 1 runs none.
  selftest::inject_self_test_failure_for_testing(-1);
  ASSERT_EQ(open(nullptr, 0, &index), QN_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(find_session(1)->role, 'Z');
}

TEST_F(ModuleTest, ClosingTheLastSessionReleasesTheModule) {
  const std::uint32_t one[1] = {1};
  std::uint32_t index = 0;
  ASSERT_EQ(open(one, 1, &index), QN_OK);
  // The refused open must not release the module, because session 0 is still open in it.
  EXPECT_EQ(open(one, 1, &index), QN_NO_RESOURCE);
  ASSERT_EQ(QN_Finalize(0), QN_OK);
  EXPECT_FALSE(module_exists());
  // Three sessions fit only if the context was rebuilt, since the old one was fixed at a capacity
  // of 1.
  const std::uint32_t three[1] = {3};
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(open(three, 1, &index), QN_OK);
    EXPECT_EQ(index, i);
  }
}

TEST_F(ModuleTest, ZeroizeClosesEverySession) {
  std::uint32_t index = 0;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(open(nullptr, 0, &index), QN_OK);
  EXPECT_EQ(QN_Zeroize(), QN_OK);
  EXPECT_FALSE(module_exists());
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(find_session(i), nullptr);
  // Without a context the answer is QN_NO_RESOURCE; QN_NOT_IN_USE needs a context whose index is
  // free.
  EXPECT_EQ(QN_Finalize(2), QN_NO_RESOURCE);
}

TEST_F(ModuleTest, FinalizeRefusesUnusedAndInactiveSessions) {
  std::uint32_t index = 0;
  ASSERT_EQ(open(nullptr, 0, &index), QN_OK);
  EXPECT_EQ(QN_Finalize(-1), QN_NOT_IN_USE);
  // 100 is the default capacity and so the first index out of range, while 5 below is in range but
  // was never opened.
  EXPECT_EQ(QN_Finalize(100), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Finalize(5), QN_NOT_IN_USE);
  ASSERT_TRUE(testing::set_active(0, false));
  EXPECT_EQ(QN_Finalize(0), QN_SESSION_NOT_ACTIVE);
  // Wiping goes by the in-use bit and ignores the active flag, so it also closes a session that
  // QN_Finalize refuses.
  EXPECT_EQ(QN_Zeroize(), QN_OK);
}

TEST_F(ModuleTest, HandlesAtCapacityOrNegativeAreNotInUse) {
  // The zeros leave the first three entries at their defaults.
  const std::uint32_t caps[4] = {0, 0, 0, 3};  // three SHA-1 contexts
  std::uint32_t index = 0;
  ASSERT_EQ(open(caps, 4, &index), QN_OK);
  ASSERT_TRUE(testing::set_role(0, 'U'));
  std::uint32_t h = 0;
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(QN_Hash_SHA1_Init(0, &h), QN_OK);
    EXPECT_EQ(h, i);
  }
  EXPECT_EQ(QN_Hash_SHA1_Init(0, &h), QN_NO_RESOURCE);
  const std::uint8_t byte = 0;
  // 3 is the first handle past the capacity, and -1 and INT32_MIN are the two ends of the negative
  // range.
  for (std::int32_t bad : {3, -1, INT32_MIN, 32}) {
    EXPECT_EQ(QN_Hash_SHA1_Update(0, bad, &byte, 1), QN_NOT_IN_USE) << bad;
  }
  EXPECT_EQ(QN_Hash_SHA1_Update(-1, 0, &byte, 1), QN_NOT_IN_USE);
  // Handles are per table: SHA-256 handle 0 is free although SHA-1 handle 0 is taken.
  EXPECT_EQ(QN_Hash_SHA256_Update(0, 0, &byte, 1), QN_NOT_IN_USE);
}

TEST_F(ModuleTest, InitializeWithoutIndexPlaceOpensNothing) {
  // The missing index place has to be noticed before a context is built, as the next check shows.
  EXPECT_EQ(open(nullptr, 0, nullptr), QN_NULL_POINTER);
  EXPECT_FALSE(module_exists());
}

}  // namespace
}  // namespace quillon::core
