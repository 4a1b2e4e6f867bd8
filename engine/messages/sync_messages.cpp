/*
 * Lists the members of the synchronisation messages for the serializer, requests in
 * bufferize_members and responses in bufferize_answer. The same calls serve reading and writing,
 * so their order is the byte layout: moving one changes the format in both directions. Arrays of
 * records go through bufferize_filled with a text that names the message and array, while arrays
 * of plain numbers go straight to the serializer.
 */
#include "engine/messages/sync_messages.h"

#include "engine/serialization/serializer.h"

void msg_cr_sync_users::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(last_known_user_timestamp);
  serializer.bufferize(private_data_timestamp);
  serializer.bufferize(office_data_digest);
  serializer.bufferize(share_groups_digest);
}

void msg_sr_sync_users::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(users_complete);
  serializer.bufferize(database_out_of_sync);
  serializer.bufferize(office_data_changed);
  // Handled even when office_data_changed is false, since the default record then fills the place.
  // The flag, not the presence of the record, tells a reader whether to use it; share_groups below
  // follows the same rule.
  serializer.bufferize(office_data);
  serializer.bufferize(share_groups_changed);
  serializer.bufferize(share_groups);
  bufferize_filled(serializer, users, "msg_sr_sync_users::bufferize: invalid users");
  bufferize_filled(serializer, user_activities,
                   "msg_sr_sync_users::bufferize: invalid user activities");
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

void msg_sr_get_changed_objects::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(objects_complete);
  bufferize_filled(serializer, objects, "msg_sr_get_changed_objects::bufferize: invalid objects");
  serializer.bufferize(removed_object_ids);
  serializer.bufferize(object_timestamp);
}

void msg_cr_sync_object_private_data::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(last_known_private_data_timestamp);
}

void msg_sr_sync_object_private_data::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(private_data_complete);
  serializer.bufferize(database_out_of_sync);
  bufferize_filled(serializer, private_data,
                   "msg_sr_sync_object_private_data::bufferize: invalid private data");
}
