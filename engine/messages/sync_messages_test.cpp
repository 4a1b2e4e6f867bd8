// Synchronisation and presence messages against bytes composed from the format's rules.
#include "engine/messages/sync_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"
#include "engine/messages/presence_messages.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;

// Each request is built as bytes and read back, so a member listed in the wrong order or with the
// wrong width shows up as a wrong value here.
TEST(SyncMessagesTest, RequestsCarryWhatTheClientHolds) {
  {
    // 0x123456789 needs 33 bits, so a user timestamp cut to 32 bits would not compare equal. The
    // two digests have the same length but different patterns, which makes an exchange of the two
    // visible.
    const auto sync = received<msg_cr_sync_users>(
        message(33, 5,
                concat({varint(0x123456789ull), varint(77), clear_buffer(pattern(0x10, 20)),
                        clear_buffer(pattern(0x30, 20))})));
    EXPECT_EQ(sync->last_known_user_timestamp, 0x123456789);
    EXPECT_EQ(sync->private_data_timestamp, 77);
    EXPECT_EQ(bytes_of(sync->office_data_digest), pattern(0x10, 20));
    EXPECT_EQ(bytes_of(sync->share_groups_digest), pattern(0x30, 20));
  }
  EXPECT_EQ(
      received<msg_cr_sync_objects>(message(49, 6, varint(4000)))->last_known_object_timestamp,
      4000);
  EXPECT_EQ(received<msg_cr_sync_object_private_data>(message(53, 8, varint(5000)))
                ->last_known_private_data_timestamp,
            5000);
  // The leading 3 is the count, followed by one number for each id. The 0 in the middle has to
  // keep its place, because the numbers are matched to the ids by position alone.
  const auto changed = received<msg_cr_get_changed_objects>(
      message(51, 7, concat({varint(3), int32(12), int32(0), int32(300)})));
  EXPECT_EQ(changed->newest_audit_numbers, (std::vector<int32_t>{12, 0, 300}));
}

// The other direction from the test above: the message is written, not read. The count 0 is the
// array's whole encoding, so nothing follows it after request id 9.
TEST(SyncMessagesTest, AnEmptyIdListIsOneZeroByte) {
  msg_cr_get_changed_objects changed;
  changed.request_id = 9;
  EXPECT_EQ(write_object(changed), message(51, 9, {0x00}));
}

TEST(SyncMessagesTest, ChangedObjectIdsAndTheOutOfSyncAnswer) {
  // After the two flags come the count 2 and the ids. The second id has its top bit set, so it
  // would not survive a type narrower than 64 bits.
  const auto ids = received<msg_sr_sync_objects>(
      message(50, 6,
              concat({response(true, ""), boolean(false), boolean(false), varint(2), varint(1),
                      varint(0x8000000000000001ull)})));
  EXPECT_FALSE(ids->objects_complete);
  EXPECT_EQ(ids->changed_object_ids, (std::vector<uint64_t>{1, 0x8000000000000001ull}));
  // Here both flags are true and the {0} is the count of an empty id array: an answer that reports
  // the database out of sync still carries the array.
  const auto reset = received<msg_sr_sync_objects>(
      message(50, 6, concat({response(true, ""), boolean(true), boolean(true), {0}})));
  EXPECT_TRUE(reset->database_out_of_sync);
  EXPECT_TRUE(reset->changed_object_ids.empty());
}

TEST(SyncMessagesTest, ChangedObjectsAndTheAnswerThatEndsThePhase) {
  // Two objects, then one removed id (count 1, id 9), then the object timestamp. The timestamp
  // stands behind both arrays, so reading 4003 correctly also shows that each array ended where it
  // should.
  const auto changed = received<msg_sr_get_changed_objects>(
      message(52, 7,
              concat({response(true, ""), boolean(false),
                      object_array(15, {object_members(1, 5, 4001), object_members(2, 6, 4002)}),
                      concat({varint(1), varint(9)}), varint(4003)})));
  EXPECT_FALSE(changed->objects_complete);
  ASSERT_EQ(changed->objects.size(), 2u);
  // The second element is the one worth checking: it reads correctly only if the first was
  // consumed to its exact length. object_members(2, 6, 4002) yields type 2 and id 6.
  EXPECT_EQ(changed->objects[1]->get_object_id(), 6u);
  EXPECT_EQ(changed->objects[1]->get_type(), 2u);
  EXPECT_EQ(changed->removed_object_ids, (std::vector<uint64_t>{9}));
  EXPECT_EQ(changed->object_timestamp, 4003);
  // Both arrays empty and the flag set: the object phase is over.
  const auto last = received<msg_sr_get_changed_objects>(
      message(52, 8, concat({response(true, ""), boolean(true), {0}, {0}, varint(4003)})));
  EXPECT_TRUE(last->objects_complete);
  EXPECT_TRUE(last->objects.empty());
  EXPECT_TRUE(last->removed_object_ids.empty());
}

TEST(SyncMessagesTest, AUsersAnswerWithoutOfficeDataStillCarriesItsDefault) {
  // The members of one activity record without tag and version, because an array states those once
  // ahead of its elements. The closing byte 1 is the online flag checked below.
  const bytes activity =
      concat({text("bob"), time8(1), time8(2), time8(3), text(""), varint(0), text(""), {1}});
  // The false flags for office data and share groups are each still followed by a default record;
  // a reader that skipped these would take their bytes for the users. The activities at the end
  // are count 1, an empty null list, tag 4 with version 4, then the single record.
  const auto answer = received<msg_sr_sync_users>(
      message(34, 4,
              concat({response(true, ""), boolean(false), boolean(false), boolean(false),
                      default_office_data(), boolean(false), default_share_groups(),
                      user_array({{"alice", 1001}, {"bob", 1002}}),
                      concat({varint(1), {0}, {4, 4}, activity})})));
  EXPECT_FALSE(answer->users_complete);
  EXPECT_FALSE(answer->office_data_changed);
  // A default office data record reads back as not set, with security level -1. That differs from
  // a real policy, so code that ignored the false flag would work with these values.
  EXPECT_FALSE(answer->office_data.is_set());
  EXPECT_EQ(answer->office_data.get_security_level(), -1);
  ASSERT_EQ(answer->users.size(), 2u);
  EXPECT_EQ(answer->users[1]->get_timestamp(), 1002);
  ASSERT_EQ(answer->user_activities.size(), 1u);
  EXPECT_TRUE(answer->user_activities[0]->online);

  // An untouched message is written with request id -1 and as a failure without text, so an answer
  // has to set both itself. The single zero bytes are first the false flags and, at the end, two
  // empty arrays: an empty array of records is its count alone, without null list, tag or version.
  msg_sr_sync_users fresh;
  EXPECT_EQ(write_object(fresh), message(34, -1,
                                         concat({response(false, ""),
                                                 {0},
                                                 {0},
                                                 {0},
                                                 default_office_data(),
                                                 {0},
                                                 default_share_groups(),
                                                 {0},
                                                 {0}})));
}

// Reads two records and then the same kind of answer with one of them null.
TEST(SyncMessagesTest, PrivateDataOfObjects) {
  // The array is count 2, an empty null list, tag 17 (0x11) with version 2, then both records. The
  // two flags differ, so exchanging them would make private_data_complete come out false.
  const auto answer =
      received<msg_sr_sync_object_private_data>(message(54, 9,
                                                        concat({response(true, ""),
                                                                boolean(true),
                                                                boolean(false),
                                                                varint(2),
                                                                {0},
                                                                {0x11, 0x02},
                                                                private_data_members(5, 3001),
                                                                private_data_members(6, 3002)})));
  EXPECT_TRUE(answer->private_data_complete);
  ASSERT_EQ(answer->private_data.size(), 2u);
  EXPECT_EQ(answer->private_data[1]->get_object_id(), 6u);
  EXPECT_EQ(answer->private_data[1]->get_timestamp(), 3002u);
  // A null record does not decode.
  vaulder::test_support::log_capture log;
  // The count is still 2, but the null list now has one entry, position 0, and only the record for
  // object 6 follows. The bytes are consistent in themselves; the null element is what makes the
  // read fail.
  EXPECT_FALSE(decodes(message(54, 9,
                               concat({response(true, ""),
                                       boolean(true),
                                       boolean(false),
                                       varint(2),
                                       varint(1),
                                       varint(0),
                                       {0x11, 0x02},
                                       private_data_members(6, 3002)}))));
}

// Covers the notice, the request and its response, the last one as a refusal.
TEST(PresenceMessagesTest, ActivityAndStatus) {
  // A record held by pointer brings its own tag and version, the {4, 4} in front. The three times
  // differ so that last_activity can be seen to come from the second one, 2000.
  const bytes activity = concat({{4, 4},
                                 text("bob"),
                                 time8(1000),
                                 time8(2000),
                                 time8(3000),
                                 text(""),
                                 varint(0),
                                 text("Away"),
                                 {1}});
  const auto notice = received<msg_sn_user_activity>(message(35, 0, activity));
  // An assertion rather than an expectation, because the lines below dereference the pointer.
  ASSERT_NE(notice->user_activity, nullptr);
  EXPECT_EQ(notice->user_activity->user_name, "bob");
  EXPECT_EQ(notice->user_activity->last_activity, 2000);
  EXPECT_TRUE(notice->user_activity->online);

  EXPECT_EQ(received<msg_cr_change_user_status>(message(81, 3, text("Away")))->status_text, "Away");
  // Message 82 has no members of its own, so the success flag and the error text are all that
  // follows the request id.
  const auto refused =
      received<msg_sr_change_user_status>(message(82, 3, response(false, "not now")));
  EXPECT_EQ(refused->error_text, "not now");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
