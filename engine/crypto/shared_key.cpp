/*
 * Copies, compares and serializes the two buffers of a wrapped key, and registers the class with
 * the engine serializer.
 */
#include "engine/crypto/crypto_manager.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serializer.h"

vaulder::crypto::shared_key& vaulder::crypto::shared_key::operator=(const shared_key& other) {
  if (this == &other) return *this;
  serialized_class::operator=(other);
  public_key.Copy(other.public_key);
  wrapped_key.Copy(other.wrapped_key);
  return *this;
}

bool vaulder::crypto::shared_key::operator!=(const shared_key& other) const {
  // The single | evaluates both comparisons even when the first finds a difference, so timing does
  // not show which member differed.
  return (public_key != other.public_key) | (wrapped_key != other.wrapped_key);
}

void vaulder::crypto::shared_key::bufferize(vaulder_serializer& serializer) {
  // This order is the serialized layout; swapping the calls would break existing data.
  serializer.bufferize(public_key);
  serializer.bufferize(wrapped_key);
}

namespace vaulder {

void register_crypto_manager_classes() {
  vaulder_engine_serializer::register_class<vaulder_crypto_manager::shared_key>();
}

}  // namespace vaulder
