/*
 * Fixes the wire order of the chat messages' members. The same calls serve writing and reading, so
 * moving one changes the format in both directions, and a peer with the old order would misread
 * the message.
 */
#include "engine/messages/chat_messages.h"

#include "engine/serialization/serializer.h"

void msg_sr_open_chat::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(chat_id);
}

void msg_cr_chat_message::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(chat_id);
  serializer.bufferize(message);
}

void msg_sn_chat_message::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(sender);
  serializer.bufferize(chat_id);
  serializer.bufferize(message);
}

void msg_cr_leave_chat::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(chat_id);
}

void msg_sn_leave_chat::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(user_name);
  serializer.bufferize(chat_id);
}
