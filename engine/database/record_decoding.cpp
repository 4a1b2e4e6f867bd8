/*
 * Turns stored bytes into objects one record at a time, reporting the first failure as text rather
 * than throwing the serializer's own exception.
 */
#include "engine/database/record_decoding.h"

#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serialization_buffer.h"
#include "engine/serialization/serializer.h"
#include "engine/store/datastore_index.h"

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
    // An exception can come after `record` was filled, so the reset keeps a partly read object
    // from being returned.
    record.reset();
  }
  return record;
}

bool decode_store_records(vaulder_datastore& store, const store_record_taker& take,
                          std::string* failure) {
  // The header has no step because get_next_record_number advances `position` in the body.
  for (uint64_t position = store.get_record_number_iterator();
       position != vaulder_datastore::index::kEndPosition;) {
    const uint32_t number = store.get_next_record_number(position);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store.read_record(number, &data, &size);
    // The object dies at the end of this pass, so `take` must copy what it wants to keep.
    const std::unique_ptr<vaulder_serialized_object> record = decode_store_record(data, size);
    const char* why = record == nullptr ? "deserialization failed" : take(number, *record);
    // Records taken before this one are not undone, and *failure is written only here.
    if (why != nullptr) {
      *failure = "record " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace vaulder
