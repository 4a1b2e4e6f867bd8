// RSA signatures with the PKCS#1 v1.5 encoding (RFC 8017 section 9.2) over a digest the
// caller computed.
//
// The DigestInfo prefix is chosen by the digest's length alone: 16 bytes MD5, 20 SHA-1,
// 32 SHA-256, 48 SHA-384, 64 SHA-512 (RFC 8017 section 9.2, note 1). The encoded block is
//   00 01 FF ... FF 00 || DigestInfo prefix || digest
// k bytes for a modulus of k bytes, with at least eight 0xFF bytes. A signature is the
// integer EM^d mod n as k bytes big-endian, left-padded with zeros.
#ifndef QUILLON_SIG_RSA_PKCS1_H
#define QUILLON_SIG_RSA_PKCS1_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "random/draw_source.h"
#include "rsa/rsa_key.h"

namespace quillon::sig {

// The DER DigestInfo prefix for a digest of that length; empty for any other length.
std::span<const uint8_t> digest_info_prefix(size_t digest_length) noexcept;

// Writes the k-byte encoded block into em (em.size() is k). QN_BAD_ARGUMENT for a digest
// length without a prefix, or when k is too small to hold the block.
[[nodiscard]] int32_t encode_pkcs1(std::span<const uint8_t> digest, std::span<uint8_t> em) noexcept;

// Signs the digest with the private key (CRT with blinding, draws from rng). out must hold
// k bytes; `written` receives k. QN_OK, QN_BAD_ARGUMENT (digest length, key too small, out
// too short), or the status of the private operation.
[[nodiscard]] int32_t rsa_sign(rsa::PrivateKey& key, random::DrawSource& rng,
                               std::span<const uint8_t> digest, std::span<uint8_t> out,
                               size_t* written) noexcept;

// QN_OK for a valid signature; QN_BAD_ARGUMENT for a digest length without a prefix (or a
// modulus too small for the block); QN_CHECK_FAILED when the signature is not below n;
// QN_RSA_SIGNATURE_MISMATCH when it does not match.
[[nodiscard]] int32_t rsa_verify(const rsa::PublicKey& key, std::span<const uint8_t> digest,
                                 std::span<const uint8_t> signature) noexcept;

}  // namespace quillon::sig

#endif  // QUILLON_SIG_RSA_PKCS1_H
