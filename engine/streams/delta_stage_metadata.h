// The metadata block of the delta stage, written by DeltaConstructorInputStream after its
// last chunk and read by DeltaReconstructorInputStream:
//
//   offset  width   field
//   0       1       type: 1 (the delta stage)
//   1       1       version: 0
//   2       1       history k: windows of the previous version held behind the current one
//   3       varint  total size of the new version (u64)
//           varint  window size a (even)
//           varint  number of encoded windows (u64)
//           rest    the new source's own metadata (such as a compound file list), maybe empty
//
// Varints are the big-endian base-128 numbers of stream_varint.h.
#ifndef ENGINE_STREAMS_DELTA_STAGE_METADATA_H
#define ENGINE_STREAMS_DELTA_STAGE_METADATA_H

#include <cstdint>

#include "engine/secure/clear_buffer.h"

namespace vaulder {

inline constexpr uint8_t kDeltaStageMetadataType = 1;
// Bounds on what a stream may ask the reconstructor to allocate: the window, and the previous
// version's bytes held for k windows plus the current ones.
inline constexpr uint32_t kLargestDeltaWindowSize = 32u << 20;
inline constexpr uint64_t kLargestDeltaHistoryBytes = 256u << 20;

struct delta_stage_parameters {
  uint8_t history = 0;
  uint64_t total_size = 0;
  uint32_t window_size = 0;
  uint64_t window_count = 0;
};

// True when the window size is even, not 0, at most kLargestDeltaWindowSize, and
// (k + 2) windows fit in kLargestDeltaHistoryBytes.
bool AreDeltaWindowParametersValid(uint32_t window_size, uint32_t history);

void BuildDeltaStageMetadata(const delta_stage_parameters& parameters, const uint8_t* inner,
                             uint32_t inner_size, ClearBuffer& out);

// Reads and bounds a block; `inner_offset` is where the new source's metadata starts. False
// with the reason when the block is short, of another type or version, or out of bounds.
[[nodiscard]] bool ParseDeltaStageMetadata(const uint8_t* bytes, uint32_t length,
                                           delta_stage_parameters& parameters,
                                           uint32_t& inner_offset, const char*& reason);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_DELTA_STAGE_METADATA_H
