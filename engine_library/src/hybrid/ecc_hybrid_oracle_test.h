// The elliptic-curve hybrid ciphertext composed with OpenSSL alone: the ECDH x-coordinate,
// the hash-counter KDF over SHA-1, AES-128-ECB and the 64-byte-pad HMAC-SHA1, laid out as
// u32 LE header length | header | chunk | MAC over the chunk's first m ciphertext bytes and
// the label. Tests give the chunk's plaintext blocks already padded, so that they can
// compose ciphertexts an honest sender never writes.
#ifndef QUILLON_HYBRID_ECC_HYBRID_ORACLE_TEST_H
#define QUILLON_HYBRID_ECC_HYBRID_ORACLE_TEST_H

#include <openssl/evp.h>

#include <cstdint>
#include <span>

#include "agree/ec_oracle_test.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::hybrid::testing {

using agree::testing::BigInt;
using agree::testing::Bytes;

struct EccHybridKeys {
  Bytes aes;
  Bytes mac;
};

// K1 = KDF(x(d * Q), 16), K2 = KDF(K1, 36); AES key K2[0..16), MAC key K2[16..32).
inline EccHybridKeys ecc_hybrid_keys(const agree::testing::EcOracle& oracle, const BigInt& d,
                                     const Bytes& peer_blob) {
  const Bytes z = agree::testing::minimal_bytes(oracle.shared_x(d, peer_blob));
  const Bytes k1 = vaulder::test_support::openssl_hash_counter_kdf(z, {}, 16);
  const Bytes k2 = vaulder::test_support::openssl_hash_counter_kdf(k1, {}, 36);
  return {Bytes(k2.begin(), k2.begin() + 16), Bytes(k2.begin() + 16, k2.begin() + 32)};
}

// One-chunk ciphertext of `padded` (a multiple of 16 bytes) whose MAC covers the first
// `covered` ciphertext bytes, from the holder of d to the holder of recipient_blob.
inline Bytes compose_ecc_one_chunk(const agree::testing::EcOracle& oracle, const BigInt& d,
                                   const Bytes& recipient_blob, const Bytes& header,
                                   const Bytes& padded, std::size_t covered,
                                   std::span<const std::uint8_t> label) {
  const EccHybridKeys keys = ecc_hybrid_keys(oracle, d, recipient_blob);
  const Bytes chunk =
      vaulder::test_support::openssl_crypt(EVP_aes_128_ecb(), true, keys.aes, {}, padded);
  Bytes mac_input(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(covered));
  mac_input.insert(mac_input.end(), label.begin(), label.end());
  const Bytes mac = vaulder::test_support::openssl_hmac64(2, keys.mac, mac_input);
  Bytes out(4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(header.size() >> (8 * i));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), mac.begin(), mac.end());
  return out;
}

}  // namespace quillon::hybrid::testing

#endif  // QUILLON_HYBRID_ECC_HYBRID_ORACLE_TEST_H
