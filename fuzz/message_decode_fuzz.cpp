// Receives arbitrary bytes as a message from the server (msg::recv), as given (so the
// envelope checks run) and with the checksum set right (so the object reads run). An
// accepted object of any class is written again: the reader takes more than one spelling of
// a value (longer varints, bools other than 0 and 1, bytes after the object), and what the
// writer puts out is the one canonical spelling, so the written bytes must be received again
// and written back byte for byte (but for an ObfuscatedString, whose mask is drawn anew at
// every read). Canonical input, like every seed of the corpus, is written back unchanged.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/messages/msg.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/serializer.h"
#include "fuzz_target.h"

namespace {

std::vector<uint8_t> written(vaulder_serialized_object& object) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(object);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

void receive_and_write_back(const uint8_t* data, size_t size) {
  std::unique_ptr<vaulder_serialized_object> object;
  if (!msg::recv(data, static_cast<uint32_t>(size), object)) return;
  const std::vector<uint8_t> first = written(*object);
  std::unique_ptr<vaulder_serialized_object> again;
  if (!msg::recv(first.data(), static_cast<uint32_t>(first.size()), again)) std::abort();
  if (again->get_class_tag() != object->get_class_tag()) std::abort();
  if (object->get_class_tag() == ObfuscatedString::kClassTag) return;
  if (written(*again) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  receive_and_write_back(data, size);
  if (size < 5) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  fixed[0] = 1;
  const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(size - 5));
  for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
  receive_and_write_back(fixed.data(), fixed.size());
  return 0;
}
