#include "agree/session_keys.h"

#include <span>

#include "agree/key_agreement.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "sig/session_keys.h"

namespace quillon::agree {

std::int32_t session_curve(QN_Session& session, const quillon::ec::Curve** curve) {
  const quillon::pk::MethodContext* context = quillon::pk::method_context(session);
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
  if (slot == -1) return user_private_scalar(session, d);
  const std::uint8_t* bytes = session.keys.bytes(slot);
  if (bytes == nullptr) return QN_NOT_IN_USE;
  return d.set_bytes(std::span(bytes, session.keys.length(slot))) ? QN_OK : QN_BAD_ARGUMENT;
}

std::int32_t blob_point(const QN_Session& session, const quillon::ec::Curve& curve,
                        const std::uint8_t* blob, quillon::ec::Point& point) {
  if (blob[0] != session.method_id) return QN_BAD_ARGUMENT;
  return read_public_point(curve, blob + 1, 2 * curve.coordinate_length(), point);
}

}  // namespace quillon::agree
