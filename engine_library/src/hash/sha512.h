// SHA-512 and SHA-384 (FIPS 180-4 sections 6.4 and 6.5): one core, two initial states,
// SHA-384 keeping the first 48 bytes of the final state.
#ifndef QUILLON_HASH_SHA512_H
#define QUILLON_HASH_SHA512_H

#include <cstddef>
#include <cstdint>

#include "hash/md_buffer.h"

namespace quillon::hash {

void sha512_compress(std::uint64_t state[8], const std::uint8_t* blocks, std::size_t count);

class Sha512Core {
 public:
  static constexpr std::size_t kBlockSize = 128;

  void update(const void* data, std::size_t length);

 protected:
  void init(const std::uint64_t (&initial)[8]);
  void finish(std::uint8_t* digest, std::size_t digest_size);

 private:
  std::uint64_t state_[8];
  MdBuffer<128, 16, true> buffer_;
};

class Sha512 : public Sha512Core {
 public:
  static constexpr std::size_t kDigestSize = 64;
  void init();
  // Writes kDigestSize bytes; the object must be init()ed again before reuse.
  void finish(std::uint8_t* digest) { Sha512Core::finish(digest, kDigestSize); }
};

class Sha384 : public Sha512Core {
 public:
  static constexpr std::size_t kDigestSize = 48;
  void init();
  void finish(std::uint8_t* digest) { Sha512Core::finish(digest, kDigestSize); }
};

}  // namespace quillon::hash

#endif  // QUILLON_HASH_SHA512_H
