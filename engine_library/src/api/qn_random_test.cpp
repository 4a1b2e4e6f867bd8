/*
 * Drives QN_Seed_Random and QN_Generate_Random to pin the order of their checks, how much of a
 * seed counts, and the wipe after a failed continuous test. The fixture opens a user session and
 * sets up method 125, whose context holds the generator. The tests then change the session's role,
 * login and active state, or the generator itself, behind the exports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/module.h"
#include "core/session_testing.h"
#include "math/bigint.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "random/fips186_generator.h"

namespace {

class RandomExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(quillon::core::testing::open_user_session(&session_), QN_OK);
    index_ = static_cast<int32_t>(session_);
    ASSERT_EQ(quillon::pk::set_up_method(*quillon::core::find_session(index_), 125), QN_OK);
  }
  // Also runs after the test that has already wiped the module, so the status is dropped.
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  uint32_t session_ = 0;
  int32_t index_ = 0;
};

TEST_F(RandomExportTest, GenerateChecksInOrder) {
  uint8_t out[4];
  uint32_t length = sizeof out;
  EXPECT_EQ(QN_Generate_Random(index_ + 7, 7, out, &length), QN_BAD_ARGUMENT);  // bits first
  EXPECT_EQ(QN_Generate_Random(index_ + 7, 8, out, &length), QN_NOT_IN_USE);
  // From here the faults pile up: role, then login, then active flag. Each new one is reported
  // while the earlier ones remain, which shows that active is checked before login and login
  // before role.
  ASSERT_TRUE(quillon::core::testing::set_role(index_, 'D'));
  EXPECT_EQ(QN_Generate_Random(index_, 8, out, &length), QN_WRONG_ROLE);
  ASSERT_TRUE(quillon::core::testing::set_logged_in(index_, false));
  EXPECT_EQ(QN_Generate_Random(index_, 8, out, &length), QN_NOT_LOGGED_IN);
  ASSERT_TRUE(quillon::core::testing::set_active(index_, false));
  EXPECT_EQ(QN_Generate_Random(index_, 8, out, &length), QN_SESSION_NOT_ACTIVE);
  ASSERT_TRUE(quillon::core::testing::set_active(index_, true));
  ASSERT_TRUE(quillon::core::testing::set_logged_in(index_, true));
  ASSERT_TRUE(quillon::core::testing::set_role(index_, 'U'));
  EXPECT_EQ(QN_Generate_Random(index_, 8, out, nullptr), QN_NULL_POINTER);
  length = 1;
  // 12 bits need 12 / 8 = 1 byte plus 1 for the remainder, so room for 1 is refused and length
  // becomes 2. The next call needs that 2 to pass the room check and reach the null output.
  EXPECT_EQ(QN_Generate_Random(index_, 12, out, &length), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(QN_Generate_Random(index_, 12, nullptr, &length), QN_NULL_POINTER);
  EXPECT_EQ(QN_Generate_Random(index_, 12, out, &length), QN_OK);
  EXPECT_GE(length, 1u);
  EXPECT_LE(length, 2u);
}

TEST_F(RandomExportTest, SeedChecksInOrderAndUsesSixteenOfSeventeenBytes) {
  uint8_t seed[17] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(QN_Seed_Random(index_ + 7, seed, 7), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Seed_Random(index_, seed, 7), QN_BAD_ARGUMENT);
  ASSERT_TRUE(quillon::core::testing::set_logged_in(index_, false));
  EXPECT_EQ(QN_Seed_Random(index_, seed, 8), QN_NOT_LOGGED_IN);
  ASSERT_TRUE(quillon::core::testing::set_logged_in(index_, true));
  EXPECT_EQ(QN_Seed_Random(index_, nullptr, 8), QN_NULL_POINTER);
  ASSERT_TRUE(quillon::core::testing::set_role(index_, 'S'));  // no role needed
  ASSERT_EQ(QN_Seed_Random(index_, seed, sizeof seed), QN_OK);
  ASSERT_TRUE(quillon::core::testing::set_role(index_, 'U'));

  // A second session seeded with the same 16 bytes and a different 17th gives the same bytes.
  uint32_t other = 0;
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &other), QN_OK);
  const auto second = static_cast<int32_t>(other);
  ASSERT_EQ(quillon::pk::set_up_method(*quillon::core::find_session(second), 125), QN_OK);
  ASSERT_TRUE(quillon::core::testing::set_role(second, 'U'));
  ASSERT_TRUE(quillon::core::testing::set_logged_in(second, true));
  seed[16] ^= 0xFF;
  ASSERT_EQ(QN_Seed_Random(second, seed, sizeof seed), QN_OK);
  // The 125 bytes fit the largest request, 1000 / 8. Both vectors start zeroed, so comparing them
  // whole also covers the bytes past the count.
  for (uint32_t bits : {8u, 128u, 1000u}) {
    std::vector<uint8_t> a(125), b(125);
    uint32_t la = 125, lb = 125;
    ASSERT_EQ(QN_Generate_Random(index_, bits, a.data(), &la), QN_OK);
    ASSERT_EQ(QN_Generate_Random(second, bits, b.data(), &lb), QN_OK);
    EXPECT_EQ(la, lb);
    EXPECT_EQ(a, b);
    EXPECT_LE(la, (bits + 7) / 8);
  }
}

TEST_F(RandomExportTest, ContinuousTestFailureWipesTheModule) {
  uint32_t other = 0;
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &other), QN_OK);
  // Make the next 8-bit draw repeat the previous value: predict it on a copy of the state.
  quillon::random::GeneratorState& g =
      quillon::pk::method_context(*quillon::core::find_session(index_))->generator;
  // Drawing on a copy leaves g where it was, so the export draws this same value; the bound 2^8
  // matches its 8-bit request.
  quillon::random::GeneratorState probe = g;
  quillon::math::BigInt next;
  ASSERT_EQ(quillon::random::bounded_draw(probe, quillon::math::BigInt::power_of_two(8), next),
            QN_OK);
  // Both the bytes and their length are stored, so the coming draw counts as a repeat. The export
  // call then wipes the session g refers into, so g must not be used after it.
  g.previous_length = static_cast<uint32_t>(next.to_bytes({g.previous, sizeof g.previous}));

  uint8_t out[1];
  uint32_t length = 1;
  EXPECT_EQ(QN_Generate_Random(index_, 8, out, &length), QN_RNG_TEST_FAILED);
  EXPECT_EQ(quillon::core::find_session(index_), nullptr);
  EXPECT_EQ(quillon::core::find_session(static_cast<int32_t>(other)), nullptr);
  EXPECT_EQ(QN_Finalize(static_cast<int32_t>(other)), QN_NO_RESOURCE);
}

}  // namespace
