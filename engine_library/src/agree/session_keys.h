// What the agreement and hybrid exports take from a session: its curve, the
// logged-in user's private key, a key slot read as a private scalar, and the
// point of a public key blob of the session's method.
//
// The logged-in user's keys are those installed in the session by sig/session_keys.h.
#ifndef QUILLON_AGREE_SESSION_KEYS_H
#define QUILLON_AGREE_SESSION_KEYS_H

#include <cstdint>
#include <span>

#include "core/session.h"
#include "ec/curve.h"
#include "math/bigint.h"
#include "rsa/rsa_key.h"

namespace quillon::agree {

// The session's curve. QN_UNKNOWN_METHOD for an RSA method or a session without
// a method context.
[[nodiscard]] std::int32_t session_curve(QN_Session& session, const quillon::ec::Curve** curve);

// The logged-in user's private scalar; QN_NOT_LOGGED_IN when the session holds
// none.
[[nodiscard]] std::int32_t user_private_scalar(const QN_Session& session, quillon::math::BigInt& d);
// The logged-in user's RSA private key (owned by the session); null when it holds none.
[[nodiscard]] quillon::rsa::PrivateKey* user_rsa_private_key(const QN_Session& session);

// The scalar of a key slot (its bytes, big-endian), or the user's for slot -1.
[[nodiscard]] std::int32_t slot_or_user_scalar(const QN_Session& session, std::int32_t slot,
                                               quillon::math::BigInt& d);

// Reads a public key blob of the session's method: QN_BAD_ARGUMENT when its
// method byte differs from the session's method; QN_POINT_NOT_ON_CURVE for a
// point off the curve. Reads exactly 1 + 2L bytes.
[[nodiscard]] std::int32_t blob_point(const QN_Session& session, const quillon::ec::Curve& curve,
                                      const std::uint8_t* blob, quillon::ec::Point& point);

// x = x(d * q) for the logged-in user's private scalar d and a peer's point q, whose
// coordinates as the blob carries them are `point_bytes`. The session remembers the value
// for (method, d, point bytes), so that the next agreement of d with the same peer takes it
// instead of multiplying; the caller has read and checked q before. QN_BAD_ARGUMENT when the
// product is the point at infinity (never remembered).
[[nodiscard]] std::int32_t user_agree_x(QN_Session& session, const quillon::ec::Curve& curve,
                                        const quillon::math::BigInt& d, const quillon::ec::Point& q,
                                        std::span<const std::uint8_t> point_bytes,
                                        quillon::math::BigInt& x);

// Computes x(d * q) for the logged-in user's private scalar d and a point q, whose coordinates
// as the blob carries them are `point_bytes`, and keeps it in the session's table of prepared
// agreements for the transport key that needs it (prepared_agree_x). The caller has read and
// checked q before, and that the session has a table. QN_BAD_ARGUMENT when the product is the
// point at infinity. Safe beside other threads' calls: it reads the session's
// table pointer and writes only under the table's lock, and uses no host callback.
[[nodiscard]] std::int32_t prepare_user_agreement(QN_Session& session,
                                                  const quillon::ec::Curve& curve,
                                                  const quillon::math::BigInt& d,
                                                  const quillon::ec::Point& q,
                                                  std::span<const std::uint8_t> point_bytes);

// x = x(d * q) for the logged-in user's private scalar d: the prepared value for the point
// bytes when the table holds one (taken out of it), otherwise the product computed here.
// QN_BAD_ARGUMENT when the product is the point at infinity.
[[nodiscard]] std::int32_t prepared_agree_x(QN_Session& session, const quillon::ec::Curve& curve,
                                            const quillon::math::BigInt& d,
                                            const quillon::ec::Point& q,
                                            std::span<const std::uint8_t> point_bytes,
                                            quillon::math::BigInt& x);

}  // namespace quillon::agree

#endif  // QUILLON_AGREE_SESSION_KEYS_H
