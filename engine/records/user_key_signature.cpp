/*
 * Copies a signature record, hands out its embedded signature as a separate object, and passes its
 * three members to the serializer in a fixed order that is the serialized layout, so reordering
 * the calls changes the format.
 */
#include "engine/records/user_key_signature.h"

#include "engine/serialization/serializer.h"

std::unique_ptr<vaulder_user_key_signature> vaulder_user_key_signature::clone() const {
  auto copy = std::make_unique<vaulder_user_key_signature>();
  copy->user_name = user_name;
  copy->key_index = key_index;
  copy->signature = signature;
  return copy;
}

std::unique_ptr<vaulder_digital_signature> vaulder_user_key_signature::get_signature_copy() const {
  return std::make_unique<vaulder_digital_signature>(signature);
}

void vaulder_user_key_signature::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(user_name);
  serializer.bufferize(key_index);
  serializer.bufferize(signature);
}
