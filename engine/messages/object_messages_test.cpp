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

}  // namespace

}  // namespace vaulder
