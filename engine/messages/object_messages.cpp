#include "engine/messages/object_messages.h"

#include "engine/serialization/serializer.h"

void msg_cr_delete_objects::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(object_ids);
}

void msg_sr_delete_objects::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(object_timestamp);
}

void msg_sn_delete_objects::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(user_name);
  serializer.bufferize(object_ids);
  serializer.bufferize(object_timestamp);
}
