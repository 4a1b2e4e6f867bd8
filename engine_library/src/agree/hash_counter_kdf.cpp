/*
 * Stretches a secret to a requested length by hashing it with a rising counter, one SHA-1 digest
 * per round. The counter block is rebuilt each round and fed in between the secret and the
 * optional other information.
 */
#include "agree/hash_counter_kdf.h"

#include <strings.h>

#include <algorithm>

#include "hash/sha1.h"

namespace quillon::agree {

void counter_block(std::uint32_t i, std::uint8_t block[kCounterBlockSize]) {
  for (std::size_t k = 0; k < 4; ++k) {
    block[4 * k] = static_cast<std::uint8_t>(i >> (24 - 8 * k));
    block[4 * k + 1] = 0;
    block[4 * k + 2] = 0;
    block[4 * k + 3] = 0;
  }
}

void hash_counter_kdf(const std::uint8_t* z, std::size_t z_length, const std::uint8_t* other,
                      std::size_t other_length, std::uint8_t* out, std::size_t length) {
  std::uint8_t block[kCounterBlockSize];
  std::uint8_t digest[hash::Sha1::kDigestSize];
  hash::Sha1 sha;
  // A length of 41 takes rounds of 20, 20 and 1 bytes; a length of 0 skips the loop.
  for (std::uint32_t i = 1; length != 0; ++i) {
    counter_block(i, block);
    sha.init();
    sha.update(z, z_length);
    sha.update(block, sizeof block);
    if (other_length != 0) sha.update(other, other_length);
    sha.finish(digest);
    const std::size_t take = std::min(length, sizeof digest);
    std::copy_n(digest, take, out);
    out += take;
    length -= take;
  }
  explicit_bzero(digest, sizeof digest);
  explicit_bzero(&sha, sizeof sha);
}

}  // namespace quillon::agree
