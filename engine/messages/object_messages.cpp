/*
 * Reads and writes the members of the object messages and compares an answer with its request.
 * Each bufferize function serves both storing and loading, so reordering its calls changes the
 * wire format. Decoding accepts arrays of differing lengths; only the fits functions compare them,
 * so a handler calls fits before it uses an answer's arrays by position.
 */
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

void vaulder::object_stamps_answer::bufferize_stamps(vaulder_serializer& serializer) {
  serializer.bufferize(object_timestamps);
  serializer.bufferize(private_data_timestamps);
  serializer.bufferize(removed_object_ids);
  serializer.bufferize(private_data_timestamp);
  serializer.bufferize_time(audit_time);
}

bool vaulder::object_stamps_answer::stamps_fit(size_t objects, size_t private_data) const {
  return object_timestamps.size() == objects && private_data_timestamps.size() == private_data;
}

bool msg_sr_create_objects::fits(const msg_cr_create_objects& request) const {
  // The ids are compared apart from the stamps: for two objects, three ids fail here even when
  // both stamp arrays have two positions.
  return !success || (object_ids.size() == request.objects.size() &&
                      stamps_fit(request.objects.size(), request.private_data.size()));
}

void msg_sr_create_objects::bufferize_answer(vaulder_serializer& serializer) {
  // The ids go ahead of the shared stamps; this is the one difference from the answer to a modify
  // request.
  serializer.bufferize(object_ids);
  bufferize_stamps(serializer);
}

bool msg_sr_modify_objects::fits(const msg_cr_modify_objects& request) const {
  return !success || stamps_fit(request.objects.size(), request.private_data.size());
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
