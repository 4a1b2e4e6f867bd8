// User messages against bytes composed from the format's rules, and the checks of answers
// whose arrays follow their request.
#include "engine/messages/user_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;

// Builds the members of one signature record without tag and version, which the array states once
// for all elements. Only the user name and the key index vary, since these are what the tests read
// back; the rest is fixed filling that must still be consumed in full before the next record can
// start.
bytes key_signature(const std::string& target, int32_t key_index) {
  return concat({text(target),
                 int32(key_index),
                 {0x1A, 0x02},
                 boolean(true),
                 text("alice"),
                 text("Office"),
                 int32(0),
                 int32(2),
                 time8(1700000000),
                 clear_buffer(pattern(0x40, 72)),
                 int32(-1),
                 clear_buffer({})});
}

// Covers the messages that add one record, one number or one array, read from bytes with no
// request at hand.
TEST(UserMessagesTest, UserRecordsTravelWhole) {
  EXPECT_EQ(
      received<msg_sn_modify_user>(message(38, 0, user_object("bob", 2002)))->user->get_timestamp(),
      2002);
  EXPECT_EQ(received<msg_cr_modify_user_private_data>(message(39, 4, user_object("bob", 3)))
                ->user->get_username(),
            "bob");
  EXPECT_EQ(received<msg_sr_modify_user>(message(37, 4, concat({response(true, ""), varint(90)})))
                ->user_timestamp,
            90);
  // 0x7FFFFFFF is the largest value an int32_t holds, so the top of the private-data timestamp's
  // range is read unchanged.
  EXPECT_EQ(received<msg_sr_modify_user_private_data>(
                message(40, 4, concat({response(true, ""), varint(0x7FFFFFFF)})))
                ->private_data_timestamp,
            0x7FFFFFFF);
  const auto managed =
      received<msg_sn_manage_users>(message(45, 0, user_array({{"carol", 10}, {"dave", 11}})));
  ASSERT_EQ(managed->users.size(), 2u);
  EXPECT_EQ(managed->users[1]->get_username(), "dave");
  // A failed answer still carries its remaining members, and they are read: the flag, two
  // timestamps (count 2, then 7 and 8), the log object's id and timestamp, the audit time. The id
  // 0x100000000 needs 33 bits and would become 0 if cut to 32.
  const auto answer = received<msg_sr_manage_users>(
      message(44, 5,
              concat({response(false, "Name taken"), boolean(true),
                      concat({varint(2), varint(7), varint(8)}), varint(0x100000000ull), varint(12),
                      time8(1700000500)})));
  EXPECT_TRUE(answer->error_for_the_user);
  EXPECT_EQ(answer->user_timestamps, (std::vector<int64_t>{7, 8}));
  EXPECT_EQ(answer->log_object_id, 0x100000000ull);
  EXPECT_EQ(answer->audit_time, 1700000500);
}

TEST(UserMessagesTest, AUserChangeWithoutOfficeDataCarriesTheDefaultAndAnEmptyDigest) {
  // With the flag false, the office data and the digest still take their places, as a default
  // record and a buffer of length 0. Leaving either out would end the message too early for the
  // reader.
  const bytes golden = message(
      36, 8,
      concat({user_object("bob", 0), boolean(false), default_office_data(), clear_buffer({})}));
  const auto read = received<msg_cr_modify_user>(golden);
  EXPECT_FALSE(read->office_data_included);
  EXPECT_EQ(read->office_data_digest.GetSize(), 0u);
  EXPECT_EQ(read->user->get_username(), "bob");
}

TEST(UserMessagesTest, KeySignaturesAndTheirAnswer) {
  // Count 3, an empty null list, tag 3 with version 2, then the records. The middle one has key
  // index 1 between two zeros, so the checks below notice a shift by one element.
  const auto request =
      received<msg_cr_set_user_key_signatures>(message(41, 6,
                                                       concat({varint(1003),
                                                               varint(3),
                                                               {0},
                                                               {3, 2},
                                                               key_signature("bob", 0),
                                                               key_signature("carol", 1),
                                                               key_signature("dave", 0)})));
  ASSERT_EQ(request->signatures.size(), 3u);
  EXPECT_EQ(request->signatures[1]->user_name, "carol");
  EXPECT_EQ(request->signatures[1]->key_index, 1);

  // Three signatures, the second refused: (t1, 0, t3) and the one user record.
  const auto answer = received<msg_sr_set_user_key_signatures>(
      message(42, 6,
              concat({response(true, ""), varint(3), varint(2001), varint(0), varint(2003),
                      user_array({{"carol", 1500}})})));
  // Three timestamps match three signatures, and the single 0 matches the single user. Users
  // follow the order of the zeros, so the first user, carol, belongs to the second signature.
  EXPECT_TRUE(answer->fits(*request));
  EXPECT_EQ(answer->users[0]->get_username(), "carol");
}

TEST(UserMessagesTest, UsersASecurityOfficerManagesWithTheirLogObject) {
  // The log object comes after the user array, so its type is read correctly only if both users
  // were consumed to their exact length.
  const auto request = received<msg_cr_manage_users>(
      message(43, 12, concat({user_array({{"carol", 0}, {"dave", 0}}), object_record(1, 0, 0)})));
  ASSERT_EQ(request->users.size(), 2u);
  EXPECT_EQ(request->users[1]->get_username(), "dave");
  ASSERT_NE(request->log_object, nullptr);
  EXPECT_EQ(request->log_object->get_type(), 1u);
}

TEST(UserMessagesTest, AnswersWhoseArraysDoNotFitTheirRequest) {
  // fits looks only at how many signatures the request has, so empty ones are enough.
  msg_cr_set_user_key_signatures request;
  for (int i = 0; i < 3; ++i)
    request.signatures.push_back(std::make_unique<vaulder_user_key_signature>());
  // Each row is held against three signatures. {1, 0, 3} has one zero and needs one user, so it
  // fails with none; {1, 2, 3} has no zero and fails with one user. In the last two rows the users
  // do match the zeros, one and two, so only the comparison of timestamps with signatures can
  // refuse them.
  const struct {
    std::vector<int64_t> timestamps;
    int users;
    bool fits;
  } rows[] = {{{1, 0, 3}, 1, true},  {{1, 2, 3}, 0, true}, {{1, 0, 3}, 0, false},
              {{1, 2, 3}, 1, false}, {{1, 0}, 1, false},   {{1, 0, 0, 4}, 2, false}};
  for (const auto& row : rows) {
    msg_sr_set_user_key_signatures answer;
    answer.success = true;
    answer.signature_timestamps = row.timestamps;
    for (int i = 0; i < row.users; ++i) answer.users.push_back(std::make_unique<vaulder_user>());
    EXPECT_EQ(answer.fits(request), row.fits) << row.timestamps.size() << " " << row.users;
    // The same arrays in a failed answer: every row passes now, the mismatched ones included,
    // because fits returns before it looks at them.
    answer.success = false;
    EXPECT_TRUE(answer.fits(request));
  }
  // Two users answered with one timestamp.
  msg_sr_manage_users managed;
  managed.success = true;
  managed.user_timestamps = {5};
  EXPECT_FALSE(managed.fits(2));
  // Only the number of timestamps matters to this check, not their values.
  managed.user_timestamps = {5, 6};
  EXPECT_TRUE(managed.fits(2));
}

TEST(UserMessagesTest, ANullRecordInAnArrayFailsTheMessage) {
  // Two users, position 1 null: count 2, null list (1 entry: 1), tag, version, one user.
  const bytes with_null = concat({varint(2),
                                  varint(1),
                                  varint(1),
                                  {2, 2},
                                  user_test::user_members("carol", "Office", 1, 0, {0})});
  // The only signature is the null one, at position 0, so count and null list are the whole array
  // here.
  const bytes signatures_with_null = concat({varint(1), varint(1), varint(0)});
  // Messages 45, 43 and 42 have the null among their users, 41 among its signatures. In 42 two
  // timestamps of 0 go with a count of two users, so the numbers agree and the null is the only
  // thing wrong.
  for (const bytes& input :
       {message(45, 0, with_null), message(43, 1, concat({with_null, object_record(1, 0, 0)})),
        message(42, 1, concat({response(true, ""), varint(2), varint(0), varint(0), with_null})),
        message(41, 1, concat({varint(1), signatures_with_null}))}) {
    vaulder::test_support::log_capture log;
    EXPECT_FALSE(decodes(input));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
