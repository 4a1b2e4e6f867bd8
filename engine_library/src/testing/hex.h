// Hex helpers for tests: vectors are kept as hex text in the tests' tables.
#ifndef QUILLON_TESTING_HEX_H
#define QUILLON_TESTING_HEX_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::testing {

// Characters that are not hex digits are skipped even inside a pair, and a last digit without a
// partner is dropped. A 0x prefix is therefore not understood: in "0x1f" the 0 pairs with the 1 to
// give 0x01, and the f is lost.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  // Holds the first digit of a pair, or -1 while none is waiting.
  int high = -1;
  for (char c : hex) {
    const int n = nibble(c);
    if (n < 0) continue;  // blanks and separators
    if (high < 0) {
      high = n;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | n));
      high = -1;
    }
  }
  return out;
}

// Gives two lower-case digits per byte, so 0x0a becomes "0a".
inline std::string to_hex(const std::uint8_t* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

inline std::string to_hex(const std::vector<std::uint8_t>& v) { return to_hex(v.data(), v.size()); }

}  // namespace quillon::testing

#endif  // QUILLON_TESTING_HEX_H
