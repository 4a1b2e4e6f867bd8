// The library's key unwrap, for login, key import and the rebuilding of key material; the
// reverse of QN_wrapData (see cipher/key_wrap.h for the wrapped form).
#ifndef QUILLON_API_WRAP_DATA_H
#define QUILLON_API_WRAP_DATA_H

#include <cstdint>

#include "quillon.h"

namespace quillon::api {

// Unwraps `length` bytes (the integrity block and n >= 1 data blocks) into length - 8 bytes
// at out. integrity: 8 bytes, or null for eight bytes 0xA6. The work buffer comes from
// `table`. Statuses, in the order checked: length negative or not a multiple of 8 (7),
// unknown wrap type (7), fewer than 16 bytes (8), null key, wrapped data or out (4097),
// memory (8), AES key length (27) or TDES key not 24 bytes (7), integrity mismatch (26; out
// is not written).
[[nodiscard]] std::int32_t unwrap_data(std::uint32_t wrap_type, const std::uint8_t* key,
                                       std::uint32_t key_length, const std::uint8_t* wrapped,
                                       std::int32_t length, const std::uint8_t* integrity,
                                       const QN_Callback_Table* table, std::uint8_t* out);

}  // namespace quillon::api

#endif  // QUILLON_API_WRAP_DATA_H
