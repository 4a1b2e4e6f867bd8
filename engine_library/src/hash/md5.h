// MD5 (RFC 1321).
#ifndef QUILLON_HASH_MD5_H
#define QUILLON_HASH_MD5_H

#include <cstddef>
#include <cstdint>

#include "hash/md_buffer.h"

namespace quillon::hash {

class Md5 {
 public:
  static constexpr std::size_t kDigestSize = 16;
  static constexpr std::size_t kBlockSize = 64;

  void init();
  void update(const void* data, std::size_t length);
  // Writes kDigestSize bytes; the object must be init()ed again before reuse.
  void finish(std::uint8_t* digest);

 private:
  std::uint32_t state_[4];
  MdBuffer<64, 8, false> buffer_;
};

}  // namespace quillon::hash

#endif  // QUILLON_HASH_MD5_H
