/*
 * Runs the eleven members through the serializer in one fixed sequence that serves reading and
 * writing alike, so swapping two calls would misread records that are already stored.
 */
#include "engine/records/global_values.h"

#include "engine/serialization/serializer.h"

void vaulder_global_values::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(database_type);
  serializer.bufferize(user_name);
  serializer.bufferize(office_name);
  serializer.bufferize(magic_number);
  serializer.bufferize(reserved_5);
  serializer.bufferize(last_known_user_timestamp);
  serializer.bufferize(reserved_7);
  serializer.bufferize(reserved_8);
  serializer.bufferize(last_known_object_timestamp);
  serializer.bufferize(reserved_10);
  serializer.bufferize(last_known_object_private_data_timestamp);
}
