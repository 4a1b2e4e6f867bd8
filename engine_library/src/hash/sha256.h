// SHA-256 (FIPS 180-4 section 6.2).
#ifndef QUILLON_HASH_SHA256_H
#define QUILLON_HASH_SHA256_H

#include <cstddef>
#include <cstdint>

#include "hash/md_buffer.h"

namespace quillon::hash {

// The compression function on `count` consecutive 64-byte blocks; uses the SHA extensions
// when enabled.
void sha256_compress(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);
void sha256_compress_portable(std::uint32_t state[8], const std::uint8_t* blocks,
                              std::size_t count);
void sha256_compress_sha_ni(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);

// FIPS 180-4 section 4.2.2.
extern const std::uint32_t kSha256RoundConstants[64];

class Sha256 {
 public:
  static constexpr std::size_t kDigestSize = 32;
  static constexpr std::size_t kBlockSize = 64;

  void init();
  void update(const void* data, std::size_t length);
  // Writes kDigestSize bytes; the object must be init()ed again before reuse.
  void finish(std::uint8_t* digest);

 private:
  std::uint32_t state_[8];
  MdBuffer<64, 8, true> buffer_;
};

}  // namespace quillon::hash

#endif  // QUILLON_HASH_SHA256_H
