// Three-key Triple DES (TDEA, ANSI X9.52 / SP 800-67) in encrypt-decrypt-encrypt form, with
// DES as in FIPS 46-3, over whole 8-byte blocks in ECB and CBC.
//
// The 24-byte key is K1 | K2 | K3; parity bits are ignored. Encryption applies E(K1), D(K2),
// E(K3); decryption D(K3), E(K2), D(K1). The 48 round keys are stored in the order in
// which they are applied, so one block routine serves both directions.
//
// Trivially destructible and pointer-free, for use inside fixed-size context blocks; call
// wipe() before such a block is released. Every routine accepts in == out.
#ifndef QUILLON_CIPHER_TDES_H
#define QUILLON_CIPHER_TDES_H

#include <cstddef>
#include <cstdint>

namespace quillon::cipher {

inline constexpr std::size_t kTdesBlockSize = 8;
inline constexpr std::size_t kTdesKeySize = 24;

class Tdes {
 public:
  enum class Direction : std::uint8_t { kEncrypt, kDecrypt };

  // key: kTdesKeySize bytes.
  void init(const std::uint8_t* key, Direction direction);

  // ECB in the direction given to init().
  void crypt_ecb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
  // CBC; chain is the 8-byte chaining value, left at the last ciphertext block. Encryption
  // needs a kEncrypt schedule, decryption a kDecrypt one.
  void encrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) const;
  void decrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) const;

  void wipe();

 private:
  void crypt_block(const std::uint8_t* in, std::uint8_t* out) const;

  // Per round two words: the 6-bit key groups 0, 2, 4, 6 and 1, 3, 5, 7, one per byte.
  std::uint32_t round_keys_[3 * 16 * 2];
};

}  // namespace quillon::cipher

#endif  // QUILLON_CIPHER_TDES_H
