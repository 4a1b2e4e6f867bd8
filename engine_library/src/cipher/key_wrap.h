// Key wrap in the manner of RFC 3394 over AES or three-key TDES.
//
// Wrapped form: the 8-byte integrity block A, then the n 8-byte data blocks R1..Rn; the
// default integrity value is eight bytes 0xA6. Wrapping runs t = 1 .. 6n steps of
// B = E(A | R[i]); A = MSB64(B) with its last byte XORed with (t mod 256); R[i] = LSB64(B).
// Only the low byte of t enters A, so for n <= 42 (t < 256) this is RFC 3394 section 2.2.1
// bit for bit, and beyond that wrap and unwrap agree only with each other. Stored user
// blobs and exported keys depend on this exact form.
//
// The 16-byte block cipher E depends on the wrap type:
//   16            three-key TDES in CBC mode with an all-zero IV over the two 8-byte halves
//                 of the block (the key must be 24 bytes);
//   32, 64, 128   AES of the block, with a 16-, 24- or 32-byte key.
#ifndef QUILLON_CIPHER_KEY_WRAP_H
#define QUILLON_CIPHER_KEY_WRAP_H

#include <cstddef>
#include <cstdint>

#include "cipher/aes.h"
#include "cipher/tdes.h"

namespace quillon::cipher {

inline constexpr std::uint32_t kWrapTypeTdes = 16;
inline constexpr std::uint32_t kWrapTypeAes128 = 32;
inline constexpr std::uint32_t kWrapTypeAes192 = 64;
inline constexpr std::uint32_t kWrapTypeAes256 = 128;
inline constexpr std::size_t kWrapBlockSize = 8;

[[nodiscard]] constexpr bool valid_wrap_type(std::uint32_t type) {
  return type == kWrapTypeTdes || type == kWrapTypeAes128 || type == kWrapTypeAes192 ||
         type == kWrapTypeAes256;
}

// The block cipher of one wrap type in one direction. Trivially destructible; wipe() after
// use.
class WrapCipher {
 public:
  // QN_OK, or QN_BAD_ARGUMENT (unknown type, TDES key not 24 bytes), or
  // QN_WRAP_BAD_KEY_LENGTH (AES key not 16, 24 or 32 bytes).
  [[nodiscard]] std::int32_t init(std::uint32_t type, const std::uint8_t* key,
                                  std::size_t key_length, bool decrypt);
  // For the AES wrap types: a schedule already built from the key for this direction.
  void init_aes(const Aes& schedule, bool decrypt);
  // One 16-byte block in place, in the direction given to init().
  void crypt(std::uint8_t* block) const;
  void wipe();

 private:
  bool tdes_;
  bool decrypt_;
  Aes aes_;
  Tdes tdes_cipher_;
};

// buffer: 8 (n + 1) bytes, the data blocks at buffer + 8 on entry, the wrapped form on exit.
// integrity: 8 bytes, or null for the default. cipher: built for encryption.
void wrap_blocks(const WrapCipher& cipher, const std::uint8_t* integrity, std::uint8_t* buffer,
                 std::size_t n);

// buffer: the 8 (n + 1) wrapped bytes, unwrapped in place (A, then the data blocks).
// cipher: built for decryption. True when A equals the integrity value (compared in
// constant time); the caller must not use the data otherwise.
[[nodiscard]] bool unwrap_blocks(const WrapCipher& cipher, const std::uint8_t* integrity,
                                 std::uint8_t* buffer, std::size_t n);

}  // namespace quillon::cipher

#endif  // QUILLON_CIPHER_KEY_WRAP_H
