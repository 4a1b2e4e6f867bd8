// Key material at rest: padded to a multiple of 8 bytes, then wrapped under a key of one of
// the wrap types (RFC 3394 manner, see cipher/key_wrap.h) with the default integrity value.
//
// Wrapped form of n plain bytes: padded_length(n, 8) + 8 bytes, that is the 8-byte integrity
// block followed by the padded data blocks. Exported keys and user blobs use this form.
#ifndef QUILLON_KEYS_KEY_WRAPPING_H
#define QUILLON_KEYS_KEY_WRAPPING_H

#include <cstddef>
#include <cstdint>

#include "cipher/key_wrap.h"
#include "cipher/padding.h"

namespace quillon::keys {

inline constexpr std::size_t kPadBlock = 8;

[[nodiscard]] constexpr std::size_t wrapped_length(std::size_t plain_length) {
  return cipher::padded_length(plain_length, kPadBlock) + cipher::kWrapBlockSize;
}

// Pads `length` bytes of `data` and wraps them under (type, key): writes
// wrapped_length(length) bytes to out (which must not overlap data). Status: QN_OK,
// QN_BAD_ARGUMENT (unknown wrap type, TDES key not 24 bytes), QN_WRAP_BAD_KEY_LENGTH (AES
// key not 16, 24 or 32 bytes). Nothing is allocated. `schedule`, when given, is the key's
// AES encryption schedule, used for the AES wrap types instead of expanding the key again.
[[nodiscard]] std::int32_t pad_and_wrap(std::uint32_t type, const std::uint8_t* key,
                                        std::size_t key_length, const std::uint8_t* data,
                                        std::size_t length, std::uint8_t* out,
                                        const cipher::Aes* schedule = nullptr);

// Unwraps `length` wrapped bytes under (type, key) and removes the padding. `work` must hold
// `length` bytes (it receives the unwrapped blocks and is wiped before return); the plain
// data, at most length - 9 bytes, goes to out (which may be `work` itself) and its length to
// *out_length. Status: QN_OK; QN_BAD_ARGUMENT for a length that is not a multiple of 8 or
// below 16, for padding that does not decode, and as pad_and_wrap for the key;
// QN_UNWRAP_INTEGRITY_MISMATCH when the integrity block does not match (wrong key or
// altered bytes; nothing is written to out then). `schedule`: as for pad_and_wrap, the
// key's AES decryption schedule.
[[nodiscard]] std::int32_t unwrap_and_unpad(std::uint32_t type, const std::uint8_t* key,
                                            std::size_t key_length, const std::uint8_t* wrapped,
                                            std::size_t length, std::uint8_t* work,
                                            std::uint8_t* out, std::size_t* out_length,
                                            const cipher::Aes* schedule = nullptr);

}  // namespace quillon::keys

#endif  // QUILLON_KEYS_KEY_WRAPPING_H
