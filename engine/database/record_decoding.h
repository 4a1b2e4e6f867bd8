// Decoding the records of a local database's store when the store's bytes are not yet
// trusted: at open and while the index is built from the records. A record that does not
// decode is damage to report, not a broken invariant.
#ifndef ENGINE_DATABASE_RECORD_DECODING_H
#define ENGINE_DATABASE_RECORD_DECODING_H

#include <cstdint>
#include <memory>

#include "engine/serialization/serialized_object.h"

namespace vaulder {

// The object in the serialization envelope `data` of `size` bytes, made by the engine's
// object builder; null when the bytes do not decode to an object (logged by the serializer).
std::unique_ptr<vaulder_serialized_object> decode_store_record(const uint8_t* data, uint32_t size);

}  // namespace vaulder

#endif  // ENGINE_DATABASE_RECORD_DECODING_H
