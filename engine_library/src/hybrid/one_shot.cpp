// The one-shot hybrid operations: a key slot's bytes encrypted for a recipient,
// and such a ciphertext decrypted into a new key slot. Each opens, uses and
// closes one context.
#include <strings.h>

#include <algorithm>

#include "core/method_tables.h"
#include "hybrid/asymmetric_context.h"
#include "hybrid/rsa_branch.h"
#include "quillon.h"

namespace quillon::hybrid {
namespace {

bool is_ecc(const QN_Session& s) { return core::method_family(s.method_id) == core::kFamilyEcc; }

// Plaintext buffer of one-shot decryption: an ECC chunk of at most 128 bytes
// holds at most 127, an RSA secret is collected up to kMaxRsaSecret.
struct SecretBuffer {
  // The RSA loop in decrypt_secret checks the total only between blocks, so the extra 512 bytes
  // leave room for one more block that starts at or below kMaxRsaSecret.
  std::uint8_t bytes[kMaxRsaSecret + 512];
  ~SecretBuffer() { explicit_bzero(bytes, sizeof bytes); }
};

}  // namespace

// Works out the room first, so a caller can learn the size by passing a small *out_length. Then it
// opens a context, feeds the key through encrypt_update, as one chunk for ECC or in pieces for
// RSA, and finalizes. The output length and key type are written only on success.
std::int32_t encrypt_secret(QN_Session& s, const std::uint8_t* blob, const std::uint8_t* header,
                            std::uint32_t header_length, std::int32_t key_slot, std::uint8_t* out,
                            std::uint32_t* out_length, std::uint32_t* key_type) {
  if (out_length == nullptr) return QN_NULL_POINTER;
  const std::uint32_t key_length = s.keys.length(key_slot);
  const bool ecc = is_ecc(s);
  if (!ecc && core::method_family(s.method_id) != core::kFamilyRsa) return QN_UNKNOWN_METHOD;
  // The 40 extra bytes are the 4-byte length field, up to 16 bytes of padding and the 20-byte MAC.
  // The sum is taken in 64 bits so that it cannot wrap before the range check.
  const std::uint64_t room = ecc ? std::uint64_t{key_length} + header_length + 2 * kMacSize
                                 : rsa_output_room(s, key_length);
  if (room > 0xFFFFFFFFu) return QN_BAD_ARGUMENT;
  if (*out_length < room) {
    *out_length = static_cast<std::uint32_t>(room);
    return QN_BUFFER_TOO_SMALL;
  }
  // Checked after the size test, so a size query may pass null for both.
  if (out == nullptr || key_type == nullptr) return QN_NULL_POINTER;

  std::uint32_t handle = 0;
  if (const std::int32_t st = encrypt_init(s, blob, header, header_length, true, &handle);
      st != QN_OK) {
    return st;
  }
  const auto h = static_cast<std::int32_t>(handle);
  const std::uint8_t* key = s.keys.bytes(key_slot);
  std::uint32_t written = 0;
  std::int32_t status = QN_OK;
  if (ecc) {
    std::uint32_t n = *out_length;
    status = encrypt_update(s, h, key, key_length, out, &n);
    written = n;
  } else {
    // The most plaintext one block carries: 86 bytes for a 128-byte modulus.
    const std::uint32_t piece = rsa_block_length(s) - 42;
    std::uint32_t done = 0;
    // The body runs at least once, so an empty key still yields one block, matching the minimum in
    // rsa_output_room.
    do {
      const std::uint32_t take = std::min(piece, key_length - done);
      std::uint32_t n = *out_length - written;
      status = encrypt_update(s, h, key + done, take, out + written, &n);
      done += take;
      written += n;
    } while (status == QN_OK && done < key_length);
  }
  if (status == QN_RNG_TEST_FAILED) return status;  // the module is gone
  std::uint32_t mac_length = *out_length - written;
  // Runs even after a failed update so that the context does not stay open; the update's status is
  // then the one reported.
  const std::int32_t finished = encrypt_finalize(s, h, out + written, &mac_length);
  if (status != QN_OK) return status;
  if (finished != QN_OK) return finished;
  if (ecc) written += mac_length;
  *out_length = written;
  *key_type = s.keys.type(key_slot);
  return QN_OK;
}

// Takes the MAC off the end for ECC, or walks whole RSA blocks, collects the plaintext in a buffer
// that wipes itself on every return, and stores it as a key only after finalizing succeeds.
std::int32_t decrypt_secret(QN_Session& s, const std::uint8_t* data, std::uint32_t length,
                            std::uint32_t key_type, std::uint32_t* out_slot) {
  if (data == nullptr || out_slot == nullptr) return QN_NULL_POINTER;
  const bool ecc = is_ecc(s);
  if (!ecc && core::method_family(s.method_id) != core::kFamilyRsa) return QN_UNKNOWN_METHOD;
  const std::uint32_t k = ecc ? 0 : rsa_block_length(s);
  // An ECC ciphertext must at least hold its MAC; an RSA one must be a non-empty run of whole
  // blocks, since the loop reads k bytes at each step.
  if (ecc ? length < kMacSize : (length == 0 || length % k != 0)) return QN_BAD_ARGUMENT;

  std::uint32_t handle = 0;
  if (const std::int32_t st = decrypt_init(s, true, &handle); st != QN_OK) return st;
  const auto h = static_cast<std::int32_t>(handle);
  SecretBuffer plain;
  std::uint32_t plain_length = 0;
  std::int32_t status = QN_OK;
  if (ecc) {
    std::uint32_t n = sizeof plain.bytes;
    status = decrypt_update(s, h, data, length - kMacSize, plain.bytes, &n);
    plain_length = n;
  } else {
    for (std::uint32_t at = 0; status == QN_OK && at < length; at += k) {
      // Must precede the write, because the buffer has room for only one block beyond the limit.
      // The test after the loop catches an excess from the last block.
      if (plain_length > kMaxRsaSecret) {
        status = QN_BAD_ARGUMENT;
        break;
      }
      std::uint32_t n = k;
      status = decrypt_update(s, h, data + at, k, plain.bytes + plain_length, &n);
      plain_length += n;
    }
    if (status == QN_OK && plain_length > kMaxRsaSecret) status = QN_BAD_ARGUMENT;
  }
  if (status == QN_RNG_TEST_FAILED) return status;  // the module is gone
  // For ECC this is where the MAC is checked, so the plaintext gathered so far must not be used
  // before it returns QN_OK.
  const std::int32_t verified =
      decrypt_finalize(s, h, ecc ? data + length - kMacSize : nullptr, ecc ? kMacSize : 0);
  if (status != QN_OK) return status;
  if (verified != QN_OK) return verified;
  std::uint32_t slot = 0;
  if (s.keys.store(plain.bytes, plain_length, key_type, &slot) != QN_OK) return QN_NO_RESOURCE;
  *out_slot = slot;
  return QN_OK;
}

}  // namespace quillon::hybrid
