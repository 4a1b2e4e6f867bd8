/*
 * Computes HMAC from two hash states that have already absorbed the key pads. init builds them
 * once, update feeds the message, and finish closes it and rewinds to the inner state, so the next
 * message needs no new init.
 */
#include "mac/hmac.h"

#include <cstring>

namespace quillon::mac {

bool Hmac::init(std::uint32_t hash_id, const std::uint8_t* key, std::size_t key_length) {
  if (!inner_start_.init(hash_id) || !outer_start_.init(hash_id)) return false;
  std::uint8_t pad[kHmacPadSize] = {};
  if (key_length > kHmacPadSize) {
    hash::AnyHash key_hash;
    (void)key_hash.init(hash_id);  // the id was accepted above
    key_hash.update(key, key_length);
    key_hash.finish(pad);  // digest sizes are at most 64 bytes
    explicit_bzero(&key_hash, sizeof key_hash);
  } else if (key_length != 0) {
    std::memcpy(pad, key, key_length);
  }
  for (auto& b : pad) b ^= 0x36;
  inner_start_.update(pad, kHmacPadSize);
  // Swaps the inner pad for the outer one in a single step: a zero key byte stands at 0x36 here,
  // and 0x36 ^ 0x6A is 0x5C.
  for (auto& b : pad) b ^= 0x36 ^ 0x5C;
  outer_start_.update(pad, kHmacPadSize);
  explicit_bzero(pad, sizeof pad);
  running_ = inner_start_;
  return true;
}

void Hmac::update(const void* data, std::size_t length) { running_.update(data, length); }

void Hmac::finish(std::uint8_t* mac) {
  std::uint8_t inner[hash::kMaxDigestSize];
  running_.finish(inner);
  running_ = outer_start_;
  // Only mac_size() bytes count; for a shorter digest the rest of inner is never set.
  running_.update(inner, mac_size());
  running_.finish(mac);
  explicit_bzero(inner, sizeof inner);
  running_ = inner_start_;
}

void Hmac::wipe() { explicit_bzero(this, sizeof *this); }

}  // namespace quillon::mac
