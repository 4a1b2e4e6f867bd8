// AES-NI implementations of the AES block routines (x86-64). Internal to the cipher
// folder: callers go through AesEncryptor and AesDecryptor, which pick these only when the
// processor supports them. Round keys use the byte layout of AesSchedule.
#ifndef QUILLON_CIPHER_AES_NI_H
#define QUILLON_CIPHER_AES_NI_H

#include <cstddef>
#include <cstdint>

namespace quillon::cipher::aes_ni {

[[nodiscard]] bool available();

// The equivalent inverse cipher's round keys from the cipher's (not in place): reversed,
// InvMixColumns applied to rounds 1..rounds-1.
void inverse_round_keys(const std::uint8_t* encryption, int rounds, std::uint8_t* decryption);

void encrypt_ecb(const std::uint8_t* round_keys, int rounds, const std::uint8_t* in,
                 std::uint8_t* out, std::size_t blocks);
void decrypt_ecb(const std::uint8_t* round_keys, int rounds, const std::uint8_t* in,
                 std::uint8_t* out, std::size_t blocks);
void encrypt_cbc(const std::uint8_t* round_keys, int rounds, std::uint8_t* chain,
                 const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
void decrypt_cbc(const std::uint8_t* round_keys, int rounds, std::uint8_t* chain,
                 const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

}  // namespace quillon::cipher::aes_ni

#endif  // QUILLON_CIPHER_AES_NI_H
