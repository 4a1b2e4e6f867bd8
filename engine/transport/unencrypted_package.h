// The unencrypted package of the first exchange (before the transport session key):
//   u32 LE total length (the piece's length + 8)
//   u32 LE adler32 of the piece (zlib adler32, RFC 1950 section 8.2, initial value 1)
//   the piece
#ifndef ENGINE_TRANSPORT_UNENCRYPTED_PACKAGE_H
#define ENGINE_TRANSPORT_UNENCRYPTED_PACKAGE_H

#include <cstdint>

namespace vaulder {

inline constexpr uint32_t kUnencryptedPackageOverhead = 8;

// Writes the package of `length` piece bytes to `out` (room for length + 8 bytes) and
// answers its length.
uint32_t wrap_unencrypted_package(const uint8_t* piece, uint32_t length, uint8_t* out);

// Checks a whole package; true with `piece` pointing into it. False after one log line
// ("unwrap_unencrypted_package: invalid package", "... invalid package size", "... invalid
// package checksum").
[[nodiscard]] bool unwrap_unencrypted_package(const uint8_t* package, uint32_t length,
                                              const uint8_t*& piece, uint32_t& piece_length);

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_UNENCRYPTED_PACKAGE_H
