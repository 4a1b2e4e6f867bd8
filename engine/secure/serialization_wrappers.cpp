/*
 * Turns one object into an envelope of bytes and back, and makes every serialization exception a
 * fatal stop. Writing goes through serialize_object_to_buffer, and the array form then passes the
 * finished block to a ClearBuffer. Both readers share read_dynamic, which lets the given builder
 * create the object; the second also checks that an object came out and has the expected class
 * tag.
 */
#include "engine/secure/serialization_wrappers.h"

#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

namespace {

constexpr const char* kFromArray = "serialize_object_from_array";

// Reads one envelope polymorphically from a private copy of the bytes, wiped afterwards.
void read_dynamic(const uint8_t* bytes, uint32_t length, vaulder_object_builder builder,
                  std::unique_ptr<vaulder_serialized_object>& out) {
  // Drops any earlier object first, so a null result after the read means that the envelope held
  // none.
  out.reset();
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes, length);
  vaulder_serializer serializer(buffer, builder);
  try {
    // Must come before dynamic_debufferize, which reads the object from the opened envelope.
    serializer.deserialize();
    serializer.dynamic_debufferize(out);
  } catch (const vaulder_serialization_exception&) {
    FatalErrorText(__FILE__, kFromArray, __LINE__, "deserialization failed");
  }
}

}  // namespace

void serialize_object_to_array(vaulder_serialized_object& object, ClearBuffer& out) {
  vaulder_serialization_buffer buffer;
  serialize_object_to_buffer(object, buffer);
  // The block moves over whole: a large message is not copied once more.
  uint32_t used = 0;
  // Ownership leaves the buffer here and passes to out in Attach, so the block has one owner when
  // the buffer is destroyed.
  uint8_t* block = buffer.release_block(&used);
  out.Attach(block, used);
}

void serialize_object_to_buffer(vaulder_serialized_object& object,
                                vaulder_serialization_buffer& out) {
  if (out.used_size() != 0) {
    FatalErrorText(__FILE__, "serialize_object_to_buffer", __LINE__, "buffer in use");
  }
  vaulder_serializer serializer(out);
  try {
    serializer.serialize(object);
  } catch (const vaulder_serialization_exception&) {
    FatalErrorText(__FILE__, "serialize_object_to_array", __LINE__, "serialization failed");
  }
}

void serialize_object_from_array(const uint8_t* bytes, uint32_t length,
                                 std::unique_ptr<vaulder_serialized_object>& out) {
  read_dynamic(bytes, length, &vaulder_engine_serializer::object_builder, out);
}

void serialize_object_from_array(const ClearBuffer& in, vaulder_object_builder builder,
                                 uint32_t expected_class_tag,
                                 std::unique_ptr<vaulder_serialized_object>& out) {
  read_dynamic(in.GetData(), in.GetSize(), builder, out);
  // An envelope can be read without error and still yield no object, so this has to precede the
  // class tag check, which dereferences out.
  if (out == nullptr) FatalErrorText(__FILE__, kFromArray, __LINE__, "missing object");
  if (out->get_class_tag() != expected_class_tag) {
    FatalErrorText(__FILE__, kFromArray, __LINE__, "invalid object");
  }
}

}  // namespace vaulder
