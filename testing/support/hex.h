// Bytes as the tests write them: hex text in tables, hex text in failure messages.
#ifndef TESTING_SUPPORT_HEX_H
#define TESTING_SUPPORT_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaulder::test_support {

using Bytes = std::vector<std::uint8_t>;

// The bytes of hex text; anything that is not a hex digit (blanks, separators) is skipped.
[[nodiscard]] Bytes from_hex(std::string_view hex);

// Lower-case hex text of the bytes.
[[nodiscard]] std::string to_hex(const std::uint8_t* bytes, std::size_t n);
[[nodiscard]] std::string to_hex(const Bytes& bytes);

// The bytes of a text, without a terminating zero.
[[nodiscard]] Bytes bytes_of(std::string_view text);

}  // namespace vaulder::test_support

#endif  // TESTING_SUPPORT_HEX_H
