/*
 * Derives key bytes one digest-sized block at a time, running every HMAC through a single keyed
 * Hmac whose finish() readies it for the next message.
 */
#include "mac/pbkdf2.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "mac/hmac.h"

namespace quillon::mac {

bool pbkdf2(std::uint32_t hash_id, const std::uint8_t* password, std::size_t password_length,
            std::uint8_t* salt_and_counter, std::size_t salt_length, std::uint32_t iterations,
            std::uint8_t* out, std::size_t out_length, YieldFunction yield, void* yield_context) {
  // The pad states are computed once for the whole derivation.
  Hmac hmac;
  if (!hmac.init(hash_id, password, password_length)) return false;
  const std::size_t h = hmac.mac_size();
  std::uint8_t u[hash::kMaxDigestSize];
  for (std::uint32_t block = 1; out_length != 0; ++block) {
    const std::size_t take = std::min(out_length, h);
    core::store_be32(salt_and_counter + salt_length, block);
    hmac.update(salt_and_counter, salt_length + 4);
    hmac.finish(u);
    std::memcpy(out, u, take);
    // U1 is already in out, so one iteration gives U1 ^ U2.
    for (std::uint32_t j = 0; j < iterations; ++j) {
      if (yield != nullptr) yield(yield_context);
      hmac.update(u, h);
      hmac.finish(u);
      // Only take bytes reach the output, while the chain hashes all h: 25 bytes with SHA-1 use 5
      // bytes of block 2.
      for (std::size_t k = 0; k < take; ++k) out[k] ^= u[k];
    }
    out += take;
    out_length -= take;
  }
  explicit_bzero(u, sizeof u);
  hmac.wipe();
  return true;
}

}  // namespace quillon::mac
