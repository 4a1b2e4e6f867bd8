// Reads arbitrary bytes as the stored document list state (kind 1 of the local persistent
// state, which a torn write or a damaged disk can leave in any shape), as given (so the
// envelope checks run) and with the checksum set right (so the members are read). A read is
// either refused with a log line, or gives a state that stores, reads back and stores the
// same bytes again.
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/records/doc_state.h"
#include "engine/base/log.h"
#include "engine/serialization/serializer.h"
#include "fuzz_target.h"

namespace {

std::atomic<int> log_lines{0};

void count_line(const char*) { ++log_lines; }

std::unique_ptr<CDocState> read_state(const uint8_t* data, size_t size) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(data, size);
  vaulder_serializer serializer(buffer);
  std::unique_ptr<CDocState> state;
  try {
    serializer.deserialize();
    serializer.bufferize(state);
  } catch (const vaulder_serialization_exception&) {
    return nullptr;
  }
  return state;
}

std::vector<uint8_t> write_state(CDocState& state) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(state);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

void read_and_round_trip(const uint8_t* data, size_t size) {
  const int before = log_lines;
  std::unique_ptr<CDocState> state = read_state(data, size);
  if (state == nullptr) {
    if (log_lines == before) std::abort();
    return;
  }
  const std::vector<uint8_t> written = write_state(*state);
  std::unique_ptr<CDocState> again = read_state(written.data(), written.size());
  if (again == nullptr || write_state(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vaulder::SetLogSink(&count_line);
  read_and_round_trip(data, size);
  if (size >= 5) {
    std::vector<uint8_t> fixed(data, data + size);
    fixed[0] = 1;
    const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(size - 5));
    for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
    read_and_round_trip(fixed.data(), fixed.size());
  }
  return 0;
}
