// RSA-OAEP encoding as PKCS#1 v2.0 (RFC 2437 section 9.1.1) EME-OAEP with SHA-1, with this
// library's mask generation function.
//
// MGF(seed, n): SHA-1(seed | F(c)) for c = 0, 1, ... concatenated and cut to n bytes, where
// the 4-byte counter field F(c) holds c's most significant byte followed by three zero bytes.
// That is not MGF1's big-endian counter: F(c) is four zero bytes for every c below 2^24, so
// every block of a mask is the same digest. Existing ciphertexts depend on it.
//
// Encoded message EM (emLen bytes, no leading zero byte):
//   maskedSeed (20) | maskedDB (emLen - 20)
//   DB = SHA-1(label) | zero bytes | 0x01 | M
//   maskedDB = DB xor MGF(seed, emLen - 20), maskedSeed = seed xor MGF(maskedDB, 20)
#ifndef QUILLON_HYBRID_OAEP_H
#define QUILLON_HYBRID_OAEP_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon::hybrid {

inline constexpr std::size_t kOaepSeedSize = 20;
// SHA-1(label), the seed and the 0x01 separator.
inline constexpr std::size_t kOaepOverhead = 41;

void oaep_mgf(std::span<const std::uint8_t> seed, std::span<std::uint8_t> mask);

// Writes em.size() (= emLen) bytes. QN_BAD_ARGUMENT when the message is longer than
// emLen - 41.
[[nodiscard]] std::int32_t oaep_encode(std::span<const std::uint8_t> message,
                                       std::span<const std::uint8_t> label,
                                       const std::uint8_t seed[kOaepSeedSize],
                                       std::span<std::uint8_t> em);

// Decodes the minimal big-endian bytes m of the RSA result for an encoding of em_length
// bytes: maskedDB is the last em_length - 20 bytes, maskedSeed the bytes before them,
// right-aligned in 20 bytes (missing leading bytes count as zero). Writes the message to out
// (at least em_length bytes) and its length to *out_length. QN_BAD_ARGUMENT when em_length
// is below 41; QN_OAEP_DECODING_ERROR when m is longer than em_length or DB does not start
// with SHA-1(label), zero bytes and 0x01.
[[nodiscard]] std::int32_t oaep_decode(std::span<const std::uint8_t> m, std::size_t em_length,
                                       std::span<const std::uint8_t> label, std::uint8_t* out,
                                       std::size_t* out_length);

}  // namespace quillon::hybrid

#endif  // QUILLON_HYBRID_OAEP_H
