#include "engine/secure/secure_buffer_classes.h"

#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

void register_secure_buffer_classes() {
  vaulder_engine_serializer::register_class<ObfuscatedString>();
  vaulder_engine_serializer::register_class<ClearBuffer>();
}

}  // namespace vaulder
