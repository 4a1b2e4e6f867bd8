// The elliptic-curve hybrid scheme: AES-128 in ECB mode over padded chunks, authenticated
// with HMAC-SHA1.
//
// Ciphertext (the concatenation of every encrypting update's output, then the MAC):
//   offset 0      u32 LE  H, the length of the header data
//   offset 4      H       header data (the sender's public key blob)
//   offset 4 + H  C1      first chunk: the chunk padded (block 16, 1 to 16 bytes added) and
//                         encrypted block by block with AES-128
//   ...           C2 ...  each further chunk, padded and encrypted the same way
//   end           20      HMAC-SHA1
// The MAC covers, for each chunk, the first m bytes of its ciphertext (m the chunk's plaintext
// length), then the label; not the length field, the header or the last C - m bytes of each
// chunk.
//
// Keys: K1 = 16 bytes of the hash-counter KDF over the agreed x-coordinate (as a key of type
// 32), K2 = 36 bytes of the same KDF over K1; AES key K2[0..16), MAC key K2[16..32).
//
// EccScheme is trivially destructible and pointer-free (it lives in a context block); call
// wipe() before its memory is released.
#ifndef QUILLON_HYBRID_ECC_SCHEME_H
#define QUILLON_HYBRID_ECC_SCHEME_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "cipher/aes.h"
#include "mac/hmac.h"
#include "math/bigint.h"

namespace quillon::hybrid {

inline constexpr std::size_t kHeaderLengthField = 4;
inline constexpr std::size_t kMacSize = 20;
inline constexpr std::size_t kChunkBlock = 16;
// The most ciphertext one decrypting update takes after the header.
inline constexpr std::size_t kMaxDecryptChunk = 128;

// Ciphertext length of a chunk of `length` bytes.
[[nodiscard]] constexpr std::size_t chunk_ciphertext_length(std::size_t length) {
  return (length / kChunkBlock + 1) * kChunkBlock;
}

struct EccKeys {
  std::uint8_t aes[16];
  std::uint8_t mac[16];
  void wipe();
};

// The AES and MAC keys from the agreed x-coordinate.
void derive_ecc_keys(const quillon::math::BigInt& x, EccKeys& keys);

class EccScheme {
 public:
  void init_encrypt(const EccKeys& keys);
  void init_decrypt(const EccKeys& keys);

  // Pads and encrypts `in` into out (chunk_ciphertext_length(in.size()) bytes); in and out
  // must not overlap.
  void encrypt_chunk(std::span<const std::uint8_t> in, std::uint8_t* out);
  // Decrypts a chunk of a non-zero multiple of 16 bytes, at most kMaxDecryptChunk, into out
  // (in.size() bytes, which may overlap `in` in any way) and writes the plaintext length.
  // QN_BAD_ARGUMENT for another length; QN_BAD_ARGUMENT when the padding is not exactly the form
  // encrypt_chunk writes (nothing is fed to the MAC then).
  [[nodiscard]] std::int32_t decrypt_chunk(std::span<const std::uint8_t> in, std::uint8_t* out,
                                           std::size_t* plain_length);

  // Feeds the label and writes the 20-byte MAC.
  void finish(std::span<const std::uint8_t> label, std::uint8_t mac[kMacSize]);
  // Feeds the label and compares the MAC in constant time: QN_OK when the given MAC is the
  // full 20-byte MAC, QN_HYBRID_MAC_MISMATCH otherwise (a shorter or empty MAC included).
  [[nodiscard]] std::int32_t verify(std::span<const std::uint8_t> label,
                                    std::span<const std::uint8_t> mac);

  void wipe();

 private:
  cipher::Aes aes_;
  mac::Hmac hmac_;
};

static_assert(std::is_trivially_destructible_v<EccScheme>);

}  // namespace quillon::hybrid

#endif  // QUILLON_HYBRID_ECC_SCHEME_H
