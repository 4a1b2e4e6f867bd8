// Live chat: open a session (72/73), send a message encrypted under the session's chat key
// (75/76), leave (78/79); the server tells the other participants (74, 77, 80).
//
// Members after the request id (and, in responses, success and error text), in this order
// (buffers are embedded ClearBuffers, tag 89):
//   72 msg_cr_open_chat      chat session owned vaulder_chat_session (tag 71)
//   73 msg_sr_open_chat      chat id varint64
//   74 msg_sn_open_chat      chat session owned vaulder_chat_session
//   75 msg_cr_chat_message   chat id varint64, message ClearBuffer (the user interface's chat
//                            object, serialized and sealed under the chat key)
//   76 msg_sr_chat_message   nothing more
//   77 msg_sn_chat_message   sender string, chat id varint64, message ClearBuffer
//   78 msg_cr_leave_chat     chat id varint64
//   79 msg_sr_leave_chat     nothing more
//   80 msg_sn_leave_chat     user name string, chat id varint64
#ifndef ENGINE_MESSAGES_CHAT_MESSAGES_H
#define ENGINE_MESSAGES_CHAT_MESSAGES_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/messages/msg.h"
#include "engine/records/chat_session.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder {

// A message whose one member is a chat session (owned, never null once read); a new message
// holds none until the sender fills it.
template <uint32_t Type>
class chat_session_message : public message_of_type<Type> {
 public:
  std::unique_ptr<vaulder_chat_session> chat_session;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override {
    serializer.bufferize(chat_session);
  }
};

}  // namespace vaulder

class msg_cr_open_chat : public vaulder::chat_session_message<72> {};

class msg_sr_open_chat : public vaulder::message_of_type<73, vaulder::msg_response> {
 public:
  uint64_t chat_id = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_sn_open_chat : public vaulder::chat_session_message<74> {};

class msg_cr_chat_message : public vaulder::message_of_type<75> {
 public:
  uint64_t chat_id = 0;
  ClearBuffer message;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_chat_message : public vaulder::message_of_type<76, vaulder::msg_response> {};

class msg_sn_chat_message : public vaulder::message_of_type<77> {
 public:
  std::string sender;
  uint64_t chat_id = 0;
  ClearBuffer message;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_cr_leave_chat : public vaulder::message_of_type<78> {
 public:
  uint64_t chat_id = 0;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_leave_chat : public vaulder::message_of_type<79, vaulder::msg_response> {};

class msg_sn_leave_chat : public vaulder::message_of_type<80> {
 public:
  std::string user_name;
  uint64_t chat_id = 0;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

#endif  // ENGINE_MESSAGES_CHAT_MESSAGES_H
