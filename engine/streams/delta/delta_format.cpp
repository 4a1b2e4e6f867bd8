/*
 * Maintains the address caches that let later copies name an address in fewer bytes, and splits a
 * code byte into its operations by range arithmetic instead of a stored table. Each branch undoes
 * the sum that builds its range.
 */
#include "engine/streams/delta/delta_format.h"

#include <algorithm>
#include <iterator>

namespace vaulder {

// Encoder and decoder must start from equal contents. The zeros also make address 0 a same-cache
// hit before any copy.
void delta_address_cache::Reset() {
  std::fill(std::begin(near_addresses), std::end(near_addresses), 0);
  next_near = 0;
  std::fill(std::begin(same_addresses), std::end(same_addresses), 0);
}

void delta_address_cache::Update(uint64_t address) {
  near_addresses[next_near] = address;
  next_near = (next_near + 1) % kDeltaNearCacheSize;
  same_addresses[address % kDeltaSameCacheSize] = address;
}

delta_code DecodeDeltaCode(uint8_t code, uint32_t minimum_match) {
  using op = delta_operation;
  delta_code result;
  if (code == kDeltaRunCode) {
    result.first = {op::kRun, 0};
  } else if (code < kDeltaFirstCopyCode) {
    result.first = {op::kAdd, code == kDeltaAddCode ? 0u : code - 1u};
  } else if (code < kDeltaFirstAddCopyCode) {
    const uint32_t offset = code - kDeltaFirstCopyCode;
    result.mode = offset / 16;
    // With m = 4, code 38 has offset 19: mode 1, index 3, so 6 bytes.
    const uint32_t size_index = offset % 16;
    result.first = {op::kCopy, size_index == 0 ? 0u : minimum_match + size_index - 1};
  } else if (code < kDeltaFirstSameAddCopyCode) {
    const uint32_t offset = code - kDeltaFirstAddCopyCode;
    result.mode = offset / 12;
    // Code 179 has offset 16: mode 1 and j = 4, an ADD of 2 and a COPY of m + 1.
    const uint32_t j = offset % 12;
    result.first = {op::kAdd, j / 3 + 1};
    result.second = {op::kCopy, minimum_match + j % 3};
  } else if (code < kDeltaFirstCopyAddCode) {
    const uint32_t offset = code - kDeltaFirstSameAddCopyCode;
    result.mode = kDeltaFirstSameMode + offset / 4;
    result.first = {op::kAdd, offset % 4 + 1};
    result.second = {op::kCopy, minimum_match};
  } else {
    result.mode = code - kDeltaFirstCopyAddCode;
    result.first = {op::kCopy, minimum_match};
    result.second = {op::kAdd, 1};
  }
  return result;
}

}  // namespace vaulder
