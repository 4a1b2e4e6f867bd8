#include "engine/messages/object_messages.h"

#include "engine/serialization/serializer.h"

void msg_cr_set_object_private_data::bufferize_members(vaulder_serializer& serializer) {
  bufferize_filled(serializer, private_data,
                   "msg_cr_set_object_private_data::bufferize: invalid private data");
}

bool msg_sr_set_object_private_data::fits(const msg_cr_set_object_private_data& request) const {
  return !success || private_data_timestamps.size() == request.private_data.size();
}

void msg_sr_set_object_private_data::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(private_data_timestamps);
}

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
