#include "engine/database/record_decoding.h"

#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serialization_buffer.h"
#include "engine/serialization/serializer.h"

namespace vaulder {

std::unique_ptr<vaulder_serialized_object> decode_store_record(const uint8_t* data, uint32_t size) {
  std::unique_ptr<vaulder_serialized_object> record;
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(data, size);
  vaulder_serializer serializer(buffer, &vaulder_engine_serializer::object_builder);
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(record);
  } catch (const vaulder_serialization_exception&) {
    record.reset();
  }
  return record;
}

}  // namespace vaulder
