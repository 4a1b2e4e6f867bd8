/*
 * Turns the delta stage parameters into a byte block and back. The builder writes what it is given
 * without checking it, while the parser returns true only when the window parameters are within
 * bounds. The inner metadata is appended as it is, and the parser reports only where it starts.
 */
#include "engine/streams/delta_stage_metadata.h"

#include "engine/streams/aes_stage_metadata.h"
#include "engine/streams/stream_varint.h"

namespace vaulder {

// The product is taken in 64 bits so that it cannot wrap. A window of 32 MiB allows a history of
// at most 6, as 8 windows make 256 MiB.
bool AreDeltaWindowParametersValid(uint32_t window_size, uint32_t history) {
  return window_size != 0 && window_size % 2 == 0 && window_size <= kLargestDeltaWindowSize &&
         (uint64_t{history} + 2) * window_size <= kLargestDeltaHistoryBytes;
}

void BuildDeltaStageMetadata(const delta_stage_parameters& parameters, const uint8_t* inner,
                             uint32_t inner_size, ClearBuffer& out) {
  uint8_t head[3 + 3 * kMaximumVarintSize];
  uint32_t size = 0;
  head[size++] = kDeltaStageMetadataType;
  head[size++] = kStageMetadataVersion;
  head[size++] = parameters.history;
  size += WriteVarint(parameters.total_size, head + size);
  size += WriteVarint(parameters.window_size, head + size);
  size += WriteVarint(parameters.window_count, head + size);
  out.Clear();
  out.Preallocate(size + inner_size);
  out.Append(head, size);
  out.Append(inner, inner_size);
}

bool ParseDeltaStageMetadata(const uint8_t* bytes, uint32_t length,
                             delta_stage_parameters& parameters, uint32_t& inner_offset,
                             const char*& reason) {
  if (length == 0) {
    reason = "metadata is required";
    return false;
  }
  if (bytes[0] != kDeltaStageMetadataType) {
    reason = "invalid metadata type";
    return false;
  }
  if (length < 2 || bytes[1] != kStageMetadataVersion) {
    reason = "invalid metadata version";
    return false;
  }
  if (length < 3) {
    reason = "metadata too short";
    return false;
  }
  const uint8_t* end = bytes + length;
  const uint8_t* at = bytes + 3;
  // Reads one number and moves past it; a read of 0 bytes means that none was complete before the
  // end.
  auto next = [&](uint64_t& value) {
    const uint32_t read = ReadVarint(at, end, value);
    at += read;
    return read != 0;
  };
  uint64_t window = 0;
  if (!next(parameters.total_size) || !next(window) || !next(parameters.window_count)) {
    reason = "metadata too short";
    return false;
  }
  parameters.history = bytes[2];
  // The 64-bit value is bounded before the cast, as 2^32 + 65536 would otherwise be cut to a valid
  // 65536.
  if (window > kLargestDeltaWindowSize ||
      !AreDeltaWindowParametersValid(static_cast<uint32_t>(window), parameters.history)) {
    reason = "invalid window parameters";
    return false;
  }
  parameters.window_size = static_cast<uint32_t>(window);
  // For a total of 300000, a window of 65536 and 5 windows this is 3 + 3 + 3 + 1 = 10. Without
  // inner metadata it equals the length.
  inner_offset = static_cast<uint32_t>(at - bytes);
  return true;
}

}  // namespace vaulder
