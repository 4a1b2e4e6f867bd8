/*
 * Gives the serializer the one member that each presence message adds after its request id.
 */
#include "engine/messages/presence_messages.h"

#include "engine/serialization/serializer.h"

void msg_sn_user_activity::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(user_activity);
}

void msg_cr_change_user_status::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(status_text);
}
