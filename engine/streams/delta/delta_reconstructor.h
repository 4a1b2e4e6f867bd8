// DeltaReconstructor: the delta decoder for windows in the format of delta_format.h.
//
// Windows come from other members' streams, so every bound is checked and a malformed
// window is a logged failure ("DeltaReconstructor::<method>: <reason>"), never a stop.
// Threads: one caller at a time.
#ifndef ENGINE_STREAMS_DELTA_DELTA_RECONSTRUCTOR_H
#define ENGINE_STREAMS_DELTA_DELTA_RECONSTRUCTOR_H

#include <cstdint>

#include "engine/streams/delta/delta_format.h"

class DeltaReconstructor {
 public:
  // The full length of the window that starts at `bytes` (its length field + 4). Fewer than
  // 4 available bytes is a broken invariant (the caller collects them first).
  static uint64_t GetDeltaWindowSize(uint32_t available, const uint8_t* bytes);

  // Reads S and T from the header of the window in [bytes, bytes + length); false (logged)
  // when the header does not fit.
  [[nodiscard]] static bool GetReconstructionInfo(const uint8_t* bytes, uint32_t length,
                                                  uint64_t& source_size, uint64_t& target_size);

  // Decodes one window into the `target_size` bytes at `target`, copying from the
  // `source_size` bytes at `source`. False (logged) when the header disagrees with the sizes
  // given, or any read, copy or write would leave its section, the source, the bytes already
  // produced or the target.
  [[nodiscard]] bool ReconstructTarget(const uint8_t* encoding, uint32_t encoding_length,
                                       const uint8_t* source, uint32_t source_size, uint8_t* target,
                                       uint32_t target_size);

 private:
  vaulder::delta_address_cache cache_{};
};

#endif  // ENGINE_STREAMS_DELTA_DELTA_RECONSTRUCTOR_H
