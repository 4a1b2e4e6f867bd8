// Reads arbitrary bytes as an envelope of any registered engine class or document class of
// the application (which the engine stores for the user interface): as given (so the
// envelope checks run), with the checksum set right (so the object reads run), and as the
// members of typed arrays of the secure buffers. A read either succeeds or throws the
// serialization exception; a successful read must write and read back again.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/records/document_classes.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serializer.h"
#include "fuzz_target.h"

namespace {

std::unique_ptr<vaulder_serialized_object> build(uint32_t class_tag) {
  std::unique_ptr<vaulder_serialized_object> made = vaulder_app::MakeDocumentClassObject(class_tag);
  return made != nullptr ? std::move(made) : vaulder_engine_serializer::object_builder(class_tag);
}

// The object read polymorphically from an envelope, or null when the read fails.
std::unique_ptr<vaulder_serialized_object> read_envelope(const uint8_t* data, size_t size) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(data, size);
  vaulder_serializer serializer(buffer, &build);
  std::unique_ptr<vaulder_serialized_object> object;
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(object);
  } catch (const vaulder_serialization_exception&) {
    return nullptr;
  }
  return object;
}

// Whatever was read must write and read back.
void read_and_round_trip(const uint8_t* data, size_t size) {
  std::unique_ptr<vaulder_serialized_object> object = read_envelope(data, size);
  if (object == nullptr) return;
  vaulder_serialization_buffer written;
  vaulder_serializer writer(written);
  writer.serialize(*object);
  if (read_envelope(written.data(), written.used_size()) == nullptr) std::abort();
}

template <class T>
void read_typed_array(const uint8_t* data, size_t size) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(data, size);
  vaulder_serializer serializer(buffer);
  std::vector<std::unique_ptr<T>> array;
  try {
    serializer.deserialize();
    serializer.bufferize(array);
  } catch (const vaulder_serialization_exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_and_round_trip(data, size);
  if (size < 5) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  fixed[0] = 1;
  const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(size - 5));
  for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
  read_and_round_trip(fixed.data(), fixed.size());
  read_typed_array<ClearBuffer>(fixed.data(), fixed.size());
  read_typed_array<ObfuscatedString>(fixed.data(), fixed.size());
  return 0;
}
