#include "engine/messages/chat_messages.h"

#include "engine/serialization/serializer.h"

void msg_cr_leave_chat::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(chat_id);
}
