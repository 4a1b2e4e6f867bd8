// Key-recovery messages against bytes composed from the format's rules.
#include "engine/messages/key_recovery_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;

// The test never sets success or user: a new answer starts as failed and without a user, a pair
// that the write check accepts. The golden bytes hold nothing after the response head, so even a
// null marker for the user would break the comparison.
TEST(KeyRecoveryMessagesTest, AFailedMaterialAnswerEndsAfterItsErrorText) {
  msg_sr_get_user_key_recovery_material failed;
  failed.request_id = 3;
  failed.error_text = "not a coordinator";
  const bytes golden = message(92, 3, response(false, "not a coordinator"));
  EXPECT_EQ(write_object(failed), golden);
  const auto read = received<msg_sr_get_user_key_recovery_material>(golden);
  EXPECT_FALSE(read->success);
  EXPECT_EQ(read->user, nullptr);
}

TEST(KeyRecoveryMessagesTest, ASuccessfulMaterialAnswerCarriesTheUser) {
  const auto read = received<msg_sr_get_user_key_recovery_material>(
      message(92, 3, concat({response(true, ""), user_object("bob", 1002)})));
  // ASSERT rather than EXPECT, because the next line goes through the pointer.
  ASSERT_NE(read->user, nullptr);
  EXPECT_EQ(read->user->get_username(), "bob");
  // Success without the user does not decode: the user is not optional there.
  vaulder::test_support::log_capture log;
  EXPECT_FALSE(decodes(message(92, 3, response(true, ""))));
}

// Covers both ways to disagree: success with no user, then failure with a user set. Either one
// must stop before a message goes out that the reader would misread.
TEST(KeyRecoveryMessagesTest, WritingAUserThatDisagreesWithTheSuccessFlagStops) {
  msg_sr_get_user_key_recovery_material answer;
  answer.success = true;
  EXPECT_VAULDER_FATAL(write_object(answer), "msg_sr_get_user_key_recovery_material::bufferize");
  answer.success = false;
  answer.user = std::make_unique<vaulder_user>();
  EXPECT_VAULDER_FATAL(write_object(answer), "msg_sr_get_user_key_recovery_material::bufferize");
}

// Requests carry their members straight after the request id, while answers put the success flag
// and error text first, which is why only the answers below are composed with response().
TEST(KeyRecoveryMessagesTest, RequestsAndTimestampAnswers) {
  const auto ask = received<msg_cr_get_user_key_recovery_material>(
      message(91, 2, concat({text("bob"), varint(1002)})));
  EXPECT_EQ(ask->user_name, "bob");
  EXPECT_EQ(ask->user_timestamp, 1002);
  // The message read is a temporary that lives until the comparison is done, so its user can be
  // reached through it here but must not be kept.
  EXPECT_EQ(
      received<msg_cr_disclose_user_key_recovery_material>(message(93, 4, user_object("bob", 1002)))
          ->user->get_username(),
      "bob");
  EXPECT_EQ(received<msg_cr_recover_user_key>(message(95, 5, user_object("carol", 1003)))
                ->user->get_username(),
            "carol");
  // Distinct timestamps (2100 here, 2200 below) keep the two answer types from passing on each
  // other's value.
  EXPECT_EQ(received<msg_sr_disclose_user_key_recovery_material>(
                message(94, 4, concat({response(true, ""), varint(2100)})))
                ->user_timestamp,
            2100);
  EXPECT_EQ(
      received<msg_sr_recover_user_key>(message(96, 5, concat({response(true, ""), varint(2200)})))
          ->user_timestamp,
      2200);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
