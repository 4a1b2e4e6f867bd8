/*
 * Pads data and wraps or unwraps keys as two separate steps: wrapping expects input that is
 * already padded, and unwrapping returns it with the padding still on. Both wrap directions ask
 * standard_wrap for the branch, so they agree on when OpenSSL's AES wrap is used and when the
 * six-pass loop over crypt_block runs. Wrapped output is 8 bytes longer than its input.
 */
#include "testing/support/key_wrap_oracle.h"

#include <openssl/evp.h>

#include <cstring>

namespace vaulder::test_support {
namespace {

// One 16-byte block of the wrap's block cipher in the given direction.
void crypt_block(std::uint32_t type, const Bytes& key, bool encrypt, std::uint8_t* b) {
  const EVP_CIPHER* cipher = type == 16   ? EVP_des_ede3_cbc()
                             : type == 32 ? EVP_aes_128_ecb()
                             : type == 64 ? EVP_aes_192_ecb()
                                          : EVP_aes_256_ecb();
  // Eight bytes is the DES block size; the ECB ciphers ignore it. Starting from it on each call
  // keeps TDES chaining inside one 16-byte block.
  const std::uint8_t zero_iv[8] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), zero_iv, encrypt ? 1 : 0);
  // With padding on, decryption would hold back the last block, and no final call follows to fetch
  // it.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  EVP_CipherUpdate(ctx, b, &n, b, 16);
  EVP_CIPHER_CTX_free(ctx);
}

const EVP_CIPHER* aes_wrap_cipher(std::size_t key_length) {
  return key_length == 16   ? EVP_aes_128_wrap()
         : key_length == 24 ? EVP_aes_192_wrap()
                            : EVP_aes_256_wrap();
}

// Where RFC 3394 and the library's wrap agree, OpenSSL's own AES wrap is the oracle.
bool standard_wrap(std::uint32_t type, std::size_t blocks) {
  // The last step number is 6 * blocks: 42 blocks reach 252, which fits in one byte, but 43 reach
  // 258, where the standard also changes a higher byte.
  return type != 16 && blocks >= 2 && blocks <= 42;
}

}  // namespace

Bytes compose_pad(Bytes data, std::size_t block) {
  const std::size_t total = (data.size() / block + 1) * block;
  // 0x42 becomes 0x43, while 0x41 stays and is followed by 0x80. Either way the last non-zero byte
  // marks where the data ends.
  if (!data.empty() && (data.back() & 1) == 0) {
    data.back() |= 1;
  } else {
    data.push_back(0x80);
  }
  data.resize(total, 0);
  return data;
}

std::optional<Bytes> compose_unpad(Bytes padded) {
  while (!padded.empty() && padded.back() == 0) padded.pop_back();
  if (padded.empty()) return std::nullopt;
  const std::uint8_t b = padded.back();
  // Odd means the bit was set by padding, so 0x43 returns to 0x42; even means an appended marker,
  // which is removed.
  if (b & 1) {
    padded.back() = static_cast<std::uint8_t>(b & 0xFE);
  } else {
    padded.pop_back();
  }
  return padded;
}

Bytes openssl_key_wrap(std::uint32_t type, const Bytes& key, const Bytes& padded) {
  const std::size_t n = padded.size() / 8;
  Bytes out(padded.size() + 8);
  if (standard_wrap(type, n)) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, aes_wrap_cipher(key.size()), nullptr, key.data(), nullptr);
    int length = 0;
    EVP_EncryptUpdate(ctx, out.data(), &length, padded.data(), static_cast<int>(padded.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
  }
  std::memset(out.data(), 0xA6, 8);
  std::memcpy(out.data() + 8, padded.data(), padded.size());
  std::uint8_t b[16];
  // The first half of b carries the integrity value from step to step; the second half is loaded
  // with each data block in turn.
  std::memcpy(b, out.data(), 8);
  std::size_t t = 0;
  for (int j = 0; j < 6; ++j) {
    for (std::size_t i = 1; i <= n; ++i) {
      std::memcpy(b + 8, &out[8 * i], 8);
      crypt_block(type, key, true, b);
      b[7] ^= static_cast<std::uint8_t>(++t);
      std::memcpy(&out[8 * i], b + 8, 8);
    }
  }
  std::memcpy(out.data(), b, 8);
  return out;
}

std::optional<Bytes> openssl_key_unwrap(std::uint32_t type, const Bytes& key,
                                        const Bytes& wrapped) {
  if (wrapped.size() < 16 || wrapped.size() % 8 != 0) return std::nullopt;
  const std::size_t n = wrapped.size() / 8 - 1;
  Bytes out(wrapped.size() - 8);
  if (standard_wrap(type, n)) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, aes_wrap_cipher(key.size()), nullptr, key.data(), nullptr);
    int length = 0;
    const int ok = EVP_DecryptUpdate(ctx, out.data(), &length, wrapped.data(),
                                     static_cast<int>(wrapped.size()));
    EVP_CIPHER_CTX_free(ctx);
    if (ok != 1 || length != static_cast<int>(out.size())) return std::nullopt;
    return out;
  }
  Bytes r = wrapped;
  std::uint8_t b[16];
  std::memcpy(b, r.data(), 8);
  // Unwrapping starts at the last step number, 12 for two blocks, and counts down, undoing the XOR
  // before each decryption.
  std::size_t t = 6 * n;
  for (int j = 5; j >= 0; --j) {
    for (std::size_t i = n; i >= 1; --i) {
      b[7] ^= static_cast<std::uint8_t>(t--);
      std::memcpy(b + 8, &r[8 * i], 8);
      crypt_block(type, key, false, b);
      std::memcpy(&r[8 * i], b + 8, 8);
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (b[i] != 0xA6) return std::nullopt;
  }
  std::memcpy(out.data(), r.data() + 8, out.size());
  return out;
}

}  // namespace vaulder::test_support
