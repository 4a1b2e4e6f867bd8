/*
 * Exercises the known-answer self test through the exported calls, using the corruption seam to
 * force failures. The seam and the module are process-wide state, so the fixture resets both
 * around each test. Zeroizing first makes the next QN_Initialize open session 0 again, which is
 * what triggers the self test.
 */
#include "core/self_test_runner.h"

#include <gtest/gtest.h>

#include "core/module.h"
#include "quillon.h"

namespace qn::core {
namespace {

class SelfTestTest : public ::testing::Test {
 protected:
  void SetUp() override { static_cast<void>(QN_Zeroize()); }
  void TearDown() override {
    // The seam outlives a zeroize, so a knob left set would fail the first session of the next
    // test.
    corrupt_known_answer_for_testing(KnownAnswer::kNone);
    static_cast<void>(QN_Zeroize());
  }
};

TEST_F(SelfTestTest, TheFirstSessionPassesAndLeavesWithRoleZAndNoKeys) {
  std::uint32_t index = 99;
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
  EXPECT_EQ(index, 0u);
  const QN_Session* session = find_session(0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->role, 'Z');
  EXPECT_EQ(session->active, 1);
  for (std::uint32_t slot = 0; slot < session->keys.capacity(); ++slot) {
    EXPECT_FALSE(session->keys.in_use(static_cast<std::int32_t>(slot)));
  }
  // 10 is the default capacity of each context table, so this covers every AES and HMAC handle.
  for (std::int32_t h = 0; h < 10; ++h) {
    EXPECT_FALSE(session->aes.in_use(h));
    EXPECT_FALSE(session->hmac.in_use(h));
  }
}

TEST_F(SelfTestTest, AFaultInAnyKnownAnswerFailsTheFirstSessionAndWipesTheModule) {
  for (const KnownAnswer which :
       {KnownAnswer::kAes, KnownAnswer::kTdes, KnownAnswer::kHash, KnownAnswer::kHmac}) {
    corrupt_known_answer_for_testing(which);
    std::uint32_t index = 0;
    const std::int32_t status =
        QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index);
    // QN_Initialize passes on the raw comparison result, 1 or -1, where QN_Self_Test reports
    // QN_SELF_TEST_FAILED.
    EXPECT_TRUE(status == 1 || status == -1) << static_cast<int>(which) << ": " << status;
    EXPECT_FALSE(module_exists());
    EXPECT_EQ(QN_Finalize(0), QN_NO_RESOURCE);
  }
  // A failed self test is not sticky: with the seam cleared, the same process can initialize
  // again.
  corrupt_known_answer_for_testing(KnownAnswer::kNone);
  std::uint32_t index = 0;
  EXPECT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
}

TEST_F(SelfTestTest, SelfTestExportOnALiveSession) {
  const std::uint32_t two_sessions[1] = {2};
  std::uint32_t index = 0;
  ASSERT_EQ(QN_Initialize(two_sessions, 1, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
  EXPECT_EQ(QN_Self_Test(1), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Self_Test(0), QN_OK);
  EXPECT_EQ(open_session_count(), 1u);
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
  EXPECT_EQ(QN_Self_Test(1), QN_NO_RESOURCE);  // every index taken: no test runs
  EXPECT_EQ(open_session_count(), 2u);
  // Frees an index, since the self test needs one for itself; otherwise the next call would stop
  // at QN_NO_RESOURCE.
  ASSERT_EQ(QN_Finalize(1), QN_OK);

  corrupt_known_answer_for_testing(KnownAnswer::kHmac);
  EXPECT_EQ(QN_Self_Test(0), QN_SELF_TEST_FAILED);
  EXPECT_FALSE(module_exists());
  EXPECT_EQ(QN_Self_Test(0), QN_NOT_IN_USE);
}

}  // namespace
}  // namespace qn::core
