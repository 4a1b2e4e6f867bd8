// Decoding the records of a local database's store when the store's bytes are not yet
// trusted: at open and while the index is built from the records. A record that does not
// decode is damage to report, not a broken invariant.
#ifndef ENGINE_DATABASE_RECORD_DECODING_H
#define ENGINE_DATABASE_RECORD_DECODING_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/serialization/serialized_object.h"
#include "engine/store/datastore.h"

namespace vaulder {

// The object in the serialization envelope `data` of `size` bytes, made by the engine's
// object builder; null when the bytes do not decode to an object (logged by the serializer).
std::unique_ptr<vaulder_serialized_object> decode_store_record(const uint8_t* data, uint32_t size);

// Decodes every record of `store` in turn and hands each to `take` with its number; `take`
// answers null to go on or the reason it refuses the record. False at the first record that
// does not decode or is refused, with "record N: " and the reason in *failure.
using store_record_taker =
    std::function<const char*(uint32_t number, vaulder_serialized_object& record)>;
[[nodiscard]] bool decode_store_records(vaulder_datastore& store, const store_record_taker& take,
                                        std::string* failure);

}  // namespace vaulder

#endif  // ENGINE_DATABASE_RECORD_DECODING_H
