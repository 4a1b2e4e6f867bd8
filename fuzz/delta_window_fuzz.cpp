// The delta window decoder on arbitrary windows, and the encoder's round trip on arbitrary
// buffers. Input: u16 little-endian source size, then the bytes. The first half of the run
// decodes the bytes as a window against a source of that many bytes (a malformed window must
// be refused, never read or write out of bounds); the second encodes the bytes as a target
// against the source and decodes the result, which must give the bytes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/log.h"
#include "engine/streams/delta/delta_computor.h"
#include "engine/streams/delta/delta_reconstructor.h"
#include "fuzz_target.h"

namespace {

constexpr uint64_t kLargestTarget = 1 << 20;

std::vector<uint8_t> Source(size_t size, const uint8_t* data, size_t length) {
  std::vector<uint8_t> source(size);
  for (size_t i = 0; i < size; ++i)
    source[i] = length == 0 ? 0 : data[i % length] ^ static_cast<uint8_t>(i / length);
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t source_size = data[0] | (data[1] << 8);
  const uint8_t* bytes = data + 2;
  const size_t length = size - 2;
  const std::vector<uint8_t> source = Source(source_size, bytes, length);

  uint64_t s = 0;
  uint64_t t = 0;
  if (DeltaReconstructor::GetReconstructionInfo(bytes, static_cast<uint32_t>(length), s, t) &&
      t <= kLargestTarget) {
    std::vector<uint8_t> target(t);
    DeltaReconstructor decoder;
    (void)decoder.ReconstructTarget(bytes, static_cast<uint32_t>(length), source.data(),
                                    static_cast<uint32_t>(source.size()), target.data(),
                                    static_cast<uint32_t>(t));
  }

  std::vector<uint8_t> buffer = source;
  buffer.insert(buffer.end(), bytes, bytes + length);
  DeltaComputor computor;
  const uint32_t m = 4 + source_size % 5;
  computor.CreateDelta(buffer.data(), static_cast<uint32_t>(source.size()), std::nullopt,
                       static_cast<uint32_t>(length), m);
  std::vector<uint8_t> window(computor.GetEncodedDeltaSize());
  computor.GetEncodedDelta(window.data());
  std::vector<uint8_t> rebuilt(length);
  DeltaReconstructor decoder;
  if (!decoder.ReconstructTarget(window.data(), static_cast<uint32_t>(window.size()), source.data(),
                                 static_cast<uint32_t>(source.size()), rebuilt.data(),
                                 static_cast<uint32_t>(length)) ||
      (length != 0 && std::memcmp(rebuilt.data(), bytes, length) != 0)) {
    std::abort();
  }
  return 0;
}
