/*
 * Wraps and unwraps runs of 8-byte blocks in place by passing a 16-byte work block, the running
 * integrity value A in front and one data block behind, through a WrapCipher. The cipher is set up
 * first for one direction, and crypt() then follows the stored direction and type. Wrapping makes
 * six passes upwards; unwrapping undoes the same steps in reverse and ends with the comparison of
 * A that decides its result.
 */
#include "cipher/key_wrap.h"

#include <cstring>

#include "core/constant_time.h"
#include "quillon.h"

namespace quillon::cipher {
namespace {

constexpr std::uint8_t kDefaultIntegrity[kWrapBlockSize] = {0xA6, 0xA6, 0xA6, 0xA6,
                                                            0xA6, 0xA6, 0xA6, 0xA6};

}  // namespace

std::int32_t WrapCipher::init(std::uint32_t type, const std::uint8_t* key, std::size_t key_length,
                              bool decrypt) {
  if (!valid_wrap_type(type)) return QN_BAD_ARGUMENT;
  tdes_ = type == kWrapTypeTdes;
  decrypt_ = decrypt;
  if (tdes_) {
    if (key_length != kTdesKeySize) return QN_BAD_ARGUMENT;
    tdes_cipher_.init(key, decrypt ? Tdes::Direction::kDecrypt : Tdes::Direction::kEncrypt);
    return QN_OK;
  }
  // The key length alone picks the AES variant: kWrapTypeAes128 with a 32-byte key is accepted.
  const bool ok = decrypt ? aes_.init_decrypt(key, key_length) : aes_.init_encrypt(key, key_length);
  return ok ? QN_OK : QN_WRAP_BAD_KEY_LENGTH;
}

void WrapCipher::init_aes(const Aes& schedule, bool decrypt) {
  tdes_ = false;
  decrypt_ = decrypt;
  aes_ = schedule;
}

void WrapCipher::crypt(std::uint8_t* block) const {
  if (tdes_) {
    // CBC advances the chain as it runs, so each call starts from fresh zeros to keep one step
    // independent of the last.
    std::uint8_t chain[kTdesBlockSize] = {};
    if (decrypt_) {
      tdes_cipher_.decrypt_cbc(chain, block, block, 2);
    } else {
      tdes_cipher_.encrypt_cbc(chain, block, block, 2);
    }
    return;
  }
  if (decrypt_) {
    aes_.decrypt_ecb(block, block, 1);
  } else {
    aes_.encrypt_ecb(block, block, 1);
  }
}

void WrapCipher::wipe() { explicit_bzero(this, sizeof *this); }

// RFC 3394 section 2.2.1, index-based form, with t entering only the last byte of A.
void wrap_blocks(const WrapCipher& cipher, const std::uint8_t* integrity, std::uint8_t* buffer,
                 std::size_t n) {
  std::uint8_t block[16];
  std::memcpy(block, integrity != nullptr ? integrity : kDefaultIntegrity, kWrapBlockSize);
  std::size_t t = 0;
  for (int j = 0; j < 6; ++j) {
    for (std::size_t i = 1; i <= n; ++i) {
      std::uint8_t* r = buffer + 8 * i;
      std::memcpy(block + 8, r, 8);
      cipher.crypt(block);
      ++t;
      // The cast keeps t mod 256: with n = 43, step 256 XORs 0 and step 257 XORs 1.
      block[7] ^= static_cast<std::uint8_t>(t);
      std::memcpy(r, block + 8, 8);
    }
  }
  std::memcpy(buffer, block, kWrapBlockSize);
  explicit_bzero(block, sizeof block);
}

// RFC 3394 section 2.2.2, index-based form, with the same counter rule.
bool unwrap_blocks(const WrapCipher& cipher, const std::uint8_t* integrity, std::uint8_t* buffer,
                   std::size_t n) {
  std::uint8_t block[16];
  std::memcpy(block, buffer, kWrapBlockSize);
  std::size_t t = 6 * n;
  for (int j = 5; j >= 0; --j) {
    for (std::size_t i = n; i >= 1; --i) {
      std::uint8_t* r = buffer + 8 * i;
      // The counter comes off A before decryption, since wrapping applied it after encryption; t
      // starts at 6n, the value of the last wrap step.
      block[7] ^= static_cast<std::uint8_t>(t);
      --t;
      std::memcpy(block + 8, r, 8);
      cipher.crypt(block);
      std::memcpy(r, block + 8, 8);
    }
  }
  std::memcpy(buffer, block, kWrapBlockSize);
  explicit_bzero(block, sizeof block);
  return core::equal_in_constant_time(buffer, integrity != nullptr ? integrity : kDefaultIntegrity,
                                      kWrapBlockSize);
}

}  // namespace quillon::cipher
