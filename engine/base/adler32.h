// The adler32 checksum (RFC 1950 section 8.2), the same values as zlib's adler32 but several
// times faster where the processor has AVX2: the work files' change checks run it over every
// byte of files of any size.
#ifndef ENGINE_BASE_ADLER32_H
#define ENGINE_BASE_ADLER32_H

#include <cstddef>
#include <cstdint>

namespace vaulder {

// The running value `adler` (1 for no data yet) continued over `length` bytes at `data`.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length);

}  // namespace vaulder

#endif  // ENGINE_BASE_ADLER32_H
