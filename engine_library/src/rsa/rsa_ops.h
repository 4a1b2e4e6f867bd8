// The raw RSA operations that signing, verification and OAEP encryption build on.
//
// Private operations always use the Chinese remainder theorem and base blinding: the input is
// multiplied by vi = r^e before exponentiation and the result by vf = r^-1 afterwards, for a
// random r drawn from the caller's source (the pair is squared between uses and drawn afresh
// every PrivateKeyCache::kBlindingUses operations), so the exponentiations never see a value
// the caller chose. The modular exponentiations take time that depends only on the bit
// lengths of the exponents; with 1024-bit primes on a processor with AVX-512 IFMA the two
// run together (math/amm52.h). Public operations use the key's own public exponent.
//
// Statuses: QN_OK; QN_RSA_INPUT_TOO_LARGE (-8) when the input is not below n;
// QN_MATH_ERROR (-3) when the input does not fit the arithmetic or the key's numbers are not
// usable (an even or too large modulus or prime); the draw source's status when it fails;
// QN_BAD_ARGUMENT when the output buffer cannot hold the result.
#ifndef QUILLON_RSA_RSA_OPS_H
#define QUILLON_RSA_RSA_OPS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "math/bigint.h"
#include "random/draw_source.h"
#include "rsa/rsa_key.h"

namespace quillon::rsa {

// m = c^d mod n for c < n, through CRT with blinding. Updates the key's cache.
[[nodiscard]] int32_t private_value(PrivateKey& key, random::DrawSource& rng, const math::BigInt& c,
                                    math::BigInt& m) noexcept;

// The signing primitive: the input bytes as a big-endian number c; writes c^d mod n
// left-padded to the byte length of n. `written` receives that length.
[[nodiscard]] int32_t private_crt(PrivateKey& key, random::DrawSource& rng,
                                  std::span<const uint8_t> in, std::span<uint8_t> out,
                                  size_t* written) noexcept;

// The decryption primitive: as private_crt, but the result in its minimal big-endian length.
[[nodiscard]] int32_t private_plain(PrivateKey& key, random::DrawSource& rng,
                                    std::span<const uint8_t> in, std::span<uint8_t> out,
                                    size_t* written) noexcept;

// c = m^e mod n with the key's e, for m < n.
[[nodiscard]] int32_t public_value(const PublicKey& key, const math::BigInt& m,
                                   math::BigInt& c) noexcept;

// The encryption primitive: m^e mod n left-padded to the byte length of n.
[[nodiscard]] int32_t public_op(const PublicKey& key, std::span<const uint8_t> in,
                                std::span<uint8_t> out, size_t* written) noexcept;

// Signature check: QN_OK when s^e mod n equals the expected block read as a number,
// QN_RSA_SIGNATURE_MISMATCH when not, QN_CHECK_FAILED when s is not below n.
[[nodiscard]] int32_t public_verify(const PublicKey& key, std::span<const uint8_t> signature,
                                    std::span<const uint8_t> expected) noexcept;

}  // namespace quillon::rsa

#endif  // QUILLON_RSA_RSA_OPS_H
