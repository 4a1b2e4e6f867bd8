// The signature exports: signing and verifying digests, certifying public keys and checking
// certificate chains, and checking that a public key belongs to a private key.
#include <cstdint>
#include <span>

#include "core/export_guard.h"
#include "core/method_tables.h"
#include "core/session_check.h"
#include "math/bigint.h"
#include "pk/method_context.h"
#include "pk/session_draw_source.h"
#include "quillon.h"
#include "sig/rsa_pkcs1.h"
#include "sig/session_keys.h"
#include "sig/signature.h"
#include "sig/signed_public_key.h"

namespace {

using quillon::core::guarded;
using quillon::core::kFamilyEcc;
using quillon::core::kFamilyRsa;
using quillon::core::SessionCheck;
using Bytes = std::span<const std::uint8_t>;

const quillon::ec::Curve* session_curve(QN_Session& s) {
  const quillon::pk::MethodContext* context = quillon::pk::method_context(s);
  return context != nullptr ? context->curve : nullptr;
}

quillon::sig::SigningKey signing_key(QN_Session& s) {
  quillon::sig::SigningKey key;
  key.method_id = s.method_id;
  key.curve = session_curve(s);
  key.ecc_private = quillon::sig::user_ecc_private_key(s);
  key.rsa_private = quillon::sig::user_rsa_private_key(s);
  return key;
}

// The key part of a public key blob, read by the blob's own method byte; every length is
// checked against the bytes given. Empty when the blob is too short or its byte is unknown.
Bytes blob_key_part(const std::uint8_t* blob, std::uint32_t length) {
  if (length == 0) return {};
  const std::uint32_t part = quillon::core::public_key_part_length(blob[0]);
  if (part == 0 || length - 1 < part) return {};
  return {blob + 1, part};
}

// The key part of the logged-in user's own public key.
Bytes own_key_part(const QN_Session& s) {
  const Bytes blob = quillon::sig::user_public_key(s);
  return blob_key_part(blob.data(), static_cast<std::uint32_t>(blob.size()));
}

bool data_present(const void* p, std::uint32_t length) { return p != nullptr || length == 0; }

}  // namespace

extern "C" {

// Check order: session (33), active (-20), length pointer (4097), role 'U' (-10), method
// family (769), room for the signature (-21), signature pointer (4097), digest (4097; RSA:
// its length, 7).
QN_API int32_t QN_Sign(int32_t session, const void* digest, uint32_t digest_length,
                       uint8_t* signature, uint32_t* signature_length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session).active().not_null(signature_length).role(QN_ROLE_USER);
    if (!check) return check.status();
    QN_Session& s = check.session();
    const std::int32_t family = quillon::core::method_family(s.method_id);
    check.require(family != QN_UNKNOWN_METHOD, QN_UNKNOWN_METHOD);
    if (!check) return check.status();
    const quillon::sig::SigningKey key = signing_key(s);
    const std::size_t needed = quillon::sig::signature_length_of(key);
    if (needed == 0) return QN_MATH_ERROR;
    check.output_room(signature_length, static_cast<std::uint32_t>(needed))
        .not_null(signature)
        .require(data_present(digest, digest_length), QN_NULL_POINTER);
    if (family == kFamilyRsa) {
      check.require(!quillon::sig::digest_info_prefix(digest_length).empty(), QN_BAD_ARGUMENT);
    }
    if (!check) return check.status();
    quillon::pk::SessionDrawSource rng(s);
    std::size_t written = 0;
    const std::int32_t status = quillon::sig::sign_digest(
        key, rng, Bytes(static_cast<const std::uint8_t*>(digest), digest_length),
        std::span(signature, needed), &written);
    if (status == QN_OK) *signature_length = static_cast<std::uint32_t>(written);
    return status;
  });
}

// Check order: session (33), role 'U' (-10), active (-20), method family (769), pointers
// (4097), the blob's method byte and length (7); then the verification.
QN_API int32_t QN_Verify(int32_t session, const uint8_t* public_key_blob, uint32_t blob_length,
                         const void* digest, int32_t digest_length, const uint8_t* signature,
                         uint32_t signature_length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session).role(QN_ROLE_USER).active();
    if (!check) return check.status();
    QN_Session& s = check.session();
    const std::int32_t family = quillon::core::method_family(s.method_id);
    check.require(family != QN_UNKNOWN_METHOD, QN_UNKNOWN_METHOD)
        .not_null(public_key_blob)
        .require(digest_length >= 0, QN_BAD_ARGUMENT);
    if (!check) return check.status();
    const auto digest_size = static_cast<std::uint32_t>(digest_length);
    check.require(data_present(digest, digest_size), QN_NULL_POINTER)
        .require(data_present(signature, signature_length), QN_NULL_POINTER);
    if (!check) return check.status();
    const Bytes key_part = blob_key_part(public_key_blob, blob_length);
    if (key_part.empty()) return QN_BAD_ARGUMENT;
    return quillon::sig::verify_digest(s.method_id, session_curve(s), key_part,
                                       Bytes(static_cast<const std::uint8_t*>(digest), digest_size),
                                       Bytes(signature, signature_length));
  });
}

// Check order: session (33), active (-20), role 'S' (-10), method family (769), blob (4097),
// length pointer (4097), 1 + P + S + E above UINT32_MAX (7), room for it (-21), output
// (4097), extra data (4097),
// then the blob's method byte, length and key part (7).
QN_API int32_t QN_Sign_Public_Key(int32_t session, const uint8_t* public_key_blob,
                                  uint32_t blob_length, const uint8_t* extra, uint32_t extra_length,
                                  uint8_t* out, uint32_t* out_length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session).active().role(QN_ROLE_SIGNER);
    if (!check) return check.status();
    QN_Session& s = check.session();
    check.require(quillon::core::method_family(s.method_id) != QN_UNKNOWN_METHOD, QN_UNKNOWN_METHOD)
        .not_null(public_key_blob)
        .not_null(out_length);
    if (!check) return check.status();
    const quillon::sig::SigningKey key = signing_key(s);
    if (quillon::sig::signature_length_of(key) == 0) return QN_MATH_ERROR;
    const std::size_t needed = quillon::sig::signed_public_key_length(key, extra_length);
    // A size the length argument cannot express is no buffer size a caller can offer.
    check.require(needed <= UINT32_MAX, QN_BAD_ARGUMENT)
        .output_room(out_length, static_cast<std::uint32_t>(needed))
        .not_null(out)
        .require(data_present(extra, extra_length), QN_NULL_POINTER);
    if (!check) return check.status();
    quillon::pk::SessionDrawSource rng(s);
    std::size_t written = 0;
    const std::int32_t status =
        quillon::sig::sign_public_key(key, rng, Bytes(public_key_blob, blob_length),
                                      Bytes(extra, extra_length), std::span(out, needed), &written);
    if (status == QN_OK) *out_length = static_cast<std::uint32_t>(written);
    return status;
  });
}

// Check order: session (33), active (-20), role 'U' (-10), method family (769), pointer
// (4097); then the chain (7 for anything that does not read).
QN_API int32_t QN_Verify_Signed_Public_Key(int32_t session, const uint8_t* signed_public_key,
                                           uint32_t length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session).active().role(QN_ROLE_USER);
    if (!check) return check.status();
    QN_Session& s = check.session();
    check.require(quillon::core::method_family(s.method_id) != QN_UNKNOWN_METHOD, QN_UNKNOWN_METHOD)
        .not_null(signed_public_key);
    if (!check) return check.status();
    const Bytes own = own_key_part(s);
    if (own.empty()) return QN_MATH_ERROR;
    return quillon::sig::verify_signed_public_key(s.method_id, session_curve(s),
                                                  Bytes(signed_public_key, length), own);
  });
}

// Check order: session (33), key slot unless -1 (33), active (-20); RSA methods answer 0 at
// once; then method family (769), blob (4097) and its method byte and length (7).
QN_API int32_t QN_Validate_Public_Key(int32_t session, int32_t key_slot,
                                      const uint8_t* public_key_blob, uint32_t length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session);
    if (key_slot != -1) check.key_slot(key_slot);
    check.active();
    if (!check) return check.status();
    QN_Session& s = check.session();
    const std::int32_t family = quillon::core::method_family(s.method_id);
    if (family == kFamilyRsa) return QN_OK;
    check.require(family == kFamilyEcc, QN_UNKNOWN_METHOD).not_null(public_key_blob);
    if (!check) return check.status();
    const Bytes key_part = blob_key_part(public_key_blob, length);
    if (key_part.empty()) return QN_BAD_ARGUMENT;
    const quillon::ec::Curve* curve = session_curve(s);
    quillon::math::BigInt d;
    if (key_slot == -1) {
      const quillon::math::BigInt* user = quillon::sig::user_ecc_private_key(s);
      if (user == nullptr) return QN_MATH_ERROR;
      d = *user;
    } else if (!d.set_bytes(Bytes(s.keys.bytes(key_slot), s.keys.length(key_slot)))) {
      return QN_BAD_ARGUMENT;
    }
    if (curve == nullptr) return QN_MATH_ERROR;
    quillon::ec::Point q;
    curve->multiply_base(q, d);
    quillon::math::BigInt x;
    quillon::math::BigInt y;
    const std::size_t half = key_part.size() / 2;
    quillon::math::BigInt bx;
    quillon::math::BigInt by;
    const bool same = curve->get_affine(q, &x, &y) && bx.set_bytes(key_part.first(half)) &&
                      by.set_bytes(key_part.subspan(half)) && x == bx && y == by;
    return same ? QN_OK : QN_POINT_NOT_ON_CURVE;
  });
}

}  // extern "C"
