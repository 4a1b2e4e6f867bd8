// Chat messages against bytes composed from the format's rules.
#include "engine/messages/chat_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"

namespace vaulder {

namespace {

using namespace message_test;

TEST(ChatMessagesTest, AChatMessageCarriesItsChatIdAsB424) {
  msg_cr_chat_message message_out;
  message_out.request_id = 1;
  message_out.chat_id = 0x1234;
  message_out.message = buffer_of(pattern(0xA0, 48));
  const bytes golden = message(75, 1, concat({{0xB4, 0x24}, clear_buffer(pattern(0xA0, 48))}));
  EXPECT_EQ(write_object(message_out), golden);
  EXPECT_EQ(received<msg_cr_chat_message>(golden)->chat_id, 0x1234u);
}

TEST(ChatMessagesTest, AnswersAndNotifications) {
  EXPECT_EQ(received<msg_sr_open_chat>(
                message(73, 2, concat({response(true, ""), varint(0xFFFFFFFFFFFFull)})))
                ->chat_id,
            0xFFFFFFFFFFFFull);
  EXPECT_EQ(
      received<msg_sr_chat_message>(message(76, 3, response(false, "no such chat")))->error_text,
      "no such chat");
  const auto said = received<msg_sn_chat_message>(
      message(77, 0, concat({text("carol"), varint(9), clear_buffer(pattern(1, 32))})));
  EXPECT_EQ(said->sender, "carol");
  EXPECT_EQ(said->chat_id, 9u);
  EXPECT_EQ(bytes_of(said->message), pattern(1, 32));
  EXPECT_EQ(received<msg_cr_leave_chat>(message(78, 4, varint(9)))->chat_id, 9u);
  EXPECT_TRUE(received<msg_sr_leave_chat>(message(79, 4, response(true, "")))->success);
  const auto left = received<msg_sn_leave_chat>(message(80, 0, concat({text("bob"), varint(9)})));
  EXPECT_EQ(left->user_name, "bob");
  EXPECT_EQ(left->chat_id, 9u);
}

}  // namespace

}  // namespace vaulder
