/*
 * Lays out the share-group and office-data messages for both directions. A request carries the new
 * record followed by the digest of the copy it replaces; a notification carries the record alone.
 */
#include "engine/messages/office_messages.h"

#include "engine/serialization/serializer.h"

void msg_cr_set_share_groups::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(share_groups);
  serializer.bufferize(share_groups_digest);
}

void msg_sn_set_share_groups::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(share_groups);
}

void msg_cr_set_office_data::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(office_data);
  serializer.bufferize(office_data_digest);
}

void msg_sn_set_office_data::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(office_data);
}
