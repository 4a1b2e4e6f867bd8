// The session's generator as the rest of the library uses it. A failed continuous test is
// fatal for the module: these functions wipe every session (QN_Zeroize) before they return
// QN_RNG_TEST_FAILED, so the caller must return that status at once without touching the
// session again.
#ifndef QUILLON_PK_SESSION_RANDOM_H
#define QUILLON_PK_SESSION_RANDOM_H

#include <cstddef>
#include <cstdint>

#include "core/session.h"
#include "math/bigint.h"

namespace quillon::pk {

// A value 1 <= x <= q - 1 from the session's generator. QN_MATH_ERROR when the session has no
// method context.
[[nodiscard]] int32_t session_bounded_draw(QN_Session& session, const math::BigInt& q,
                                           math::BigInt& x) noexcept;

// k random bits for the session's method (see random_bits); out holds (k + 7) / 8 bytes.
[[nodiscard]] int32_t session_random_bits(QN_Session& session, uint32_t k, uint8_t* out,
                                          uint32_t* count) noexcept;

// Exactly n random bytes (8n bits), drawing again while a draw reports fewer (a value with
// leading zero bytes): salts, seeds and symmetric keys. QN_MATH_ERROR when the session has
// no method context.
[[nodiscard]] int32_t session_random_bytes(QN_Session& session, uint8_t* out, size_t n) noexcept;

// Mixes seed bytes into the session's generator. QN_MATH_ERROR when the session has no
// method context.
[[nodiscard]] int32_t session_seed(QN_Session& session, const uint8_t* seed,
                                   size_t length) noexcept;

}  // namespace quillon::pk

#endif  // QUILLON_PK_SESSION_RANDOM_H
