#include "engine/messages/sync_messages.h"

#include "engine/serialization/serializer.h"

void msg_cr_sync_users::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(last_known_user_timestamp);
  serializer.bufferize(private_data_timestamp);
  serializer.bufferize(office_data_digest);
  serializer.bufferize(share_groups_digest);
}

void msg_cr_sync_objects::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(last_known_object_timestamp);
}

void msg_sr_sync_objects::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(objects_complete);
  serializer.bufferize(database_out_of_sync);
  serializer.bufferize(changed_object_ids);
}

void msg_cr_get_changed_objects::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(newest_audit_numbers);
}

void msg_cr_sync_object_private_data::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(last_known_private_data_timestamp);
}
