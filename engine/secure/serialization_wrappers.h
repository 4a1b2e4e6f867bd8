// One object to a ClearBuffer envelope and back, for code that owns its data: a failure
// here is a broken invariant (fatal stop). Code reading bytes that others supply uses
// vaulder_serializer directly and catches vaulder_serialization_exception.
#ifndef ENGINE_SECURE_SERIALIZATION_WRAPPERS_H
#define ENGINE_SECURE_SERIALIZATION_WRAPPERS_H

#include <cstdint>
#include <memory>

#include "engine/base/fatal_error.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serializer.h"

namespace vaulder {

// Sets `out` to exactly the envelope holding `object`.
void serialize_object_to_array(vaulder_serialized_object& object, ClearBuffer& out);
// Writes the envelope holding `object` into `out`, which must hold nothing yet (it may have
// capacity reserved): its used bytes are then exactly the envelope.
void serialize_object_to_buffer(vaulder_serialized_object& object,
                                vaulder_serialization_buffer& out);

// Reads an envelope of any engine class (the engine object builder).
void serialize_object_from_array(const uint8_t* bytes, uint32_t length,
                                 std::unique_ptr<vaulder_serialized_object>& out);

// Reads an envelope with `builder`; the object must be of class `expected_class_tag`.
void serialize_object_from_array(const ClearBuffer& in, vaulder_object_builder builder,
                                 uint32_t expected_class_tag,
                                 std::unique_ptr<vaulder_serialized_object>& out);

namespace serialization_wrappers_detail {
inline constexpr const char* kFunction = "serialize_object_from_array";

// Reads one envelope of class T from a private copy of the bytes, wiped afterwards.
template <class T>
void read_typed(const uint8_t* bytes, uint32_t length, std::unique_ptr<T>& out) {
  out.reset();
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes, length);
  vaulder_serializer serializer(buffer);
  try {
    serializer.deserialize();
    serializer.bufferize(out);
  } catch (const vaulder_serialization_exception&) {
    FatalErrorText(__FILE__, kFunction, __LINE__, "deserialization failed");
  }
}
}  // namespace serialization_wrappers_detail

template <class T>
void serialize_object_from_array(const uint8_t* bytes, uint32_t length, std::unique_ptr<T>& out) {
  serialization_wrappers_detail::read_typed(bytes, length, out);
}

template <class T>
void serialize_object_from_array(const ClearBuffer& in, std::unique_ptr<T>& out) {
  serialization_wrappers_detail::read_typed(in.GetData(), in.GetSize(), out);
  if (out == nullptr) {
    FatalErrorText(__FILE__, serialization_wrappers_detail::kFunction, __LINE__, "missing object");
  }
}

}  // namespace vaulder

#endif  // ENGINE_SECURE_SERIALIZATION_WRAPPERS_H
