// Object messages against bytes composed from the format's rules.
#include "engine/messages/object_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;

// Each golden message is also written back by received and compared, so these cases cover both
// directions. An array of plain ids is its count followed by the values: 2, 5, 6 decodes as {5,
// 6}.
TEST(ObjectMessagesTest, Deletion) {
  EXPECT_EQ(
      received<msg_cr_delete_objects>(message(63, 4, concat({varint(2), varint(5), varint(6)})))
          ->object_ids,
      (std::vector<uint64_t>{5, 6}));
  EXPECT_EQ(
      received<msg_sr_delete_objects>(message(64, 4, concat({response(true, ""), varint(7001)})))
          ->object_timestamp,
      7001);
  const auto notice = received<msg_sn_delete_objects>(
      message(65, 0, concat({text("carol"), varint(1), varint(5), varint(7002)})));
  EXPECT_EQ(notice->user_name, "carol");
  EXPECT_EQ(notice->object_ids, (std::vector<uint64_t>{5}));
  EXPECT_EQ(notice->object_timestamp, 7002);
}

// The array's bytes are the count 2, an empty null list (0), then the class tag 0x11 (17) and
// version 2 once for the whole array. The two records follow without tags of their own.
TEST(ObjectMessagesTest, PrivateDataAndOneTimestampPerRecord) {
  const bytes record = private_data_members(5, 0);
  const auto request = received<msg_cr_set_object_private_data>(
      message(55, 6, concat({varint(2), {0}, {0x11, 0x02}, record, record})));
  ASSERT_EQ(request->private_data.size(), 2u);
  // Against two records, one timestamp is too few and three are too many. The last row has none at
  // all and still fits, because a failed answer is accepted before its array is measured.
  const struct {
    std::vector<int64_t> timestamps;
    bool success;
    bool fits;
  } rows[] = {
      {{31, 32}, true, true}, {{31}, true, false}, {{31, 32, 33}, true, false}, {{}, false, true}};
  for (const auto& row : rows) {
    msg_sr_set_object_private_data answer;
    answer.success = row.success;
    answer.private_data_timestamps = row.timestamps;
    EXPECT_EQ(answer.fits(*request), row.fits) << row.timestamps.size();
  }
}

// Locking two objects: two records, the flags (false, false) and a private-data array of two
// null positions: count 02, the null list 02 00 01, and no class tag after it.
TEST(ObjectMessagesTest, ALockOfTwoObjectsCarriesTwoNullPrivateDataPositions) {
  // The array helper writes the two objects under the single tag 15. The write-back in received
  // matters most here: a serializer that added a class tag after an all-null list would still have
  // to reproduce these exact bytes, and would fail.
  const bytes golden =
      message(60, 21,
              concat({object_array(15, {object_members(1, 5, 4001), object_members(1, 6, 4002)}),
                      concat({varint(2), boolean(false), boolean(false)}),
                      {0x02, 0x02, 0x00, 0x01}}));
  const auto request = received<msg_cr_modify_objects>(golden);
  // The size checks are assertions because the lines after them index the arrays; a wrong count
  // ends the test instead of reading out of range.
  ASSERT_EQ(request->objects.size(), 2u);
  EXPECT_EQ(request->objects[0]->get_object_id(), 5u);
  EXPECT_EQ(request->flags, (std::vector<bool>{false, false}));
  ASSERT_EQ(request->private_data.size(), 2u);
  EXPECT_EQ(request->private_data[0], nullptr);
  EXPECT_EQ(request->private_data[1], nullptr);
  EXPECT_EQ(golden.back(), 0x01);  // the last null position ends the message
}

TEST(ObjectMessagesTest, ACreationWhoseSecondObjectHasNoPrivateData) {
  // The private-data array has count 2 and a null list of one entry, position 1. Tag 0x11 and
  // version 2 follow, then the single record, which therefore lands at position 0. The null
  // position takes no bytes beyond its entry in the list.
  const auto request = received<msg_cr_create_objects>(message(
      57, 22,
      concat(
          {object_array(15, {object_members(1, 0, 0), object_members(2, 0, 0)}),
           concat({varint(2), boolean(true), boolean(false)}),
           concat({varint(2), varint(1), varint(1), {0x11, 0x02}, private_data_members(0, 0)})})));
  ASSERT_EQ(request->objects.size(), 2u);
  EXPECT_EQ(request->objects[1]->get_type(), 2u);
  EXPECT_EQ(request->flags, (std::vector<bool>{true, false}));
  // Asserted, since the next line dereferences the record.
  ASSERT_NE(request->private_data[0], nullptr);
  EXPECT_EQ(request->private_data[0]->get_username(), "bob");
  EXPECT_EQ(request->private_data[1], nullptr);

  // The answer still carries a private-data timestamp at position 1, unused.
  const auto answer = received<msg_sr_create_objects>(
      message(58, 22,
              concat({response(true, ""), concat({varint(2), varint(71), varint(72)}),
                      concat({varint(2), varint(5001), varint(5002)}),
                      concat({varint(2), varint(6001), varint(6002)}),
                      concat({varint(1), varint(3)}), varint(6002), time8(1700000300)})));
  EXPECT_EQ(answer->object_ids, (std::vector<uint64_t>{71, 72}));
  EXPECT_EQ(answer->object_timestamps, (std::vector<int64_t>{5001, 5002}));
  EXPECT_EQ(answer->private_data_timestamps, (std::vector<int64_t>{6001, 6002}));
  EXPECT_EQ(answer->removed_object_ids, (std::vector<uint64_t>{3}));
  EXPECT_EQ(answer->private_data_timestamp, 6002);
  EXPECT_EQ(answer->audit_time, 1700000300);
  // Two objects and two private-data positions match two ids, two object timestamps and two
  // private-data timestamps. The null at position 1 counts as a position. The single removed id
  // plays no part in the comparison.
  EXPECT_TRUE(answer->fits(*request));

  // A failed answer keeps the full layout: four empty arrays (ids, object timestamps, private-data
  // timestamps, removed ids), each a single 0, then a zero timestamp and a zero audit time.
  const auto failed = received<msg_sr_create_objects>(
      message(58, 22, concat({response(false, "quota"), {0}, {0}, {0}, {0}, varint(0), time8(0)})));
  EXPECT_FALSE(failed->success);
  // The empty arrays would not match two objects, but success is false, so the lengths are not
  // compared.
  EXPECT_TRUE(failed->fits(*request));
}

// Each array of an answer must have one position per object (or private-data position) of
// its request, since the handler stamps the request's records by position.
TEST(ObjectMessagesTest, AnswersWhoseArraysDoNotFitTheirRequest) {
  msg_cr_create_objects create;
  msg_cr_modify_objects modify;
  for (int i = 0; i < 2; ++i) {
    create.objects.push_back(std::make_unique<vaulder_object>());
    // Appends a null pointer. The comparison goes by the number of positions, so requests without
    // any private data still call for two private-data timestamps.
    create.private_data.emplace_back();
    modify.objects.push_back(std::make_unique<vaulder_object>());
    modify.private_data.emplace_back();
  }
  // The first row fits; each later row breaks exactly one array, so a dropped comparison shows up
  // in its own row: ids one short, ids one over, object timestamps one short, private-data
  // timestamps one short, then none.
  const struct {
    size_t ids, timestamps, private_data_timestamps;
    bool fits;
  } rows[] = {{2, 2, 2, true},  {1, 2, 2, false}, {3, 2, 2, false},
              {2, 1, 2, false}, {2, 2, 1, false}, {2, 2, 0, false}};
  for (const auto& row : rows) {
    msg_sr_create_objects created;
    created.success = true;
    created.object_ids.resize(row.ids);
    created.object_timestamps.resize(row.timestamps);
    created.private_data_timestamps.resize(row.private_data_timestamps);
    EXPECT_EQ(created.fits(create), row.fits) << row.ids << row.timestamps;
    // The same lengths pass once the answer is marked as failed.
    created.success = false;
    EXPECT_TRUE(created.fits(create));

    msg_sr_modify_objects modified;
    modified.success = true;
    modified.object_timestamps.resize(row.timestamps);
    modified.private_data_timestamps.resize(row.private_data_timestamps);
    // A modify answer has no ids, so the expectation is worked out from the other two lengths. The
    // rows {1, 2, 2} and {3, 2, 2}, which fail for a creation, fit here.
    EXPECT_EQ(modified.fits(modify), row.timestamps == 2 && row.private_data_timestamps == 2)
        << row.timestamps << row.private_data_timestamps;
    modified.success = false;
    EXPECT_TRUE(modified.fits(modify));
  }

  // Both private-data positions of the request are null, yet the answer carries a timestamp for
  // each, here 0. An answer that left them out would not fit. The lone 0 after them is the empty
  // array of removed ids.
  const auto answer = received<msg_sr_modify_objects>(
      message(61, 23,
              concat({response(true, ""),
                      concat({varint(2), varint(5003), varint(5004)}),
                      concat({varint(2), varint(0), varint(0)}),
                      {0},
                      varint(6002),
                      time8(1700000400)})));
  EXPECT_EQ(answer->object_timestamps, (std::vector<int64_t>{5003, 5004}));
  EXPECT_TRUE(answer->removed_object_ids.empty());
  EXPECT_EQ(answer->audit_time, 1700000400);
  EXPECT_TRUE(answer->fits(modify));
}

// Both notifications take their layout from one template, so the same member bytes decode under
// type 59 and type 62.
TEST(ObjectMessagesTest, NotificationsNameTheUserWhoCreatedOrChanged) {
  const bytes members = concat({text("carol"), object_array(15, {object_members(1, 71, 5001)})});
  const auto created = received<msg_sn_create_objects>(message(59, 0, members));
  EXPECT_EQ(created->user_name, "carol");
  ASSERT_EQ(created->objects.size(), 1u);
  EXPECT_EQ(created->objects[0]->get_timestamp(), 5001u);
  const auto modified = received<msg_sn_modify_objects>(message(62, 0, members));
  EXPECT_EQ(modified->user_name, "carol");
  EXPECT_EQ(modified->objects[0]->get_object_id(), 71u);
}

TEST(ObjectMessagesTest, ANullObjectFailsTheMessage) {
  // Two objects, position 0 null: count 2, null list (1 entry: 0), tag, version, one object.
  const bytes with_null =
      concat({varint(2), varint(1), varint(0), {15, 2}, object_members(1, 6, 1)});
  // Two null private-data positions are allowed in types 57 and 60, and the flags match the two
  // objects, so the null object is what makes those two messages fail.
  const bytes no_private_data = {0x02, 0x02, 0x00, 0x01};
  const bytes flags = concat({varint(2), boolean(false), boolean(false)});
  for (const bytes& input :
       {message(57, 1, concat({with_null, flags, no_private_data})),
        message(60, 1, concat({with_null, flags, no_private_data})),
        message(59, 0, concat({text("carol"), with_null})),
        message(62, 0, concat({text("carol"), with_null})),
        message(52, 1, concat({response(true, ""), boolean(true), with_null, {0}, varint(1)}))}) {
    vaulder::test_support::log_capture log;
    // The null position makes bufferize_filled throw, and msg::recv turns that into false. The
    // received helper cannot be used here, as it expects decoding to succeed.
    EXPECT_FALSE(decodes(input));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
