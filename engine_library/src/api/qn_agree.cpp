// Shared secrets and transport encryption keys: elliptic-curve agreements fed
// to the hash-counter KDF, the result stored in a new key slot.
#include <cstddef>
#include <cstdint>
#include <span>

#include "agree/hash_counter_kdf.h"
#include "agree/key_agreement.h"
#include "agree/session_keys.h"
#include "core/callbacks.h"
#include "core/export_guard.h"
#include "core/method_tables.h"
#include "core/session_check.h"
#include "quillon.h"

namespace {

using quillon::agree::BigInt;
using quillon::agree::Point;
using quillon::core::guarded;
using quillon::core::SessionCheck;
using quillon::ec::Curve;

// Takes the lowest free slot for a key of the type (QN_NO_RESOURCE), checks the
// type (QN_BAD_ARGUMENT, the slot released again) and fills the key from x.
std::int32_t store_derived_key(QN_Session& s, const BigInt& x, std::uint32_t key_type,
                               std::uint32_t* out_slot) {
  constexpr std::uint32_t kLongestKey = 32;
  std::uint32_t slot = 0;
  if (s.keys.store(nullptr, 0, key_type, &slot, kLongestKey) != QN_OK) return QN_NO_RESOURCE;
  const auto index = static_cast<std::int32_t>(slot);
  const std::uint32_t length = quillon::core::key_length(key_type);
  if (length == 0 || !s.keys.set_length(index, length)) {
    s.keys.remove(index);
    return QN_BAD_ARGUMENT;
  }
  quillon::agree::derive_from_x(x, s.keys.bytes(index), length);
  *out_slot = slot;
  quillon::core::yield();
  return QN_OK;
}

// The blob's method byte against the session's, and the session's curve.
std::int32_t blob_method(const QN_Session& s, const std::uint8_t* blob) {
  return blob[0] == s.method_id ? QN_OK : QN_BAD_ARGUMENT;
}

}  // namespace

extern "C" {

// Check order: session (33), key slot unless -1 (33), active (-20), role 'U'
// (-10), key type (7), null blob or out slot (4097), the blob's method byte
// (7), an RSA method (769), a point off the curve (259), an agreed point at
// infinity (7), no free slot (-6).
QN_API int32_t QN_Shared_Secret(int32_t session, int32_t key_slot, const uint8_t* blob,
                                uint32_t /*blob_length*/, uint32_t key_type, uint32_t* out_slot) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session);
    if (key_slot != -1) check.key_slot(key_slot);
    check.active()
        .role(QN_ROLE_USER)
        .require(quillon::core::key_length(key_type) != 0, QN_BAD_ARGUMENT)
        .not_null(blob)
        .not_null(out_slot);
    if (!check) return check.status();
    QN_Session& s = check.session();
    if (const std::int32_t st = blob_method(s, blob); st != QN_OK) return st;
    if (quillon::core::public_key_part_length(s.method_id) % 2 != 0) return QN_BAD_ARGUMENT;
    const Curve* curve = nullptr;
    if (const std::int32_t st = quillon::agree::session_curve(s, &curve); st != QN_OK) return st;
    Point q;
    if (const std::int32_t st = quillon::agree::blob_point(s, *curve, blob, q); st != QN_OK)
      return st;
    BigInt d;
    if (const std::int32_t st = quillon::agree::slot_or_user_scalar(s, key_slot, d); st != QN_OK) {
      return st;
    }
    BigInt x;
    if (const std::int32_t st = quillon::agree::agree_x(*curve, d, q, x); st != QN_OK) return st;
    return store_derived_key(s, x, key_type, out_slot);
  });
}

// Check order: session (33), key slot when a flag is set (33), active (-20),
// role 'U' (-10), null blob 1 or out slot (4097), blob 1's method byte (7);
// when blob 2 takes part, null blob 2 (4097) and its method byte (7); an RSA
// method (769); a point off the curve (259); no free slot (-6); key type (7). A
// combined value of zero, or an agreement at infinity, is refused (7).
QN_API int32_t QN_Generate_TEK(int32_t session, uint32_t flag_a, uint32_t flag_b,
                               const uint8_t* blob1, uint32_t /*length1*/, int32_t key_slot,
                               const uint8_t* blob2, uint32_t /*length2*/, uint32_t key_type,
                               uint32_t* out_slot) {
  return guarded([&]() -> std::int32_t {
    const bool a = flag_a != 0;
    const bool b = flag_b != 0;
    const bool uses_slot = a || b;
    const bool uses_blob2 = b || !a;
    auto check = SessionCheck(session);
    if (uses_slot) check.key_slot(key_slot);
    check.active().role(QN_ROLE_USER).not_null(blob1).not_null(out_slot);
    if (uses_blob2) check.not_null(blob2);
    if (!check) return check.status();
    QN_Session& s = check.session();
    if (const std::int32_t st = blob_method(s, blob1); st != QN_OK) return st;
    if (uses_blob2) {
      if (const std::int32_t st = blob_method(s, blob2); st != QN_OK) return st;
    }
    const Curve* curve = nullptr;
    if (const std::int32_t st = quillon::agree::session_curve(s, &curve); st != QN_OK) return st;
    Point b1;
    Point b2;
    if (const std::int32_t st = quillon::agree::blob_point(s, *curve, blob1, b1); st != QN_OK) {
      return st;
    }
    if (uses_blob2) {
      if (const std::int32_t st = quillon::agree::blob_point(s, *curve, blob2, b2); st != QN_OK) {
        return st;
      }
    }
    BigInt d;
    BigInt e;
    if (const std::int32_t st = quillon::agree::user_private_scalar(s, d); st != QN_OK) return st;
    if (uses_slot) {
      if (const std::int32_t st = quillon::agree::slot_or_user_scalar(s, key_slot, e);
          st != QN_OK) {
        return st;
      }
    }
    // flag A set: e*B1 first, then d*B1 (B clear) or d*B2 (B set);
    // flag A clear: d*B2 first, then d*B1 (B clear) or e*B1 (B set).
    const BigInt& k1 = a ? e : d;
    const Point& p1 = a ? b1 : b2;
    const BigInt& k2 = (!a && b) ? e : d;
    const Point& p2 = (a && b) ? b2 : b1;
    // One product per call is with the user's own key d: the second when its scalar is d,
    // else the first. For the sender of a share (flag A alone) and its recipient (no flags)
    // its point is the peer's long-term key, the same for every object one sharer shares with
    // this user, so the session remembers that product; the other is computed afresh, unless
    // its scalar is d too (no flags: the recipient's d times the object's one-off point) and
    // the host prepared it on another thread (QN_Prepare_Agreement). A product with the
    // slot's e is never taken from the prepared ones: they were all made with d.
    const bool second_with_d = !(!a && b);
    const bool fresh_with_d = !a && !b;
    const std::size_t coordinates = 2 * curve->coordinate_length();
    const std::uint8_t* p1_bytes = (a ? blob1 : blob2) + 1;
    const std::uint8_t* p2_bytes = ((a && b) ? blob2 : blob1) + 1;
    auto product = [&](bool with_d, const BigInt& k, const Point& p, const std::uint8_t* bytes,
                       BigInt& x) {
      if (!with_d) {
        if (fresh_with_d) {
          return quillon::agree::prepared_agree_x(s, *curve, k, p, std::span(bytes, coordinates),
                                                  x);
        }
        return quillon::agree::agree_x(*curve, k, p, x);
      }
      return quillon::agree::user_agree_x(s, *curve, k, p, std::span(bytes, coordinates), x);
    };
    BigInt x1;
    BigInt x2;
    if (const std::int32_t st = product(!second_with_d, k1, p1, p1_bytes, x1); st != QN_OK) {
      return st;
    }
    if (const std::int32_t st = product(second_with_d, k2, p2, p2_bytes, x2); st != QN_OK) {
      return st;
    }
    const BigInt z = quillon::agree::field_sum(*curve, x1, x2);
    if (z.is_zero()) return QN_BAD_ARGUMENT;
    return store_derived_key(s, z, key_type, out_slot);
  });
}

// Check order: session (33), role 'U' (-10), active (-20), null blob (4097), a blob shorter
// than the method byte and the key part of the session's method (7), the blob's method byte
// (7), an RSA method (769), no private key of the user (-13), no table of prepared agreements
// (-6: checked before the point, so that a session without one never multiplies for nothing),
// a point off the curve (259), a product at infinity (7).
//
// Runs on the host's helper threads beside each other and beside the session thread's other
// calls (see quillon.h): it reads only what QN_Verify reads and the user's private scalar,
// which only login and logout change, allocates nothing, calls no host callback and writes
// only the table of prepared agreements, under that table's lock.
QN_API int32_t QN_Prepare_Agreement(int32_t session, const uint8_t* blob, uint32_t blob_length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session).role(QN_ROLE_USER).active().not_null(blob);
    if (!check) return check.status();
    QN_Session& s = check.session();
    const std::uint32_t key_part = quillon::core::public_key_part_length(s.method_id);
    if (blob_length < 1 || blob_length - 1 < key_part) return QN_BAD_ARGUMENT;
    if (const std::int32_t st = blob_method(s, blob); st != QN_OK) return st;
    const Curve* curve = nullptr;
    if (const std::int32_t st = quillon::agree::session_curve(s, &curve); st != QN_OK) return st;
    BigInt d;
    if (const std::int32_t st = quillon::agree::user_private_scalar(s, d); st != QN_OK) return st;
    if (s.prepared_agreements == nullptr) return QN_NO_RESOURCE;
    Point q;
    if (const std::int32_t st = quillon::agree::blob_point(s, *curve, blob, q); st != QN_OK) {
      return st;
    }
    return quillon::agree::prepare_user_agreement(
        s, *curve, d, q, std::span(blob + 1, 2 * curve->coordinate_length()));
  });
}

}  // extern "C"
