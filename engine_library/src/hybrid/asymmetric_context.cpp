/*
 * Carries out hybrid encryption and decryption as init, update and finalize calls on a handle,
 * with an elliptic-curve branch and an RSA branch. Encryption agrees on the ECC keys or stores the
 * RSA recipient at init; ECC decryption can derive its keys only in the first update, from the
 * public key blob at the start of the header. For ECC the context carries the cipher and MAC state
 * between updates, and finalize produces or checks the MAC and closes the handle. Outputs are
 * sized by the caller, and a short buffer is answered with the length needed before the context
 * changes.
 */
#include "hybrid/asymmetric_context.h"

#include <algorithm>
#include <span>

#include "agree/key_agreement.h"
#include "agree/session_keys.h"
#include "core/byte_order.h"
#include "core/method_tables.h"
#include "core/sized_block.h"
#include "hybrid/rsa_branch.h"
#include "quillon.h"

namespace quillon::hybrid {
namespace {

bool is_ecc(const QN_Session& s) { return core::method_family(s.method_id) == core::kFamilyEcc; }

// The context of a handle in use that an Init of `direction` made, with the header that
// follows it; null for a handle of the other direction.
AsymmetricContext* context_of(QN_Session& s, std::int32_t handle, Direction direction) {
  // The size is compared with the bare struct first, because header_length may be read only once
  // the block is known to hold one. The exact size and the direction are checked after that.
  void* block = s.asymmetric.block(handle);
  if (block == nullptr || core::sized_block_size(block) < sizeof(AsymmetricContext)) {
    return nullptr;
  }
  auto* c = std::launder(static_cast<AsymmetricContext*>(block));
  if (core::sized_block_size(block) != sizeof(AsymmetricContext) + c->header_length ||
      c->direction != direction) {
    return nullptr;
  }
  return c;
}

// True when [a, a + a_length) and [b, b + b_length) share a byte.
bool overlap(const std::uint8_t* a, std::size_t a_length, const std::uint8_t* b,
             std::size_t b_length) {
  // The addresses are compared as integers because ordering pointers into unrelated arrays is not
  // defined. Ranges that merely touch do not overlap: [100, 116) and [116, 132) fail on 116 < 116.
  // An empty range overlaps nothing.
  const auto a0 = reinterpret_cast<std::uintptr_t>(a);
  const auto b0 = reinterpret_cast<std::uintptr_t>(b);
  return a_length != 0 && b_length != 0 && a0 < b0 + b_length && b0 < a0 + a_length;
}

// The header bytes start right behind the struct, in the extra room open_context asked for.
std::uint8_t* header_of(AsymmetricContext* c) { return reinterpret_cast<std::uint8_t*>(c + 1); }

// The key material is wiped while the block still belongs to this context; after the close c must
// not be used.
void close(QN_Session& s, std::int32_t handle, AsymmetricContext* c) {
  c->ecc.wipe();
  s.asymmetric.close(handle);
}

// The AES and MAC keys from the logged-in user's key and the other party's
// blob; the agreement's status on failure.
std::int32_t agree_keys(QN_Session& s, const std::uint8_t* blob, EccKeys& keys) {
  // keys is written only by the last step, so a failure before it leaves nothing to wipe. On
  // success the caller has to wipe keys.
  const quillon::ec::Curve* curve = nullptr;
  if (const std::int32_t st = agree::session_curve(s, &curve); st != QN_OK) return st;
  quillon::ec::Point q;
  if (const std::int32_t st = agree::blob_point(s, *curve, blob, q); st != QN_OK) return st;
  quillon::math::BigInt d;
  if (const std::int32_t st = agree::user_private_scalar(s, d); st != QN_OK) return st;
  quillon::math::BigInt x;
  if (const std::int32_t st = agree::agree_x(*curve, d, q, x); st != QN_OK) return st;
  derive_ecc_keys(x, keys);
  return QN_OK;
}

// One block holds the struct and the header. The value-initialisation zeroes header_done, which
// the first update relies on; the label and the keys are left to the caller.
std::int32_t open_context(QN_Session& s, Direction direction, std::uint32_t header_length,
                          std::uint32_t* handle, AsymmetricContext** context) {
  void* block = nullptr;
  const std::int32_t st =
      s.asymmetric.open_block(sizeof(AsymmetricContext) + header_length, handle, &block);
  if (st != QN_OK) return st;
  *context = ::new (block) AsymmetricContext();
  (*context)->direction = direction;
  (*context)->header_length = header_length;
  return QN_OK;
}

}  // namespace

std::int32_t encrypt_init(QN_Session& s, const std::uint8_t* blob, const std::uint8_t* header,
                          std::uint32_t header_length, bool one_shot, std::uint32_t* handle) {
  if (blob == nullptr || handle == nullptr) return QN_NULL_POINTER;
  const bool ecc = is_ecc(s);
  if (!ecc && core::method_family(s.method_id) != core::kFamilyRsa) return QN_UNKNOWN_METHOD;
  if (!ecc) {
    // The recipient's key is checked into a local context first, so a bad blob is refused before a
    // handle is opened. The header arguments are not looked at in this branch.
    AsymmetricContext probe{};
    if (const std::int32_t st = rsa_store_recipient(s, blob, probe); st != QN_OK) return st;
    AsymmetricContext* c = nullptr;
    if (const std::int32_t st = open_context(s, Direction::kEncrypt, 0, handle, &c); st != QN_OK)
      return st;
    std::copy_n(probe.rsa_key, probe.rsa_key_length, c->rsa_key);
    c->rsa_key_length = probe.rsa_key_length;
    c->label = label_for(false, one_shot);
    return QN_OK;
  }
  if (header == nullptr && header_length != 0) return QN_NULL_POINTER;
  EccKeys keys;
  // The agreement comes before the open, so its failure leaves no handle to close. A failing open
  // still falls through to the wipe of keys below.
  if (const std::int32_t st = agree_keys(s, blob, keys); st != QN_OK) return st;
  AsymmetricContext* c = nullptr;
  const std::int32_t st = open_context(s, Direction::kEncrypt, header_length, handle, &c);
  if (st == QN_OK) {
    // The header is copied because it is written out only by the first update, when the caller's
    // buffer may be gone.
    if (header_length != 0) std::copy_n(header, header_length, header_of(c));
    c->label = label_for(true, one_shot);
    c->ecc.init_encrypt(keys);
  }
  keys.wipe();
  return st;
}

std::int32_t encrypt_update(QN_Session& s, std::int32_t handle, const std::uint8_t* in,
                            std::uint32_t length, std::uint8_t* out, std::uint32_t* out_length) {
  AsymmetricContext* c = context_of(s, handle, Direction::kEncrypt);
  if (c == nullptr) return QN_NOT_IN_USE;
  if (out_length == nullptr) return QN_NULL_POINTER;
  if (!is_ecc(s)) {
    // The room asked for comes from rsa_output_room, while the length reported on success is one
    // RSA block.
    const std::uint32_t room = rsa_output_room(s, length);
    if (*out_length < room) {
      *out_length = room;
      return QN_BUFFER_TOO_SMALL;
    }
    if (out == nullptr || (in == nullptr && length != 0)) return QN_NULL_POINTER;
    const std::int32_t st = rsa_encrypt_block(s, *c, in, length, out);
    if (st == QN_OK) *out_length = rsa_block_length(s);
    return st;
  }
  // Added in 64 bits: with length 0xFFFFFFFF a 32-bit sum would wrap to a tiny number and let a
  // short buffer through. The header is counted in later updates too, although only the first one
  // writes it.
  const std::uint64_t room = std::uint64_t{c->header_length} + length + kMacSize;
  if (room > 0xFFFFFFFFu) return QN_BAD_ARGUMENT;
  if (*out_length < room) {
    *out_length = static_cast<std::uint32_t>(room);
    return QN_BUFFER_TOO_SMALL;
  }
  if (out == nullptr || (in == nullptr && length != 0)) return QN_NULL_POINTER;
  // The header and the padded chunk are written before the chunk has been read whole, so an
  // output that overlaps the input would encrypt the header in its place.
  const std::size_t header_part = c->header_done == 0 ? kHeaderLengthField + c->header_length : 0;
  if (overlap(in, length, out, header_part + chunk_ciphertext_length(length))) {
    return QN_BAD_ARGUMENT;
  }
  std::uint32_t written = 0;
  // Only the first update writes the length field and the header. With a 65-byte header the chunk
  // starts at 4 + 65 = 69.
  if (c->header_done == 0) {
    core::store_le32(out, c->header_length);
    std::copy_n(header_of(c), c->header_length, out + kHeaderLengthField);
    written = kHeaderLengthField + c->header_length;
    c->header_done = 1;
  }
  // Each update pads its own chunk, so the decrypting side must pass in the same chunks, one per
  // update.
  c->ecc.encrypt_chunk(std::span(in, length), out + written);
  *out_length = written + static_cast<std::uint32_t>(chunk_ciphertext_length(length));
  return QN_OK;
}

std::int32_t encrypt_finalize(QN_Session& s, std::int32_t handle, std::uint8_t* mac,
                              std::uint32_t* mac_length) {
  AsymmetricContext* c = context_of(s, handle, Direction::kEncrypt);
  if (c == nullptr) return QN_NOT_IN_USE;
  if (is_ecc(s)) {
    if (mac_length == nullptr) return QN_NULL_POINTER;
    // Argument errors return with the context still open, so the caller can repeat the call with a
    // larger buffer. Only a completed finalize closes the handle.
    if (*mac_length < kMacSize) {
      *mac_length = kMacSize;
      return QN_BUFFER_TOO_SMALL;
    }
    if (mac == nullptr) return QN_NULL_POINTER;
    c->ecc.finish(label_text(c->label), mac);
    *mac_length = kMacSize;
  }
  close(s, handle, c);
  return QN_OK;
}

// No key is set up here. The ECC keys follow from the header in the first update, and the RSA
// branch decrypts each block on its own.
std::int32_t decrypt_init(QN_Session& s, bool one_shot, std::uint32_t* handle) {
  if (handle == nullptr) return QN_NULL_POINTER;
  AsymmetricContext* c = nullptr;
  if (const std::int32_t st = open_context(s, Direction::kDecrypt, 0, handle, &c); st != QN_OK) {
    return st;
  }
  c->label = label_for(is_ecc(s), one_shot);
  return QN_OK;
}

std::int32_t decrypt_update(QN_Session& s, std::int32_t handle, const std::uint8_t* in,
                            std::uint32_t length, std::uint8_t* out, std::uint32_t* out_length) {
  AsymmetricContext* c = context_of(s, handle, Direction::kDecrypt);
  if (c == nullptr) return QN_NOT_IN_USE;
  if (out_length == nullptr || in == nullptr) return QN_NULL_POINTER;
  if (!is_ecc(s)) {
    const std::uint32_t k = rsa_block_length(s);
    if (*out_length < k) {
      *out_length = k;
      return QN_BUFFER_TOO_SMALL;
    }
    if (out == nullptr) return QN_NULL_POINTER;
    return rsa_decrypt_block(s, c->label, in, length, out, out_length);
  }
  // The first update starts with the length field H and H bytes of header: both
  // must lie inside the input, and the header must hold a whole public key
  // blob.
  std::uint32_t header_end = 0;
  if (c->header_done == 0) {
    // This test keeps the subtraction below from wrapping. Comparing h with length - 4, and not h
    // + 4 with length, keeps an h close to 2^32 from wrapping past the check.
    if (length < kHeaderLengthField) return QN_BAD_ARGUMENT;
    const std::uint32_t h = core::load_le32(in);
    if (h > length - kHeaderLengthField) return QN_BAD_ARGUMENT;
    header_end = kHeaderLengthField + h;
  }
  // What follows the header is the chunk: 117 input bytes with h = 65 leave 117 - 69 = 48. The
  // plaintext is never longer than that, so this is the room asked for.
  const std::uint32_t chunk = length - header_end;
  if (*out_length < chunk) {
    *out_length = chunk;
    return QN_BUFFER_TOO_SMALL;
  }
  if (out == nullptr) return QN_NULL_POINTER;
  // Checked before the key agreement, so a malformed chunk leaves the context as it was. The upper
  // limit is the size of the stack buffers in decrypt_chunk.
  if (chunk == 0 || chunk % kChunkBlock != 0 || chunk > kMaxDecryptChunk) return QN_BAD_ARGUMENT;
  if (c->header_done == 0) {
    // agree_keys takes the blob as a bare pointer, so its length has to be checked here. Header
    // bytes behind the blob are allowed and play no part in the keys.
    const std::uint32_t blob_length = 1 + core::public_key_part_length(s.method_id);
    if (header_end - kHeaderLengthField < blob_length) return QN_BAD_ARGUMENT;
    EccKeys keys;
    const std::int32_t st = agree_keys(s, in + kHeaderLengthField, keys);
    if (st == QN_OK) c->ecc.init_decrypt(keys);
    keys.wipe();
    if (st != QN_OK) return st;
    // Set only once the keys are in place, so after a failed agreement the next update is again
    // read as the first.
    c->header_done = 1;
  }
  std::size_t plain = 0;
  // The plaintext is handed out before the MAC is compared, so the caller must not rely on it
  // until decrypt_finalize returns QN_OK.
  const std::int32_t st = c->ecc.decrypt_chunk(std::span(in + header_end, chunk), out, &plain);
  if (st == QN_OK) *out_length = static_cast<std::uint32_t>(plain);
  return st;
}

std::int32_t decrypt_finalize(QN_Session& s, std::int32_t handle, const std::uint8_t* mac,
                              std::uint32_t mac_length) {
  AsymmetricContext* c = context_of(s, handle, Direction::kDecrypt);
  if (c == nullptr) return QN_NOT_IN_USE;
  std::int32_t status = QN_OK;
  if (is_ecc(s)) {
    const std::span<const std::uint8_t> given =
        mac == nullptr ? std::span<const std::uint8_t>() : std::span(mac, mac_length);
    // Without a first update no MAC key was ever set, so the result is a mismatch and verify is
    // not called. A null mac becomes an empty span, which verify also reports as a mismatch.
    status =
        c->header_done != 0 ? c->ecc.verify(label_text(c->label), given) : QN_HYBRID_MAC_MISMATCH;
  }
  // The handle is closed whatever the outcome, so a second MAC cannot be tried on the same
  // context.
  close(s, handle, c);
  return status;
}

}  // namespace quillon::hybrid
