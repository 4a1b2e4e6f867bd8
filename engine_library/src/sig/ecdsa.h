// ECDSA (ANSI X9.62, FIPS 186-2) over any curve of the common curve interface, on digests
// the caller computed.
//
// Signature: r then s, each L bytes big-endian, left-padded with zeros, L being the curve's
// coordinate length. The digest becomes the integer e: the whole digest when the order n has
// at least as many bits as the digest, otherwise its leftmost bitlength(n) bits.
#ifndef QUILLON_SIG_ECDSA_H
#define QUILLON_SIG_ECDSA_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "ec/curve.h"
#include "math/bigint.h"
#include "random/draw_source.h"

namespace quillon::sig {

// e as above (not reduced modulo n).
math::BigInt digest_to_integer(std::span<const uint8_t> digest, size_t order_bits) noexcept;

// Signs with the private scalar d, drawing each nonce k from 1 to n - 1 from rng (again
// while r or s is zero). signature must hold 2L bytes; `written` receives 2L. QN_OK,
// QN_BAD_ARGUMENT when signature is too short, or the draw source's status.
[[nodiscard]] int32_t ecdsa_sign(const ec::Curve& curve, const math::BigInt& d,
                                 std::span<const uint8_t> digest, random::DrawSource& rng,
                                 std::span<uint8_t> signature, size_t* written) noexcept;

// Verifies against the public point q. r and s are the two halves of the signature (each
// signature.size() / 2 bytes). QN_OK, or QN_CHECK_FAILED for any invalid signature.
[[nodiscard]] int32_t ecdsa_verify(const ec::Curve& curve, const ec::Point& q,
                                   std::span<const uint8_t> digest,
                                   std::span<const uint8_t> signature) noexcept;

// The key part of an ECC public key blob: x then y, each L bytes big-endian. Reads it into
// q; false when the length is not 2L or the point is not on the curve.
[[nodiscard]] bool read_public_point(const ec::Curve& curve, std::span<const uint8_t> key_part,
                                     ec::Point& q) noexcept;
// Writes the affine coordinates of q, left-padded, into 2L bytes; false for the point at
// infinity or a buffer of another length.
[[nodiscard]] bool write_public_point(const ec::Curve& curve, const ec::Point& q,
                                      std::span<uint8_t> key_part) noexcept;

}  // namespace quillon::sig

#endif  // QUILLON_SIG_ECDSA_H
