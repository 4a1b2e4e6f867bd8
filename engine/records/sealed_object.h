// Objects sealed under a key: one serialization envelope of the object, encrypted as a
// package under a fresh data key that the key wraps. Sealing is the record's own work and
// cannot fail softly; reading what the server or other members supplied answers false with a
// logged refusal rather than a fatal stop, since the same bytes would stop the client again
// at every start or view.
#ifndef ENGINE_RECORDS_SEALED_OBJECT_H
#define ENGINE_RECORDS_SEALED_OBJECT_H

#include <cstdint>
#include <memory>

#include "engine/crypto/crypto_reference.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serializer.h"

namespace vaulder {

// Seals `object` (which must be given, else a broken invariant named `method`) under a fresh
// data key wrapped by `key` into `wrapped_data_key` and `package`; the plaintext is wiped.
void seal_object(vaulder_crypto_manager& manager,
                 const vaulder::crypto::reference<vaulder::crypto::symmetric_key_data>& key,
                 vaulder_serialized_object* object, const char* method,
                 ClearBuffer& wrapped_data_key, ClearBuffer& package);

// No class tag is 0: as `class_tag` below it accepts an object of any class the builder makes.
inline constexpr uint32_t kAnyClass = 0;

// Reads the one envelope in `envelope` with `builder`: true with an object of class
// `class_tag` (or any, kAnyClass) in `out`; false (after the serializer's log line, if any)
// with `out` empty when the bytes do not decode or hold another class.
[[nodiscard]] bool decode_supplied_object(const ClearBuffer& envelope,
                                          vaulder_object_builder builder, uint32_t class_tag,
                                          std::unique_ptr<vaulder_serialized_object>& out);

// Opens `package` under a data key that `key` wraps in `wrapped_data_key`, then decodes the
// envelope inside as above. On a failure writes "<method>: invalid data" (it does not open)
// or "<method>: corrupt data" (it does not decode) and answers false with `out` empty.
[[nodiscard]] bool open_supplied_object(
    vaulder_crypto_manager& manager,
    const vaulder::crypto::reference<vaulder::crypto::symmetric_key_data>& key,
    const ClearBuffer& wrapped_data_key, const ClearBuffer& package, vaulder_object_builder builder,
    uint32_t class_tag, const char* method, std::unique_ptr<vaulder_serialized_object>& out);

}  // namespace vaulder

#endif  // ENGINE_RECORDS_SEALED_OBJECT_H
