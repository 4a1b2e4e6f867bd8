/*
 * Drives the self test through QN_Initialize and QN_Self_Test and checks what is left afterwards:
 * a clean first session when it passes, no module at all when it fails. Failures are produced by
 * damaging one known answer or the pair-wise signature. These switches are separate from the
 * module and outlive a wipe, so each test must end with them off.
 */
#include "selftest/self_test_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/module.h"
#include "keys/key_pair.h"
#include "quillon.h"

namespace quillon::selftest {
namespace {

using core::find_session;
using core::module_exists;
using core::open_session_count;

class SelfTestTest : public ::testing::Test {
 protected:
  // Starts without a module, so that the next QN_Initialize hands out index 0, the index whose
  // opening runs the self test.
  void SetUp() override { static_cast<void>(QN_Zeroize()); }
  void TearDown() override {
    // The switches are cleared here as well as in the tests, because a failed ASSERT leaves a test
    // early and would pass the fault on to the next one.
    corrupt_known_answer_for_testing(KnownAnswer::kNone);
    keys::corrupt_pairwise_signature_for_testing(false);
    static_cast<void>(QN_Zeroize());
  }
};

TEST_F(SelfTestTest, TheFirstSessionPassesAndLeavesWithRoleZAndNoKeys) {
  // Starts at a value that cannot be right, so that the 0 checked below must have been written by
  // the call.
  std::uint32_t index = 99;
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
  EXPECT_EQ(index, 0u);
  const QN_Session* session = find_session(0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->role, 'Z');
  EXPECT_EQ(session->active, 1);
  EXPECT_EQ(session->logged_in, 0u);
  EXPECT_EQ(session->failed_logins, 0u);
  std::uint8_t role = 0;
  EXPECT_EQ(QN_Get_Role(0, &role), QN_NOT_LOGGED_IN);
  // The self test creates keys in this same session, so a slot still in use would mean that a step
  // did not clean up.
  for (std::uint32_t slot = 0; slot < session->keys.capacity(); ++slot) {
    EXPECT_FALSE(session->keys.in_use(static_cast<std::int32_t>(slot)));
  }
  for (std::int32_t h = 0; h < 10; ++h) {
    EXPECT_FALSE(session->aes.in_use(h));
    EXPECT_FALSE(session->hmac.in_use(h));
  }
}

TEST_F(SelfTestTest, AFaultInAnyKnownAnswerFailsTheFirstSessionAndWipesTheModule) {
  // Comparisons fail with 1 or -1; the login with a damaged blob fails its unwrap, the
  // validation of a damaged public key and the verification of damaged signatures fail with
  // their statuses.
  const std::pair<KnownAnswer, std::vector<std::int32_t>> faults[] = {
      {KnownAnswer::kLogin, {QN_UNWRAP_INTEGRITY_MISMATCH}},
      {KnownAnswer::kKeyPair, {QN_POINT_NOT_ON_CURVE}},
      {KnownAnswer::kAes, {1, -1}},
      {KnownAnswer::kTdes, {1, -1}},
      {KnownAnswer::kGenerator, {1, -1}},
      {KnownAnswer::kHash, {1, -1}},
      {KnownAnswer::kHmac, {1, -1}},
      {KnownAnswer::kEccSignature, {QN_CHECK_FAILED}},
      {KnownAnswer::kRsaSignature, {QN_RSA_SIGNATURE_MISMATCH, QN_CHECK_FAILED}},
  };
  for (const auto& [which, statuses] : faults) {
    // Replaces the fault of the round before, so one answer is damaged at a time.
    corrupt_known_answer_for_testing(which);
    std::uint32_t index = 0;
    const std::int32_t status =
        QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end())
        << static_cast<int>(which) << ": " << status;
    // The wipe also prepares the next round: with no module left, the next opening gets index 0
    // again and repeats the self test.
    EXPECT_FALSE(module_exists());
    EXPECT_EQ(QN_Finalize(0), QN_NO_RESOURCE);
  }
  corrupt_known_answer_for_testing(KnownAnswer::kNone);
  std::uint32_t index = 0;
  // With the fault gone the same call passes, so a failed self test does not block later openings.
  EXPECT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
}

// The pair-wise consistency test of the self test's key pairs wipes the module by itself.
TEST_F(SelfTestTest, AFailedConsistencyTestOfTheSelfTestsPairsFailsTheFirstSession) {
  keys::corrupt_pairwise_signature_for_testing(true);
  std::uint32_t index = 0;
  // The module is already gone when the self test returns, and the caller must still receive the
  // status of the pair-wise test.
  EXPECT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index),
            QN_PAIRWISE_TEST_FAILED);
  keys::corrupt_pairwise_signature_for_testing(false);
  EXPECT_FALSE(module_exists());
  EXPECT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
}

TEST_F(SelfTestTest, SelfTestExportOnALiveSession) {
  // Room for two sessions: the caller's and the one that QN_Self_Test opens for itself.
  const std::uint32_t two_sessions[1] = {2};
  std::uint32_t index = 0;
  ASSERT_EQ(QN_Initialize(two_sessions, 1, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
  EXPECT_EQ(QN_Self_Test(1), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Self_Test(0), QN_OK);
  // The extra session has been closed again.
  EXPECT_EQ(open_session_count(), 1u);
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
  EXPECT_EQ(QN_Self_Test(1), QN_NO_RESOURCE);  // every index taken: no test runs
  EXPECT_EQ(open_session_count(), 2u);
  // Gives index 1 back. Without it the next self test would stop at QN_NO_RESOURCE and never reach
  // the damaged answer.
  ASSERT_EQ(QN_Finalize(1), QN_OK);

  corrupt_known_answer_for_testing(KnownAnswer::kHmac);
  // QN_Self_Test turns the 1 or -1 of the comparison into one fixed status, whereas QN_Initialize
  // passes it through.
  EXPECT_EQ(QN_Self_Test(0), QN_SELF_TEST_FAILED);
  EXPECT_FALSE(module_exists());
  // The wipe took the calling session with it, so the second call is refused before any test runs.
  EXPECT_EQ(QN_Self_Test(0), QN_NOT_IN_USE);
}

}  // namespace
}  // namespace quillon::selftest
