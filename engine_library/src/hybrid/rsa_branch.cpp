/*
 * Encrypts and decrypts single RSA-OAEP blocks for a session. The recipient's key is validated
 * once and kept in the context as raw bytes, which each encryption parses again. Decryption takes
 * the private key from the session instead. Block sizes follow from the modulus size of the
 * session's method.
 */
#include "hybrid/rsa_branch.h"

#include <strings.h>

#include <algorithm>
#include <span>
#include <vector>

#include "agree/session_keys.h"
#include "core/method_tables.h"
#include "hybrid/oaep.h"
#include "pk/session_draw_source.h"
#include "pk/session_random.h"
#include "quillon.h"
#include "rsa/rsa_key.h"
#include "rsa/rsa_ops.h"

namespace quillon::hybrid {
namespace {

std::uint32_t modulus_bits(const QN_Session& s) {
  std::uint32_t bits = 0;
  return core::rsa_modulus_bits(s.method_id, &bits) == QN_OK ? bits : 0;
}

// 1024 bits give 127, one byte less than the 128-byte block, so the encoding read as a number
// stays below the modulus.
std::uint32_t encoded_length(const QN_Session& s) { return (modulus_bits(s) - 1) / 8; }

}  // namespace

std::uint32_t rsa_block_length(const QN_Session& s) { return modulus_bits(s) / 8; }

std::uint32_t rsa_output_room(const QN_Session& s, std::uint32_t length) {
  const std::uint32_t k = rsa_block_length(s);
  // The overhead of 41 plus the byte by which the encoding is shorter than k. With k = 128 a piece
  // is 86 bytes, so 86 bytes need one block and 87 need two, or 256 bytes of output.
  const std::uint32_t piece = k - (kOaepOverhead + 1);
  const std::uint32_t blocks = length == 0 ? 1 : (length + piece - 1) / piece;
  return blocks * k;
}

std::int32_t rsa_store_recipient(const QN_Session& s, const std::uint8_t* blob,
                                 AsymmetricContext& c) {
  const std::uint32_t part = core::public_key_part_length(s.method_id);
  // Bounds the copy into c.rsa_key below.
  if (part == 0 || part > kMaxRsaKeyPart) return QN_BAD_ARGUMENT;
  quillon::rsa::PublicKey key;
  // The key part starts after the blob's first byte. A key that parses but has a modulus of
  // another byte length is refused too, as the output sizes are computed from the session's
  // method.
  if (quillon::rsa::read_public_form(std::span(blob + 1, part), key) != QN_OK ||
      key.n.byte_length() != rsa_block_length(s)) {
    return QN_BAD_ARGUMENT;
  }
  // Copied only after both checks, so a refused blob leaves the context unchanged.
  std::copy_n(blob + 1, part, c.rsa_key);
  c.rsa_key_length = part;
  return QN_OK;
}

std::int32_t rsa_encrypt_block(QN_Session& s, const AsymmetricContext& c, const std::uint8_t* in,
                               std::uint32_t length, std::uint8_t* out) {
  const std::uint32_t em_length = encoded_length(s);
  if (em_length < kOaepOverhead || length > em_length - kOaepOverhead) return QN_BAD_ARGUMENT;
  quillon::rsa::PublicKey key;
  if (quillon::rsa::read_public_form(std::span(c.rsa_key, c.rsa_key_length), key) != QN_OK) {
    return QN_BAD_ARGUMENT;
  }
  // Replaces whatever exponent was read from the stored key.
  key.e = quillon::rsa::kPublicExponent;
  std::uint8_t seed[kOaepSeedSize];
  std::uint32_t count = 0;
  // 160 bits fill the 20-byte seed. Each block draws its own, so equal plaintext blocks give
  // different ciphertext.
  const std::int32_t drawn = quillon::pk::session_random_bits(s, 8 * kOaepSeedSize, seed, &count);
  if (drawn != QN_OK) return drawn;
  std::vector<std::uint8_t> em(em_length);
  std::int32_t status =
      oaep_encode(std::span(in, length), label_text(c.label), seed, std::span(em));
  std::size_t written = 0;
  if (status == QN_OK) {
    status = quillon::rsa::public_op(key, em, std::span(out, rsa_block_length(s)), &written);
  }
  // Both are wiped whether or not the operation worked, as the encoding and seed together reveal
  // the message.
  explicit_bzero(seed, sizeof seed);
  explicit_bzero(em.data(), em.size());
  return status;
}

std::int32_t rsa_decrypt_block(QN_Session& s, Label label, const std::uint8_t* in,
                               std::uint32_t length, std::uint8_t* out, std::uint32_t* out_length) {
  quillon::rsa::PrivateKey* key = agree::user_rsa_private_key(s);
  if (key == nullptr) return QN_NOT_LOGGED_IN;
  // Blinding factors of the private operation come from the session's generator.
  quillon::pk::SessionDrawSource draws(s);
  std::vector<std::uint8_t> m(rsa_block_length(s));
  std::size_t m_length = 0;
  std::int32_t status =
      quillon::rsa::private_plain(*key, draws, std::span(in, length), m, &m_length);
  std::size_t message_length = 0;
  if (status == QN_OK) {
    // m_length can be below the encoding length when the result has leading zero bytes;
    // oaep_decode restores them by aligning to the right.
    status = oaep_decode(std::span(m.data(), m_length), encoded_length(s), label_text(label), out,
                         &message_length);
  }
  explicit_bzero(m.data(), m.size());
  // On failure the caller's length is left as it was.
  if (status == QN_OK) *out_length = static_cast<std::uint32_t>(message_length);
  return status;
}

}  // namespace quillon::hybrid
