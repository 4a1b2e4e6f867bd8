// Two message shapes around one user record, shared by the user and key-recovery messages.
#ifndef ENGINE_MESSAGES_USER_RECORD_MESSAGE_H
#define ENGINE_MESSAGES_USER_RECORD_MESSAGE_H

#include <cstdint>
#include <memory>

#include "engine/messages/msg.h"
#include "engine/records/user.h"

namespace vaulder {

// A message whose one member is a user record (owned vaulder_user, tag 2): never null once
// read; a new message holds none until the sender fills it.
template <uint32_t Type>
class user_record_message : public message_of_type<Type> {
 public:
  std::unique_ptr<vaulder_user> user;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override { serializer.bufferize(user); }
};

// An answer that gives the user record the request sent its new server timestamp (varint64).
template <uint32_t Type>
class user_timestamp_answer : public message_of_type<Type, msg_response> {
 public:
  int64_t user_timestamp = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override {
    serializer.bufferize(user_timestamp);
  }
};

}  // namespace vaulder

#endif  // ENGINE_MESSAGES_USER_RECORD_MESSAGE_H
