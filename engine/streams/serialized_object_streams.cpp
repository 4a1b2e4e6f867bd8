/*
 * Turns an object into bytes at one end of a chain and back into an object at the other. The
 * source serializes once, in its constructor, and then leaves all reading to the inner memory
 * stream. The sink only gathers bytes until SetEndOfData, which parses them as a whole. The
 * caller's pointer is written as the very last step, so a failure leaves it as it was.
 */
#include "engine/streams/serialized_object_streams.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/serialization_buffer.h"
#include "engine/serialization/serialization_exception.h"

SerializedObjectConstructorInputStream::SerializedObjectConstructorInputStream(
    uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
    vaulder_serialized_object& object)
    : ConstructorInputStream(nominal_chunk_size, identity, nullptr) {
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(object, bytes);
  inner_ = std::make_unique<MemoryConstructorInputStream>(nominal_chunk_size, identity, nullptr,
                                                          bytes.GetData(), bytes.GetSize());
}

// The inner stream cuts the chunks, while GetNominalChunkSize, which is not virtual, answers from
// this object, so both sizes must change together.
void SerializedObjectConstructorInputStream::SetNominalChunkSize(uint32_t size) {
  ConstructorInputStream::SetNominalChunkSize(size);
  inner_->SetNominalChunkSize(size);
}

SerializedObjectOutputStream::SerializedObjectOutputStream(
    std::unique_ptr<vaulder_serialized_object>& object, uint32_t expected_class_tag,
    vaulder_object_builder builder)
    : object_(object), expected_class_tag_(expected_class_tag), builder_(builder) {}

bool SerializedObjectOutputStream::AppendData(const uint8_t* bytes, uint32_t length, bool) {
  // The collected size never exceeds the limit, so this subtraction cannot wrap, while adding a
  // huge `length` to the size could.
  if (length > kLargestSerializedObject - bytes_.GetSize()) {
    vaulder::WriteLogLine("SerializedObjectOutputStream::AppendData: object too large");
    bytes_.Clear();
    return false;
  }
  if (bytes_.GetCapacity() - bytes_.GetSize() < length) {
    // Asking for at least double the capacity keeps small chunks from growing the buffer each
    // time: at capacity 2000, a need of 3000 asks for 4000. The limit caps the request.
    bytes_.Preallocate(std::min<uint32_t>(
        kLargestSerializedObject, std::max(bytes_.GetSize() + length, 2 * bytes_.GetCapacity())));
  }
  bytes_.Append(bytes, length);
  return true;
}

bool SerializedObjectOutputStream::SetEndOfData() {
  static constexpr char kFunction[] = "SerializedObjectOutputStream::SetEndOfData";
  std::unique_ptr<vaulder_serialized_object> object;
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes_.GetData(), bytes_.GetSize());
  vaulder_serializer serializer(buffer, builder_);
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(object);
  } catch (const vaulder_serialization_exception&) {
    // Drops anything partly built, so a parse failure takes the same null path as a missing
    // object.
    object.reset();
  }
  // The collected bytes are released on success and failure alike, but only after parsing has
  // finished with them.
  bytes_.Clear();
  if (object == nullptr || object->get_class_tag() != expected_class_tag_) {
    vaulder::WriteLogLine(std::string(kFunction) + ": the data does not hold the expected object");
    return false;
  }
  object_ = std::move(object);
  return true;
}
