/*
 * Passes the members through the serializer in wire order, the time by its own call.
 */
#include "engine/records/deleted_object.h"

#include "engine/serialization/serializer.h"

void vaulder_deleted_object::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(first_value);
  serializer.bufferize(second_value);
  serializer.bufferize(text);
  serializer.bufferize_time(time);
  serializer.bufferize(share_list);
}
