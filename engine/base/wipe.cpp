/*
 * Zeroes array elements in place.
 */
#include "engine/base/wipe.h"

#include <string.h>

namespace vaulder {

void WipeStringArray(std::vector<std::string>* strings) {
  for (std::string& text : *strings) explicit_bzero(text.data(), text.size());
}

void WipeDWordArray(std::vector<uint32_t>* values) {
  // explicit_bzero counts bytes, hence the multiplication: two uint32_t values clear 8 bytes.
  explicit_bzero(values->data(), values->size() * sizeof(uint32_t));
}

void WipeInt64Array(std::vector<int64_t>* values) {
  explicit_bzero(values->data(), values->size() * sizeof(int64_t));
}

}  // namespace vaulder
