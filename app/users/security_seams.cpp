#include "app/users/security_seams.h"

#include <utility>

#include "app/core/engine_port.h"

namespace vaulder_app {

// Fisher-Yates over the engine's random bytes; each draw is taken below the largest multiple
// of the range that fits in 32 bits, so no position is favoured.
bool MakePseudorandomPermutation(SessionPort& session, int32_t count, std::vector<int>& out) {
  if (count < 0) return false;
  std::vector<int> order(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  for (int32_t i = count - 1; i > 0; --i) {
    const uint64_t range = static_cast<uint64_t>(i) + 1;
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
    uint64_t draw = 0;
    do {
      uint8_t bytes[4];
      if (!session.make_pseudorandom_bytes(sizeof bytes, bytes)) return false;
      draw = uint64_t{bytes[0]} | uint64_t{bytes[1]} << 8 | uint64_t{bytes[2]} << 16 |
             uint64_t{bytes[3]} << 24;
    } while (draw >= limit);
    std::swap(order[i], order[draw % range]);
  }
  out = std::move(order);
  return true;
}

}  // namespace vaulder_app
