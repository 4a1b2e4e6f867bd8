// A short tag of public bytes (points, above all), so that a look-up by those bytes compares
// only the few candidates whose tag matches in full. FNV-1a: fast, and no cryptographic hash,
// so never a tag of a secret.
#ifndef QUILLON_CORE_BYTE_TAG_H
#define QUILLON_CORE_BYTE_TAG_H

#include <cstdint>
#include <span>

namespace quillon::core {

[[nodiscard]] inline std::uint64_t byte_tag(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
  return h;
}

}  // namespace quillon::core

#endif  // QUILLON_CORE_BYTE_TAG_H
