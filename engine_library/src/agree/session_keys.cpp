/*
 * Connects a session's stored state to the curve arithmetic: it fetches the curve, private scalars
 * and peer points, then computes x(d * q) with two ways to avoid repeating a multiplication. One
 * is a memo filled as agreements happen; the other is a table filled ahead by
 * prepare_user_agreement and emptied by prepared_agree_x. Both hold x padded to the full
 * coordinate length, so a stored length can be checked against the curve, and both paths fall back
 * to agree_x.
 */
#include "agree/session_keys.h"

#include <string.h>

#include <span>

#include "agree/key_agreement.h"
#include "core/byte_order.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "sig/session_keys.h"

namespace quillon::agree {

std::int32_t session_curve(QN_Session& session, const quillon::ec::Curve** curve) {
  const quillon::pk::MethodContext* context = quillon::pk::method_context(session);
  // On failure the caller's curve pointer is left as it was, so the status must be checked before
  // using it.
  if (context == nullptr || context->curve == nullptr) return QN_UNKNOWN_METHOD;
  *curve = context->curve;
  return QN_OK;
}

std::int32_t user_private_scalar(const QN_Session& session, quillon::math::BigInt& d) {
  const quillon::math::BigInt* scalar = quillon::sig::user_ecc_private_key(session);
  if (scalar == nullptr) return QN_NOT_LOGGED_IN;
  d = *scalar;
  return QN_OK;
}

quillon::rsa::PrivateKey* user_rsa_private_key(const QN_Session& session) {
  return quillon::sig::user_rsa_private_key(session);
}

std::int32_t slot_or_user_scalar(const QN_Session& session, std::int32_t slot,
                                 quillon::math::BigInt& d) {
  // Slot -1 is not a real slot, so it is handled before the key table is asked. For other slots,
  // missing bytes give QN_NOT_IN_USE, and bytes that do not fit a BigInt give QN_BAD_ARGUMENT.
  if (slot == -1) return user_private_scalar(session, d);
  const std::uint8_t* bytes = session.keys.bytes(slot);
  if (bytes == nullptr) return QN_NOT_IN_USE;
  return d.set_bytes(std::span(bytes, session.keys.length(slot))) ? QN_OK : QN_BAD_ARGUMENT;
}

std::int32_t blob_point(const QN_Session& session, const quillon::ec::Curve& curve,
                        const std::uint8_t* blob, quillon::ec::Point& point) {
  // No blob length is passed in, so the caller must guarantee 1 + 2L readable bytes, 65 for a
  // 32-byte coordinate. The length handed on below is computed from the curve and therefore always
  // matches.
  if (blob[0] != session.method_id) return QN_BAD_ARGUMENT;
  return read_public_point(curve, blob + 1, 2 * curve.coordinate_length(), point);
}

std::int32_t user_agree_x(QN_Session& session, const quillon::ec::Curve& curve,
                          const quillon::math::BigInt& d, const quillon::ec::Point& q,
                          std::span<const std::uint8_t> point_bytes, quillon::math::BigInt& x) {
  using quillon::core::AgreementMemo;
  // The owner: the session's method (the curve) and the scalar's minimal bytes.
  std::uint8_t owner[AgreementMemo::kMaxOwner];
  const std::size_t coordinate = curve.coordinate_length();
  // Values too large for the memo's fixed buffers are still agreed on, just without being
  // remembered. This return comes before the scalar is copied into the owner buffer, so there is
  // nothing to wipe yet.
  const bool fits = coordinate <= AgreementMemo::kMaxValue &&
                    4 + d.byte_length() <= AgreementMemo::kMaxOwner &&
                    point_bytes.size() <= AgreementMemo::kMaxPeer;
  if (!fits) return agree_x(curve, d, q, x);
  quillon::core::store_le32(owner, session.method_id);
  // The method id takes a fixed 4 bytes in front, so the variable-length scalar cannot run into
  // it: a 32-byte scalar makes an owner of 36 bytes. Having the scalar in the owner keeps a value
  // computed for one private key from being returned for another.
  const std::size_t owner_length = 4 + d.to_bytes(std::span(owner + 4, sizeof owner - 4));
  const std::span<const std::uint8_t> owner_bytes(owner, owner_length);

  std::uint8_t value[AgreementMemo::kMaxValue];
  std::int32_t status = QN_OK;
  // A hit must have exactly the curve's coordinate length; any other result counts as a miss and
  // leads to the multiplication.
  if (session.agreement_memo.find(owner_bytes, point_bytes, value) == coordinate) {
    if (!x.set_bytes(std::span<const std::uint8_t>(value, coordinate))) status = QN_BAD_ARGUMENT;
  } else {
    status = agree_x(curve, d, q, x);
    // Only a successful product is stored, and padded: an x of 31 significant bytes on a 32-byte
    // curve is kept as 32 bytes, or the length test above would reject it next time.
    if (status == QN_OK && x.to_bytes_padded(std::span(value, coordinate))) {
      // A memo that could not grow only costs the next agreement its multiplication.
      static_cast<void>(session.agreement_memo.remember(
          owner_bytes, point_bytes, std::span<const std::uint8_t>(value, coordinate)));
    }
  }
  explicit_bzero(owner, sizeof owner);
  explicit_bzero(value, sizeof value);
  return status;
}

std::int32_t prepare_user_agreement(QN_Session& session, const quillon::ec::Curve& curve,
                                    const quillon::math::BigInt& d, const quillon::ec::Point& q,
                                    std::span<const std::uint8_t> point_bytes) {
  quillon::math::BigInt x;
  if (const std::int32_t st = agree_x(curve, d, q, x); st != QN_OK) return st;
  quillon::core::PreparedAgreements* table = session.prepared_agreements;
  using quillon::core::PreparedAgreements;
  std::uint8_t value[PreparedAgreements::kMaxValue];
  const std::size_t coordinate = curve.coordinate_length();
  std::int32_t status = QN_BAD_ARGUMENT;
  // Here storing is the whole purpose, so a value that does not fit or that the table refuses is
  // reported as an error, unlike in user_agree_x, where a failed store is ignored.
  if (coordinate <= sizeof value && x.to_bytes_padded(std::span(value, coordinate)) &&
      table->put(point_bytes, std::span<const std::uint8_t>(value, coordinate))) {
    status = QN_OK;
  }
  explicit_bzero(value, sizeof value);
  return status;
}

std::int32_t prepared_agree_x(QN_Session& session, const quillon::ec::Curve& curve,
                              const quillon::math::BigInt& d, const quillon::ec::Point& q,
                              std::span<const std::uint8_t> point_bytes, quillon::math::BigInt& x) {
  quillon::core::PreparedAgreements* table = session.prepared_agreements;
  // Without a table this is a plain multiplication.
  if (table == nullptr) return agree_x(curve, d, q, x);
  std::uint8_t value[quillon::core::PreparedAgreements::kMaxValue];
  // The lookup uses the point bytes alone, so d must be the same scalar the value was prepared
  // with. Taking removes the entry, so a second call for the same point multiplies unless it was
  // prepared again.
  const std::uint32_t length = table->take(point_bytes, value);
  // A value of another length was never put there for this curve: multiply instead.
  const bool taken = length == curve.coordinate_length() &&
                     x.set_bytes(std::span<const std::uint8_t>(value, length));
  // The buffer is wiped on both paths, after x has its own copy and before any fallback
  // multiplication starts.
  explicit_bzero(value, sizeof value);
  return taken ? QN_OK : agree_x(curve, d, q, x);
}

}  // namespace quillon::agree
