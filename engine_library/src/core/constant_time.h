// Comparison of secrets (MACs, integrity values, key checks) whose running time does not
// depend on where the inputs differ.
#ifndef QUILLON_CORE_CONSTANT_TIME_H
#define QUILLON_CORE_CONSTANT_TIME_H

#include <cstddef>
#include <cstdint>

namespace quillon::core {

// True when the n bytes at a and b are equal; reads every byte whatever the contents.
[[nodiscard]] inline bool equal_in_constant_time(const void* a, const void* b, std::size_t n) {
  const auto* x = static_cast<const volatile std::uint8_t*>(a);
  const auto* y = static_cast<const volatile std::uint8_t*>(b);
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < n; ++i) difference |= static_cast<std::uint8_t>(x[i] ^ y[i]);
  return difference == 0;
}

}  // namespace quillon::core

#endif  // QUILLON_CORE_CONSTANT_TIME_H
