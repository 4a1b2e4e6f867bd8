/*
 * Copies one share-list member's wrapped-key entry field by field, and passes the same five fields
 * to the serializer in a fixed order that is the serialized form, so the calls in bufferize cannot
 * be reordered.
 */
#include "engine/records/object_key.h"

#include "engine/serialization/serializer.h"

void vaulder_object_key::copy_to(vaulder_object_key& target) const {
  if (&target == this) return;
  target.sharer_user_name_ = sharer_user_name_;
  target.recipient_user_name_ = recipient_user_name_;
  target.recipient_key_index_ = recipient_key_index_;
  target.sharer_key_index_ = sharer_key_index_;
  target.wrapped_key_ = wrapped_key_;
}

void vaulder_object_key::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(sharer_user_name_);
  serializer.bufferize(recipient_user_name_);
  serializer.bufferize(recipient_key_index_);
  serializer.bufferize(sharer_key_index_);
  serializer.bufferize(wrapped_key_);
}
