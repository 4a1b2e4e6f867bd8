/*
 * Wraps a private key that already sits in one of the session's key slots into a new user blob.
 * Both entry points begin with the same layout step, which fixes the field sizes by method family,
 * so the reported length and the written bytes agree as long as session and request stay unchanged
 * between the calls. Writing then draws a salt, derives the blob key from it, settles the public
 * key, draws a seed, builds the plain inner record and seals it into the output.
 */
#include "user/key_material.h"

#include <cstring>
#include <span>

#include "core/byte_order.h"
#include "core/callbacks.h"
#include "core/method_tables.h"
#include "keys/public_key_blob.h"
#include "pk/session_random.h"
#include "quillon.h"
#include "sig/session_keys.h"
#include "user/blob_key.h"
#include "user/user_blob.h"

namespace quillon::user {
namespace {

constexpr std::size_t kU16 = 2;

// Sizes of the two key fields in the inner record. The RSA sizes include a two-byte length prefix
// each: a 256-byte modulus has a key part of 262 bytes and a public_field of 264. ECC fields have
// no prefix.
struct Layout {
  std::int32_t family;
  std::uint32_t private_field;  // L, or slot length + 2
  std::uint32_t public_field;   // 2L, or modulus bytes + 8
};

std::int32_t layout_for(const QN_Session& session, const KeyMaterialRequest& request, Layout* out) {
  const std::int32_t family = core::method_family(session.method_id);
  if (family == QN_UNKNOWN_METHOD) return QN_UNKNOWN_METHOD;
  const std::uint32_t slot_length = session.keys.length(request.private_slot);
  if (family == core::kFamilyEcc) {
    std::uint32_t l = 0;
    std::uint32_t p = 0;
    static_cast<void>(core::ecc_key_lengths(session.method_id, &l, &p));
    // With no length prefix in an ECC record, a slot key of another size would shift the fields
    // after it.
    if (slot_length != l) return QN_BAD_ARGUMENT;
    *out = Layout{family, l, p};
    return QN_OK;
  }
  *out = Layout{family, slot_length + static_cast<std::uint32_t>(kU16),
                core::public_key_part_length(session.method_id) + static_cast<std::uint32_t>(kU16)};
  return QN_OK;
}

// The key part of the public key to write: the caller's blob (role 'D') or the session's own
// public key blob (role 'S'). It must have exactly the key part the layout expects.
std::int32_t public_part(const QN_Session& session, const KeyMaterialRequest& request,
                         const Layout& layout, std::span<const std::uint8_t>* out) {
  // The layout counts the RSA prefix but a parsed key part does not, so 264 becomes 262 here.
  const std::uint32_t expected =
      layout.public_field - (layout.family == core::kFamilyRsa ? kU16 : 0);
  const std::uint8_t* blob = request.public_key_blob;
  std::size_t length = request.public_key_blob_length;
  if (blob == nullptr) {
    const std::span<const std::uint8_t> own = quillon::sig::user_public_key(session);
    blob = own.data();
    length = own.size();
  }
  keys::PublicKeyBlob parsed{};
  if (keys::parse_public_key_blob(blob, length, &parsed) != QN_OK ||
      parsed.key_part_length != expected) {
    return QN_BAD_ARGUMENT;
  }
  *out = {parsed.key_part, parsed.key_part_length};
  return QN_OK;
}

}  // namespace

std::int32_t key_material_length(const QN_Session& session, const KeyMaterialRequest& request,
                                 std::uint32_t* needed) {
  Layout layout{};
  if (const std::int32_t s = layout_for(session, request, &layout); s != QN_OK) return s;
  // Method and role bytes, the two key fields, a seed length byte, then a seed as long as the
  // salt. ECC with L = 32 and a 32-byte salt gives 2 + 32 + 64 + 1 + 32 = 131.
  const std::size_t inner =
      2 + layout.private_field + layout.public_field + 1 + request.salt_length;
  *needed = static_cast<std::uint32_t>(blob_length(request.salt_length, inner));
  return QN_OK;
}

std::int32_t write_key_material(QN_Session& session, const KeyMaterialRequest& request,
                                std::uint8_t* out) {
  Layout layout{};
  if (const std::int32_t s = layout_for(session, request, &layout); s != QN_OK) return s;
  const std::size_t s_length = request.salt_length;
  // The caller must keep salt_length within kMaxMaterialSalt, the size of this buffer and of the
  // seed's.
  std::uint8_t salt[kMaxMaterialSalt];
  if (const std::int32_t s = quillon::pk::session_random_bytes(session, salt, s_length); s != QN_OK)
    return s;
  std::uint8_t key[kBlobKeyLength];
  const Password password(request.passphrase, request.passphrase_length, request.user_id,
                          request.user_id_length);
  if (const std::int32_t s = derive_blob_key(password, salt, s_length, request.hash_id, key);
      s != QN_OK) {
    return s;
  }

  std::span<const std::uint8_t> part;
  // A refused public key is kept in status, not returned, so control still reaches the wipes at
  // the end.
  std::int32_t status = public_part(session, request, layout, &part);
  std::uint8_t seed[kMaxMaterialSalt];
  if (status == QN_OK) status = quillon::pk::session_random_bytes(session, seed, s_length);
  if (status == QN_RNG_TEST_FAILED) return status;
  const std::size_t inner_length = 2 + layout.private_field + layout.public_field + 1 + s_length;
  const SecretBlock inner(inner_length);
  const SecretBlock public_field(layout.public_field);
  if (status == QN_OK && (inner.get() == nullptr || public_field.get() == nullptr)) {
    status = QN_NO_RESOURCE;
  }
  if (status == QN_OK) {
    std::uint8_t* p = public_field.get();
    if (layout.family == core::kFamilyRsa) {
      core::store_le16(p, static_cast<std::uint16_t>(part.size()));
      p += kU16;
    }
    // public_part has matched the size to the layout, so prefix and key part fill public_field
    // exactly.
    std::memcpy(p, part.data(), part.size());
    const InnerRecord record{static_cast<std::uint8_t>(session.method_id),
                             request.role,
                             layout.family,
                             session.keys.bytes(request.private_slot),
                             session.keys.length(request.private_slot),
                             public_field.get(),
                             layout.public_field,
                             seed,
                             static_cast<std::uint32_t>(s_length)};
    write_inner_record(record, inner.get());
    // A wrap size code that has no key length is turned away before seal_blob would use it.
    status = core::key_length(session.wrap_size_code) == 0
                 ? QN_MATH_ERROR
                 : seal_blob(session.wrap_size_code, request.hash_id, salt, s_length, key,
                             inner.get(), inner_length, out);
  }
  explicit_bzero(key, sizeof key);
  explicit_bzero(seed, sizeof seed);
  return status;
}

}  // namespace quillon::user
