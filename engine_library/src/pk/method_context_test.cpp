/*
 * Checks context creation for a table of method ids and the method change on a live session. The
 * first test works on bare contexts; the others share a fixture that opens a session, sets up
 * method 125 and gives it the role 'D', and they go through QN_Set_Public_Key_Method. Expected
 * generator output is not stored: it comes from a second session seeded alike.
 */
#include "pk/method_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/module.h"
#include "core/session_testing.h"
#include "pk/session_random.h"
#include "quillon.h"

namespace quillon::pk {
namespace {

struct ContextDeleter {
  void operator()(MethodContext* c) const { destroy_method_context(c); }
};

TEST(MethodContextTest, SetUpForEveryMethodId) {
  struct Case {
    uint32_t id;
    int32_t status;
    // The defaults serve the refused ids, for which only the status and the null output are
    // checked.
    uint32_t words = 0;
    const char* curve = nullptr;  // null: no curve
  };
  const Case cases[] = {
      {100, QN_OK, 17, "K-163"},  {101, QN_OK, 17, "B-163"}, {105, QN_OK, 18, "P-192"},
      {110, QN_OK, 19, "K-233"},  {111, QN_OK, 19, "B-233"}, {115, QN_OK, 19, "P-224"},
      {120, QN_OK, 20, "K-283"},  {121, QN_OK, 20, "B-283"}, {125, QN_OK, 20, "P-256"},
      {130, QN_OK, 24, "K-409"},  {131, QN_OK, 24, "B-409"}, {135, QN_OK, 24, "P-384"},
      {140, QN_OK, 29, "K-571"},  {141, QN_OK, 29, "B-571"}, {145, QN_OK, 28, "P-521"},
      {200, QN_OK, 40, nullptr},  {210, QN_OK, 56, nullptr}, {220, QN_OK, 88, nullptr},
      {225, QN_OK, 152, nullptr}, {205, QN_UNKNOWN_METHOD},  {215, QN_UNKNOWN_METHOD},
      {99, QN_UNKNOWN_METHOD},    {102, QN_UNKNOWN_METHOD},  {146, QN_UNKNOWN_METHOD},
      {226, QN_UNKNOWN_METHOD},   {0, QN_UNKNOWN_METHOD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MethodContext* raw = nullptr;
    ASSERT_EQ(create_method_context(c.id, &raw), c.status);
    // Takes ownership before the checks, since a failing ASSERT returns from the test at once.
    std::unique_ptr<MethodContext, ContextDeleter> context(raw);
    if (c.status != QN_OK) {
      EXPECT_EQ(raw, nullptr);
      continue;
    }
    EXPECT_EQ(context->method_id, c.id);
    EXPECT_EQ(context->precision_words, c.words);
    if (c.curve == nullptr) {
      EXPECT_EQ(context->curve, nullptr);
      continue;
    }
    ASSERT_NE(context->curve, nullptr);
    EXPECT_STREQ(context->curve->params().name, c.curve);
    // The fixed-base table answers like the variable-point multiplication.
    const math::BigInt k = context->curve->order() - math::BigInt::from_u64(12345);
    // k lies just below the order and so exercises a full-length scalar; both routes must reach
    // the same point.
    ec::Point a, b;
    context->curve->multiply_base(a, k);
    context->curve->multiply(b, k, context->curve->generator());
    EXPECT_TRUE(context->curve->equal(a, b));
  }
}

class SessionMethodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(quillon::core::testing::open_user_session(&session_), QN_OK);
    index_ = static_cast<int32_t>(session_);
    QN_Session* s = quillon::core::find_session(index_);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(set_up_method(*s, 125), QN_OK);
    ASSERT_TRUE(quillon::core::testing::set_role(index_, 'D'));
  }
  // Zeroizing wipes every session, so the next test starts without leftovers.
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  // Looks the session up again on each call instead of keeping a pointer; it must still be open,
  // as the result is dereferenced.
  QN_Session& session() { return *quillon::core::find_session(index_); }

  // Eight random bytes through the generator (one round, whatever the method).
  std::vector<uint8_t> draw() {
    // 64 bits stay below the smallest chunk in the table above, 16 * 17 = 272 bits, so the request
    // is one draw below 2^64.
    uint8_t out[8];
    uint32_t count = 0;
    EXPECT_EQ(pk::session_random_bits(session(), 64, out, &count), QN_OK);
    // count can be below 8, as the value is written without leading zero bytes.
    return std::vector<uint8_t>(out, out + count);
  }

  uint32_t session_ = 0;
  int32_t index_ = 0;
};

TEST_F(SessionMethodTest, RefusedIdsLeaveTheSessionUnchanged) {
  MethodContext* before = method_context(session());
  for (int32_t id : {205, 215, 99, 146, 226, -1, 102}) {
    EXPECT_EQ(QN_Set_Public_Key_Method(index_, id), QN_UNKNOWN_METHOD) << id;
    EXPECT_EQ(session().method_id, 125u);
    // The same pointer shows that a refused id does not replace the context.
    EXPECT_EQ(method_context(session()), before);
  }
}

TEST_F(SessionMethodTest, ChecksSessionActiveAndRole) {
  EXPECT_EQ(QN_Set_Public_Key_Method(index_ + 1, 135), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Set_Public_Key_Method(-1, 135), QN_NOT_IN_USE);
  for (uint8_t role : {'U', 'S', 'Z'}) {
    ASSERT_TRUE(quillon::core::testing::set_role(index_, role));
    EXPECT_EQ(QN_Set_Public_Key_Method(index_, 135), QN_WRONG_ROLE);
    // 999 is no known method, yet the role error wins, so the role is checked before the id.
    EXPECT_EQ(QN_Set_Public_Key_Method(index_, 999), QN_WRONG_ROLE);
  }
  // The right role is restored first, so that only the inactive session can cause the refusal.
  ASSERT_TRUE(quillon::core::testing::set_role(index_, 'D'));
  ASSERT_TRUE(quillon::core::testing::set_active(index_, false));
  EXPECT_EQ(QN_Set_Public_Key_Method(index_, 135), QN_SESSION_NOT_ACTIVE);
}

TEST_F(SessionMethodTest, GeneratorContinuesAcrossAMethodChange) {
  const uint8_t seed[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(pk::session_seed(session(), seed, sizeof seed), QN_OK);
  std::vector<uint8_t> before = draw();
  ASSERT_EQ(QN_Set_Public_Key_Method(index_, 200), QN_OK);
  EXPECT_EQ(session().method_id, 200u);
  EXPECT_EQ(method_context(session())->curve, nullptr);
  ASSERT_EQ(QN_Set_Public_Key_Method(index_, 145), QN_OK);
  EXPECT_STREQ(method_context(session())->curve->params().name, "P-521");
  std::vector<uint8_t> after = draw();

  // A second session seeded alike, without the changes, gives the same two values.
  uint32_t other = 0;
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &other), QN_OK);
  QN_Session* s = quillon::core::find_session(static_cast<int32_t>(other));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(set_up_method(*s, 125), QN_OK);
  ASSERT_EQ(pk::session_seed(*s, seed, sizeof seed), QN_OK);
  uint8_t out[8];
  uint32_t count = 0;
  ASSERT_EQ(pk::session_random_bits(*s, 64, out, &count), QN_OK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + count), before);
  // The match shows that XKEY, already advanced by the first draw, and XSEED survived both method
  // changes.
  ASSERT_EQ(pk::session_random_bits(*s, 64, out, &count), QN_OK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + count), after);
}

}  // namespace
}  // namespace quillon::pk
