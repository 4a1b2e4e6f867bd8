// In-use bitmaps of the session array, every handle table and the key slot table.
//
// Layout: index i is the bit 0x80000000 >> (i % 32) of 32-bit word i / 32, so index 0 is
// the most significant bit of word 0. A bitmap for capacity c has c / 32 + 1 words and
// starts all zero. Indexes arrive as signed values and are compared with the capacity as
// unsigned, so a negative index is never in use.
#ifndef QUILLON_CORE_BITMAP_H
#define QUILLON_CORE_BITMAP_H

#include <cstddef>
#include <cstdint>

namespace quillon::core::bitmap {

[[nodiscard]] constexpr std::size_t word_count(std::uint32_t capacity) {
  return capacity / 32u + 1u;
}

[[nodiscard]] constexpr std::size_t byte_size(std::uint32_t capacity) {
  return word_count(capacity) * sizeof(std::uint32_t);
}

[[nodiscard]] constexpr std::uint32_t bit(std::uint32_t index) {
  return 0x80000000u >> (index % 32u);
}

[[nodiscard]] inline bool in_use(const std::uint32_t* words, std::uint32_t capacity,
                                 std::uint32_t index) {
  return words != nullptr && index < capacity && (words[index / 32u] & bit(index)) != 0;
}

inline void set(std::uint32_t* words, std::uint32_t index) { words[index / 32u] |= bit(index); }

inline void clear(std::uint32_t* words, std::uint32_t index) { words[index / 32u] &= ~bit(index); }

// Takes the lowest clear index below the capacity and sets it; false when all are taken.
[[nodiscard]] inline bool take_lowest(std::uint32_t* words, std::uint32_t capacity,
                                      std::uint32_t* index) {
  if (words == nullptr) return false;
  for (std::uint32_t w = 0; w < word_count(capacity); ++w) {
    const std::uint32_t free_bits = ~words[w];
    if (free_bits == 0) continue;
    const std::uint32_t i = w * 32u + static_cast<std::uint32_t>(__builtin_clz(free_bits));
    if (i >= capacity) return false;
    set(words, i);
    *index = i;
    return true;
  }
  return false;
}

}  // namespace quillon::core::bitmap

#endif  // QUILLON_CORE_BITMAP_H
