/*
 * Turns key bytes into their padded, wrapped form and back. Both directions set up the cipher
 * through init_cipher and work in place in one buffer whose first 8 bytes are the integrity block.
 * The cipher state is wiped whether or not its setup succeeded.
 */
#include "keys/key_wrapping.h"

#include <cstring>

#include "quillon.h"

namespace quillon::keys {
namespace {

std::int32_t init_cipher(cipher::WrapCipher& c, std::uint32_t type, const std::uint8_t* key,
                         std::size_t key_length, bool decrypt, const cipher::Aes* schedule) {
  // slot_aes goes by key length alone, so a 24-byte TDES key can arrive with an AES schedule; the
  // type test keeps that schedule unused. Unknown types fall through to c.init for their error
  // status.
  if (schedule != nullptr && cipher::valid_wrap_type(type) && type != cipher::kWrapTypeTdes) {
    c.init_aes(*schedule, decrypt);
    return QN_OK;
  }
  return c.init(type, key, key_length, decrypt);
}

}  // namespace

std::int32_t pad_and_wrap(std::uint32_t type, const std::uint8_t* key, std::size_t key_length,
                          const std::uint8_t* data, std::size_t length, std::uint8_t* out,
                          const cipher::Aes* schedule) {
  cipher::WrapCipher wrapper;
  const std::int32_t status = init_cipher(wrapper, type, key, key_length, false, schedule);
  if (status != QN_OK) {
    wrapper.wipe();
    return status;
  }
  std::uint8_t* blocks = out + cipher::kWrapBlockSize;
  if (length != 0) std::memmove(blocks, data, length);
  cipher::pad(blocks, length, kPadBlock, blocks);
  // A 16-byte key pads to 24 bytes, so 3 blocks are wrapped and 32 bytes of out are filled. The
  // count leaves out the integrity block.
  cipher::wrap_blocks(wrapper, nullptr, out,
                      cipher::padded_length(length, kPadBlock) / cipher::kWrapBlockSize);
  wrapper.wipe();
  return QN_OK;
}

std::int32_t unwrap_and_unpad(std::uint32_t type, const std::uint8_t* key, std::size_t key_length,
                              const std::uint8_t* wrapped, std::size_t length, std::uint8_t* work,
                              std::uint8_t* out, std::size_t* out_length,
                              const cipher::Aes* schedule) {
  if (length % cipher::kWrapBlockSize != 0 || length < 2 * cipher::kWrapBlockSize) {
    return QN_BAD_ARGUMENT;
  }
  cipher::WrapCipher unwrapper;
  std::int32_t status = init_cipher(unwrapper, type, key, key_length, true, schedule);
  if (status == QN_OK) {
    std::memmove(work, wrapped, length);
    const std::size_t n = length / cipher::kWrapBlockSize - 1;
    if (!cipher::unwrap_blocks(unwrapper, nullptr, work, n)) {
      status = QN_UNWRAP_INTEGRITY_MISMATCH;
    } else {
      std::size_t plain = 0;
      const std::uint8_t* blocks = work + cipher::kWrapBlockSize;
      if (!cipher::unpad(blocks, length - cipher::kWrapBlockSize, out, &plain)) {
        status = QN_BAD_ARGUMENT;
      } else {
        *out_length = plain;
      }
    }
  }
  unwrapper.wipe();
  // The plain data may live at the start of work; wipe only what lies beyond it.
  const std::size_t kept = (status == QN_OK && out == work) ? *out_length : 0;
  explicit_bzero(work + kept, length - kept);
  return status;
}

}  // namespace quillon::keys
