// Lookups on public-key method ids and hash ids, and the split of the user blob's header
// byte.
//
// Method ids (QN_METHOD_*): ECC 100-145 (x00 Koblitz, x01 random binary, x05 prime curves of
// FIPS 186-2), RSA 200-225. Hash ids (QN_HASH_*): 1 MD5, 2 SHA-1, 3 SHA-512, 4 SHA-256,
// 8 SHA-384.
#ifndef QUILLON_CORE_METHOD_TABLES_H
#define QUILLON_CORE_METHOD_TABLES_H

#include <cstdint>

#include "quillon.h"

namespace quillon::core {

inline constexpr std::int32_t kFamilyEcc = 100;
inline constexpr std::int32_t kFamilyRsa = 200;

// kFamilyEcc, kFamilyRsa, or QN_UNKNOWN_METHOD.
[[nodiscard]] std::int32_t method_family(std::uint32_t method_id);

// Private key length L ((field bits + 7) / 8) and public key part 2L of an ECC method; 0, or
// QN_UNKNOWN_METHOD for anything but an ECC id. A null output is skipped (the result is
// still 0).
[[nodiscard]] std::int32_t ecc_key_lengths(std::uint32_t method_id, std::uint32_t* private_length,
                                           std::uint32_t* public_length);

// Modulus bits of an RSA method (512, 768, 1024, 1536, 2048, 4096); 0, or QN_UNKNOWN_METHOD.
[[nodiscard]] std::int32_t rsa_modulus_bits(std::uint32_t method_id, std::uint32_t* bits);

// Key part of the public key blob: 2L for ECC, modulus bytes + 6 for RSA; 0 when unknown.
[[nodiscard]] std::uint32_t public_key_part_length(std::uint32_t method_id);

// Working precision of the multiprecision instance, in 32-bit words; 0 for ids without a
// set-up (unknown ids, 205, 215).
[[nodiscard]] std::uint32_t working_precision_words(std::uint32_t method_id);

// The method can be set up for a session (every known id but 205 and 215).
[[nodiscard]] bool method_has_setup(std::uint32_t method_id);

// Digest length of a hash id (0 for an unknown id); the block length too when asked (0 for
// an unknown id).
[[nodiscard]] std::uint32_t hash_digest_length(std::uint32_t hash_id,
                                               std::uint32_t* block_length = nullptr);

// Key length in bytes of a symmetric key type (QN_KEY_TYPE_*): 16 three-key TDES 24,
// 32 AES-128 16, 64 AES-192 24, 128 AES-256 32; 0 for any other type. The wrap types of the
// key wrap and the wrap size codes of the user blob are the same values.
[[nodiscard]] constexpr std::uint32_t key_length(std::uint32_t type) {
  switch (type) {
    case QN_KEY_TYPE_TDES:
    case QN_KEY_TYPE_AES192:
      return 24;
    case QN_KEY_TYPE_AES128:
      return 16;
    case QN_KEY_TYPE_AES256:
      return 32;
    default:
      return 0;
  }
}

// User blob header byte: high nibble the wrap size code, low nibble the hash id.
[[nodiscard]] constexpr std::uint8_t blob_wrap_size_code(std::uint8_t header) {
  return header & 0xF0;
}
[[nodiscard]] constexpr std::uint8_t blob_hash_id(std::uint8_t header) { return header & 0x0F; }
[[nodiscard]] constexpr std::uint8_t blob_header(std::uint8_t size_code, std::uint8_t hash_id) {
  return static_cast<std::uint8_t>(size_code | hash_id);
}

}  // namespace quillon::core

#endif  // QUILLON_CORE_METHOD_TABLES_H
