// The delta stage metadata as it arrives from another member's version: a block that parses
// must have its bounds (an even window within the largest, history within the held bytes)
// and an inner part inside the block.
#include <cstdint>
#include <cstdlib>

#include "engine/streams/delta_stage_metadata.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vaulder::delta_stage_parameters parameters;
  uint32_t inner = 0;
  const char* reason = nullptr;
  if (!vaulder::ParseDeltaStageMetadata(data, static_cast<uint32_t>(size), parameters, inner,
                                        reason)) {
    if (reason == nullptr) std::abort();
    return 0;
  }
  if (inner > size ||
      !vaulder::AreDeltaWindowParametersValid(parameters.window_size, parameters.history)) {
    std::abort();
  }
  return 0;
}
