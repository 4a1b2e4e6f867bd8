// Reads arbitrary bytes as the office policy (which arrives from other members of the
// office) and as the user's options, as given (so the envelope checks run) and with the
// checksum set right (so the member reads run). A read either succeeds or throws the
// serialization exception; a policy is kept as read (whatever rules it breaks, which only its
// readers refuse), and whatever was read writes, reads back and writes the same bytes again.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/serialization/serializer.h"
#include "fuzz_target.h"

namespace {

template <class T>
std::unique_ptr<T> read_record(const uint8_t* data, size_t size) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(data, size);
  vaulder_serializer serializer(buffer);
  std::unique_ptr<T> record;
  try {
    serializer.deserialize();
    serializer.bufferize(record);
  } catch (const vaulder_serialization_exception&) {
    return nullptr;
  }
  return record;
}

template <class T>
std::vector<uint8_t> write_record(T& record) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(record);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

template <class T>
void read_and_round_trip(const uint8_t* data, size_t size) {
  std::unique_ptr<T> record = read_record<T>(data, size);
  if (record == nullptr) return;
  const std::vector<uint8_t> written = write_record(*record);
  std::unique_ptr<T> again = read_record<T>(written.data(), written.size());
  if (again == nullptr || write_record(*again) != written) std::abort();
}

void read_both(const uint8_t* data, size_t size) {
  read_and_round_trip<COfficeOptions>(data, size);
  read_and_round_trip<COptions>(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_both(data, size);
  if (size < 5) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  fixed[0] = 1;
  const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(size - 5));
  for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
  read_both(fixed.data(), fixed.size());
  return 0;
}
