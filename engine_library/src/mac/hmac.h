// HMAC (RFC 2104) over the five digests, with 64-byte pad blocks for every hash.
//
// A key longer than 64 bytes is replaced by its digest; the key, zero-filled to 64 bytes,
// XORed with 0x36 gives the inner pad block and with 0x5C the outer one; the MAC is
// H(outer pad | H(inner pad | message)) at the hash's full digest length. For MD5, SHA-1
// and SHA-256 this is RFC 2104 HMAC. SHA-384 and SHA-512 have 128-byte blocks, and RFC 4231
// pads to 128 bytes there; this library pads to 64 bytes for them too, so their MACs are
// not RFC 4231's. Stored blobs, wrapped keys and every MAC of the system depend on that.
//
// The hash states after the two pad blocks are computed once at init(), so restarting for
// another message under the same key costs no further pad compressions.
//
// Trivially destructible and pointer-free (a handle table's context block); call wipe()
// before such a block is released.
#ifndef QUILLON_MAC_HMAC_H
#define QUILLON_MAC_HMAC_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "hash/any_hash.h"

namespace quillon::mac {

inline constexpr std::size_t kHmacPadSize = 64;

class Hmac {
 public:
  // False for a hash id outside 1, 2, 3, 4, 8. The object is then unusable.
  [[nodiscard]] bool init(std::uint32_t hash_id, const std::uint8_t* key, std::size_t key_length);
  void update(const void* data, std::size_t length);
  // Writes mac_size() bytes and starts the next message under the same key.
  void finish(std::uint8_t* mac);
  [[nodiscard]] std::size_t mac_size() const { return inner_start_.digest_size(); }
  void wipe();

 private:
  hash::AnyHash inner_start_;  // after the inner pad block
  hash::AnyHash outer_start_;  // after the outer pad block
  hash::AnyHash running_;      // inner hash of the current message
};

static_assert(std::is_trivially_destructible_v<Hmac>);

}  // namespace quillon::mac

#endif  // QUILLON_MAC_HMAC_H
