// Blowfish as its designer published it (B. Schneier, "Description of a New Variable-Length
// Key, 64-Bit Block Cipher (Blowfish)", Fast Software Encryption 1993): 16 rounds, subkeys
// and boxes initialised from the hexadecimal digits of pi. Each 8-byte block is two
// big-endian 32-bit halves, left half first.
#ifndef ARCHIVE_FORMAT_BLOWFISH_H
#define ARCHIVE_FORMAT_BLOWFISH_H

#include <cstddef>
#include <cstdint>

namespace vaulder::archive {

inline constexpr std::size_t kBlowfishBlockSize = 8;

struct blowfish_schedule {
  uint32_t subkeys[18];
  uint32_t boxes[4][256];
};

// Key bytes are used cyclically over the 18 subkeys; a key longer than 72 bytes is cut at
// 72. `size` must be at least 1.
void blowfish_set_key(blowfish_schedule* schedule, const uint8_t* key, std::size_t size);
void blowfish_encrypt_block(const blowfish_schedule& schedule, const uint8_t in[8], uint8_t out[8]);
void blowfish_decrypt_block(const blowfish_schedule& schedule, const uint8_t in[8], uint8_t out[8]);
// CBC over `size` bytes, a multiple of 8; `in` may equal `out`. The last ciphertext block is
// written back into `vector`, so successive calls continue one chain.
void blowfish_cbc_encrypt(const blowfish_schedule& schedule, const uint8_t* in, uint8_t* out,
                          std::size_t size, uint8_t vector[8]);
void blowfish_cbc_decrypt(const blowfish_schedule& schedule, const uint8_t* in, uint8_t* out,
                          std::size_t size, uint8_t vector[8]);
// Zeroes the schedule (explicit_bzero).
void blowfish_wipe(blowfish_schedule* schedule);

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_BLOWFISH_H
