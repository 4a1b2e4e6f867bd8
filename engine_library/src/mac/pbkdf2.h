// PBKDF2 (RFC 8018 section 5.2) over the HMAC of mac/hmac.h, with one HMAC more per block
// than the iteration count: block i of the output is U1 ^ U2 ^ ... ^ U(c+1), where
// U1 = HMAC(P, S | INT(i)) and U(j+1) = HMAC(P, Uj). For MD5, SHA-1 and SHA-256 the result
// equals RFC 8018 PBKDF2 with c + 1 iterations. Stored user blobs and passphrase keys depend
// on this count.
#ifndef QUILLON_MAC_PBKDF2_H
#define QUILLON_MAC_PBKDF2_H

#include <cstddef>
#include <cstdint>

namespace quillon::mac {

// Called once per iteration (c times per output block) so that a host can stay responsive.
using YieldFunction = void (*)(void* context);

// salt_and_counter: salt_length bytes of salt followed by 4 bytes of room for the block
// counter (overwritten). yield may be null. False, writing nothing, for an unknown hash id.
[[nodiscard]] bool pbkdf2(std::uint32_t hash_id, const std::uint8_t* password,
                          std::size_t password_length, std::uint8_t* salt_and_counter,
                          std::size_t salt_length, std::uint32_t iterations, std::uint8_t* out,
                          std::size_t out_length, YieldFunction yield = nullptr,
                          void* yield_context = nullptr);

}  // namespace quillon::mac

#endif  // QUILLON_MAC_PBKDF2_H
