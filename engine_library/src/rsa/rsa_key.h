// RSA key records and their serialised forms.
//
// Public key serialised form (the key part of an RSA public key blob):
//   offset 0  u32 little-endian  e, the public exponent
//   offset 4  u16 little-endian  N, the byte length of n
//   offset 6  N bytes            n, big-endian, minimal length
//
// Private key serialised form (an RSA private key slot, the private key of a user blob):
//   u32 little-endian e, then n, d, p, q, dP, dQ, qInv in this order, each as a u16
//   little-endian byte length followed by the number big-endian in its minimal length.
//
// Readers check, before each field, that the bytes given still hold it; the lengths found are
// taken as they are (a form may be followed by further bytes, which are not read).
#ifndef QUILLON_RSA_RSA_KEY_H
#define QUILLON_RSA_RSA_KEY_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "math/bigint.h"
#include "math/montgomery.h"

namespace quillon::rsa {

inline constexpr uint32_t kPublicExponent = 65537;

struct PublicKey {
  uint32_t e = 0;
  math::BigInt n;
};

// State derived from a private key for its private operations: the Montgomery contexts of
// n, p and q, and the current blinding pair (vi = r^e, vf = r^-1 mod n for a random r),
// squared after each use and drawn afresh every kBlindingUses operations. Never serialised.
struct PrivateKeyCache {
  static constexpr uint32_t kBlindingUses = 32;

  bool prepared = false;
  math::Montgomery mont_n;
  math::Montgomery mont_p;
  math::Montgomery mont_q;
  uint32_t blinding_uses = 0;  // 0: no pair drawn yet
  math::BigInt vi;
  math::BigInt vf;
};

struct PrivateKey {
  uint32_t e = 0;
  math::BigInt n;
  math::BigInt d;
  math::BigInt p;
  math::BigInt q;
  math::BigInt dp;    // d mod (p - 1)
  math::BigInt dq;    // d mod (q - 1)
  math::BigInt qinv;  // q^-1 mod p
  PrivateKeyCache cache;

  PublicKey public_key() const noexcept;
  // Wipes every number and the cache.
  void clear() noexcept;
};

// Byte length of the public form: 6 + the byte length of n.
size_t public_form_length(const PublicKey& key) noexcept;
// Writes the public form into out (at least public_form_length bytes); false, writing
// nothing, when out is too short or n needs more than 65535 bytes.
[[nodiscard]] bool write_public_form(const PublicKey& key, std::span<uint8_t> out) noexcept;
// Reads a public form from the start of `in`: 0, or QN_BAD_ARGUMENT when `in` is too short
// for a field.
[[nodiscard]] int32_t read_public_form(std::span<const uint8_t> in, PublicKey& out) noexcept;

size_t private_form_length(const PrivateKey& key) noexcept;
[[nodiscard]] bool write_private_form(const PrivateKey& key, std::span<uint8_t> out) noexcept;
// Reads a private form from the start of `in`: 0, or QN_BAD_ARGUMENT when `in` is too short
// for a field (the key is then cleared).
[[nodiscard]] int32_t read_private_form(std::span<const uint8_t> in, PrivateKey& out) noexcept;

}  // namespace quillon::rsa

#endif  // QUILLON_RSA_RSA_KEY_H
