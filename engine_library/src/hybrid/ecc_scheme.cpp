#include "hybrid/ecc_scheme.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "agree/hash_counter_kdf.h"
#include "agree/key_agreement.h"
#include "cipher/padding.h"
#include "core/constant_time.h"
#include "core/method_tables.h"
#include "quillon.h"

namespace quillon::hybrid {

void EccKeys::wipe() { explicit_bzero(this, sizeof *this); }

void derive_ecc_keys(const quillon::math::BigInt& x, EccKeys& keys) {
  std::uint8_t k1[16];
  std::uint8_t k2[36];
  agree::derive_from_x(x, k1, sizeof k1);
  agree::hash_counter_kdf(k1, sizeof k1, nullptr, 0, k2, sizeof k2);
  std::copy_n(k2, 16, keys.aes);
  std::copy_n(k2 + 16, 16, keys.mac);
  explicit_bzero(k1, sizeof k1);
  explicit_bzero(k2, sizeof k2);
}

void EccScheme::init_encrypt(const EccKeys& keys) {
  static_cast<void>(aes_.init_encrypt(keys.aes, sizeof keys.aes));
  static_cast<void>(hmac_.init(QN_HASH_SHA1, keys.mac, sizeof keys.mac));
}

void EccScheme::init_decrypt(const EccKeys& keys) {
  static_cast<void>(aes_.init_decrypt(keys.aes, sizeof keys.aes));
  static_cast<void>(hmac_.init(QN_HASH_SHA1, keys.mac, sizeof keys.mac));
}

void EccScheme::encrypt_chunk(std::span<const std::uint8_t> in, std::uint8_t* out) {
  const std::size_t length = chunk_ciphertext_length(in.size());
  cipher::pad(in.data(), in.size(), kChunkBlock, out);
  aes_.encrypt_ecb(out, out, length / kChunkBlock);
  hmac_.update(out, in.size());
}

std::int32_t EccScheme::decrypt_chunk(std::span<const std::uint8_t> in, std::uint8_t* out,
                                      std::size_t* plain_length) {
  if (in.empty() || in.size() % kChunkBlock != 0 || in.size() > kMaxDecryptChunk) {
    return QN_BAD_ARGUMENT;
  }
  std::uint8_t plain[kMaxDecryptChunk];
  std::uint8_t data[kMaxDecryptChunk];
  aes_.decrypt_ecb(in.data(), plain, in.size() / kChunkBlock);
  std::size_t m = 0;
  // Only the padding an honest sender writes: the chunk's last C - m ciphertext bytes lie
  // outside the MAC, so this check is all that stands between a forged tail and a changed
  // secret. A forged last block still passes it by chance (about 1 in 256 for a chunk with
  // data in its last block); only a format whose MAC covers the whole chunk would close it.
  const bool ok = cipher::unpad_exact(plain, in.size(), kChunkBlock, data, &m);
  explicit_bzero(plain, sizeof plain);
  if (ok) {
    // The ciphertext goes to the MAC before the plaintext is written: `out` may lie over `in`
    // (in place, at the chunk's own position or anywhere else in it).
    hmac_.update(in.data(), m);
    std::memmove(out, data, m);
    *plain_length = m;
  }
  explicit_bzero(data, sizeof data);
  return ok ? QN_OK : QN_BAD_ARGUMENT;
}

void EccScheme::finish(std::span<const std::uint8_t> label, std::uint8_t mac[kMacSize]) {
  if (!label.empty()) hmac_.update(label.data(), label.size());
  hmac_.finish(mac);
}

std::int32_t EccScheme::verify(std::span<const std::uint8_t> label,
                               std::span<const std::uint8_t> mac) {
  std::uint8_t computed[kMacSize];
  finish(label, computed);
  const bool equal = mac.size() == kMacSize && mac.data() != nullptr &&
                     core::equal_in_constant_time(computed, mac.data(), kMacSize);
  explicit_bzero(computed, sizeof computed);
  return equal ? QN_OK : QN_HYBRID_MAC_MISMATCH;
}

void EccScheme::wipe() {
  aes_.wipe();
  hmac_.wipe();
}

}  // namespace quillon::hybrid
