// Chat messages against bytes composed from the format's rules.
#include "engine/messages/chat_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;

TEST(ChatMessagesTest, AChatMessageCarriesItsChatIdAsB424) {
  msg_cr_chat_message message_out;
  message_out.request_id = 1;
  message_out.chat_id = 0x1234;
  message_out.message = buffer_of(pattern(0xA0, 48));
  // 0x1234 goes out seven bits at a time, lowest first: the low seven bits are 0x34, sent as 0xB4
  // because the top bit says that more follows, and 0x1234 >> 7 leaves 0x24 as the last byte.
  const bytes golden = message(75, 1, concat({{0xB4, 0x24}, clear_buffer(pattern(0xA0, 48))}));
  EXPECT_EQ(write_object(message_out), golden);
  EXPECT_EQ(received<msg_cr_chat_message>(golden)->chat_id, 0x1234u);
}

// A chat session (tag 71) of chat 0x1234 opened by bob (index 1) for Alice and bob, both on key
// set 0, with its wrapped chat key, no participant keys left and no signature.
bytes chat_session_object() {
  // 0x47 is tag 71. The first varint(2) counts the names and the second counts the key set
  // numbers, one per name in the same order; the single 0 is the empty list of participant keys.
  return concat({{0x47, 0x02},
                 {0xB4, 0x24},
                 int32(1),
                 varint(2),
                 text("Alice"),
                 text("bob"),
                 varint(2),
                 int32(0),
                 int32(0),
                 clear_buffer(pattern(0x30, 40)),
                 {0},
                 default_signature()});
}

TEST(ChatMessagesTest, OpeningCarriesTheSession) {
  const auto opened = received<msg_cr_open_chat>(message(72, 5, chat_session_object()));
  ASSERT_NE(opened->chat_session, nullptr);
  EXPECT_EQ(opened->chat_session->get_chat_id(), 0x1234u);
  // The session stores the opener as an index into its names, so index 1 comes back as "bob".
  EXPECT_EQ(opened->chat_session->get_open_username(), "bob");
  EXPECT_EQ(bytes_of(opened->chat_session->get_wrapped_chat_key()), pattern(0x30, 40));
  // The notification shares its layout with the request, so the same session bytes must read under
  // tag 74 too.
  const auto told = received<msg_sn_open_chat>(message(74, 0, chat_session_object()));
  EXPECT_EQ(told->chat_session->get_participant_names(),
            (std::vector<std::string>{"Alice", "bob"}));
}

TEST(ChatMessagesTest, AnswersAndNotifications) {
  // This id fills 48 bits, so a chat id cut to 32 bits on the way would fail here.
  EXPECT_EQ(received<msg_sr_open_chat>(
                message(73, 2, concat({response(true, ""), varint(0xFFFFFFFFFFFFull)})))
                ->chat_id,
            0xFFFFFFFFFFFFull);
  // A refused request still arrives as a readable answer, with its error text intact.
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
  // The name precedes the chat id here, while a leave request carries the id alone.
  const auto left = received<msg_sn_leave_chat>(message(80, 0, concat({text("bob"), varint(9)})));
  EXPECT_EQ(left->user_name, "bob");
  EXPECT_EQ(left->chat_id, 9u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
