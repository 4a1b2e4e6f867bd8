// Wiping arrays that held secrets. The stores cannot be dropped by the optimiser
// (explicit_bzero).
#ifndef ENGINE_BASE_WIPE_H
#define ENGINE_BASE_WIPE_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder {

// Every byte of every string becomes 0 in place; the lengths stay.
void WipeStringArray(std::vector<std::string>* strings);
void WipeDWordArray(std::vector<uint32_t>* values);
void WipeInt64Array(std::vector<int64_t>* values);

}  // namespace vaulder

#endif  // ENGINE_BASE_WIPE_H
