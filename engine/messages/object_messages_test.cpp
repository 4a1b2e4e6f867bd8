// Object messages against bytes composed from the format's rules.
#include "engine/messages/object_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"

namespace vaulder {

namespace {

using namespace message_test;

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

TEST(ObjectMessagesTest, PrivateDataAndOneTimestampPerRecord) {
  const bytes record = concat({varint(5), varint(0), text("bob"), time8(1700000100), int32(0),
                               clear_buffer(pattern(0x60, 40)), clear_buffer(pattern(0x70, 64))});
  const auto request = received<msg_cr_set_object_private_data>(
      message(55, 6, concat({varint(2), {0}, {0x11, 0x02}, record, record})));
  ASSERT_EQ(request->private_data.size(), 2u);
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

}  // namespace

}  // namespace vaulder
