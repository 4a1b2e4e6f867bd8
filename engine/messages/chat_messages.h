// Chat messages.
//
// Members after the request id:
//   78 msg_cr_leave_chat    chat id varint64
#ifndef ENGINE_MESSAGES_CHAT_MESSAGES_H
#define ENGINE_MESSAGES_CHAT_MESSAGES_H

#include <cstdint>

#include "engine/messages/msg.h"

class msg_cr_leave_chat : public msg {
 public:
  static constexpr uint32_t kType = 78;
  uint32_t get_class_tag() const override { return kType; }

  int64_t chat_id = 0;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

#endif  // ENGINE_MESSAGES_CHAT_MESSAGES_H
