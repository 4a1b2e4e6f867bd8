// The message buffering and final padding shared by the Merkle-Damgard digests (MD5,
// RFC 1321 section 3.1-3.2; SHA family, FIPS 180-4 section 5.1): whole blocks go straight to
// the compression function, the tail waits in the buffer, and the final block carries a
// 0x80 byte, zeros and the message length in bits (little-endian for MD5, big-endian for
// SHA; 16 length bytes for the 128-byte-block SHA-512 family).
#ifndef QUILLON_HASH_MD_BUFFER_H
#define QUILLON_HASH_MD_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_order.h"

namespace quillon::hash {

template <std::size_t BlockSize, std::size_t LengthBytes, bool BigEndianLength>
struct MdBuffer {
  std::uint8_t block[BlockSize];
  std::uint64_t total;  // bytes absorbed
  std::size_t used;     // bytes waiting in block

  void reset() {
    total = 0;
    used = 0;
  }

  // compress(const uint8_t* blocks, size_t count)
  template <class Compress>
  void absorb(const std::uint8_t* data, std::size_t n, Compress&& compress) {
    total += n;
    if (used != 0) {
      const std::size_t take = n < BlockSize - used ? n : BlockSize - used;
      std::memcpy(block + used, data, take);
      used += take;
      data += take;
      n -= take;
      if (used < BlockSize) return;
      compress(block, 1);
      used = 0;
    }
    if (n >= BlockSize) {
      compress(data, n / BlockSize);
      data += n - n % BlockSize;
      n %= BlockSize;
    }
    if (n != 0) std::memcpy(block, data, n);
    used = n;
  }

  template <class Compress>
  void pad(Compress&& compress) {
    const std::uint64_t bits = total << 3;
    block[used++] = 0x80;
    if (used > BlockSize - LengthBytes) {
      std::memset(block + used, 0, BlockSize - used);
      compress(block, 1);
      used = 0;
    }
    std::memset(block + used, 0, BlockSize - used);
    std::uint8_t* length = block + BlockSize - 8;
    if constexpr (BigEndianLength) {
      if constexpr (LengthBytes == 16) core::store_be64(length - 8, total >> 61);
      core::store_be64(length, bits);
    } else {
      core::store_le64(length, bits);
    }
    compress(block, 1);
    used = 0;
  }
};

}  // namespace quillon::hash

#endif  // QUILLON_HASH_MD_BUFFER_H
