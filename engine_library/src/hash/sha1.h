// SHA-1 (FIPS 180-4 section 6.1).
#ifndef QUILLON_HASH_SHA1_H
#define QUILLON_HASH_SHA1_H

#include <cstddef>
#include <cstdint>

#include "hash/md_buffer.h"

namespace quillon::hash {

// The compression function on `count` consecutive 64-byte blocks with chaining state
// `state` (H0..H4); uses the SHA extensions when enabled. The random generator applies it
// to raw blocks with its own chaining values.
void sha1_compress(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count);
void sha1_compress_portable(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count);
void sha1_compress_sha_ni(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count);

inline constexpr std::uint32_t kSha1InitialState[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu,
                                                       0x10325476u, 0xc3d2e1f0u};

// The message length is counted in 64 bits, so any length up to 2^61 - 1 bytes digests
// correctly.
class Sha1 {
 public:
  static constexpr std::size_t kDigestSize = 20;
  static constexpr std::size_t kBlockSize = 64;

  void init();
  void update(const void* data, std::size_t length);
  // Writes kDigestSize bytes; the object must be init()ed again before reuse.
  void finish(std::uint8_t* digest);

 private:
  std::uint32_t state_[5];
  MdBuffer<64, 8, true> buffer_;
};

}  // namespace quillon::hash

#endif  // QUILLON_HASH_SHA1_H
