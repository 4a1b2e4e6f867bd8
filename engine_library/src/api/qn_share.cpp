// The threshold secret sharing exports: splitting a key slot or the logged-in user's blob key
// into share key slots, and recovery of a secret from share key slots.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/export_guard.h"
#include "core/session_check.h"
#include "pk/session_draw_source.h"
#include "quillon.h"
#include "share/threshold_sharing.h"
#include "user/blob_rewrap.h"
#include "user/login.h"

namespace {

using quillon::core::guarded;
using quillon::core::SessionCheck;
namespace share = quillon::share;

// Key type of the shares of the blob key.
constexpr std::uint32_t kBlobShareType = 0xFFFFFFFF;

// Room for a recovered blob key: c chunks of B bytes hold 32 bytes with less than B to spare.
constexpr std::size_t kBlobKeyRoom = 64;

}  // namespace

extern "C" {

// Check order: session (33), key slot unless -1 (33), active (-20), role 'U' (-10), count
// pointer (4097), n or k of 0, n above 255 or k above n (7), count below n (-21 with n),
// slot array (4097). The secret is the slot's key, or for -1 the session's 32-byte blob key.
// A full key slot table gives -6 and releases the shares made so far; a failed continuous
// test of the generator has wiped the module (-18).
QN_API int32_t QN_Split_Secret(int32_t session, int32_t key_slot, uint32_t n, uint32_t k,
                               uint32_t* share_slots, uint32_t* slot_count) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session);
    if (key_slot != -1) check.key_slot(key_slot);
    check.active()
        .role(QN_ROLE_USER)
        .not_null(slot_count)
        .require(n != 0 && k != 0 && n <= share::kMaxShares && k <= n, QN_BAD_ARGUMENT)
        .output_room(slot_count, n)
        .not_null(share_slots);
    if (!check) return check.status();
    QN_Session& s = check.session();

    const bool blob_key = key_slot == -1;
    const std::span<const std::uint8_t> secret =
        blob_key ? std::span<const std::uint8_t>(s.blob_key, share::kBlobKeyLength)
                 : std::span<const std::uint8_t>(s.keys.bytes(key_slot), s.keys.length(key_slot));
    const std::uint32_t type = blob_key ? kBlobShareType : s.keys.type(key_slot);

    quillon::pk::SessionDrawSource rng(s);
    share::SplitLayout layout;
    if (const std::int32_t status = share::plan_split(rng, secret.size(), layout);
        status != QN_OK) {
      return status;
    }
    const auto share_length = static_cast<std::uint32_t>(layout.share_length);
    std::vector<std::uint32_t> made(n);
    std::vector<std::span<std::uint8_t>> shares;
    shares.reserve(n);
    const auto release = [&] {
      for (std::size_t i = 0; i < shares.size(); ++i) {
        s.keys.remove(static_cast<std::int32_t>(made[i]));
      }
    };
    for (std::uint32_t i = 0; i < n; ++i) {
      if (const std::int32_t status = s.keys.store(nullptr, share_length, type, &made[i]);
          status != QN_OK) {
        release();
        return status;
      }
      shares.emplace_back(s.keys.bytes(static_cast<std::int32_t>(made[i])), share_length);
    }
    const std::int32_t status =
        share::write_shares(secret, static_cast<std::uint8_t>(type), layout, k, shares, rng);
    if (status == QN_RNG_TEST_FAILED) return status;  // the module is gone with the session
    if (status != QN_OK) {
      release();
      return status;
    }
    for (std::uint32_t i = 0; i < n; ++i) share_slots[i] = made[i];
    *slot_count = n;
    return QN_OK;
  });
}

// Check order: session (33), active (-20), role 'U' (-10), out slot and slot array (4097),
// no shares or more than 255 (7), every share slot in use (33); then shares that do not
// belong to one split with enough of them (7). A recovered blob key stays in the
// session; any other secret goes to a new key slot (-6 when the table is full).
QN_API int32_t QN_Recover_Secret(int32_t session, const uint32_t* share_slots, uint32_t share_count,
                                 uint32_t* key_slot) {
  return guarded([&]() -> std::int32_t {
    auto check =
        SessionCheck(session).active().role(QN_ROLE_USER).not_null(key_slot).not_null(share_slots);
    // The count bounds how far the caller's array is read, so it is checked first.
    check.require(share_count != 0 && share_count <= share::kMaxShares, QN_BAD_ARGUMENT);
    if (!check) return check.status();
    for (std::uint32_t i = 0; i < share_count; ++i) {
      check.key_slot(static_cast<std::int32_t>(share_slots[i]));
    }
    if (!check) return check.status();
    QN_Session& s = check.session();

    std::vector<std::span<const std::uint8_t>> shares;
    shares.reserve(share_count);
    for (std::uint32_t i = 0; i < share_count; ++i) {
      const auto slot = static_cast<std::int32_t>(share_slots[i]);
      shares.emplace_back(s.keys.bytes(slot), s.keys.length(slot));
    }
    share::RecoveryPlan plan;
    if (const std::int32_t status = share::plan_recovery(shares, plan); status != QN_OK) {
      return status;
    }

    std::size_t length = 0;
    if (plan.type == share::kBlobKeyType) {
      if (plan.capacity > kBlobKeyRoom) return QN_BAD_ARGUMENT;
      std::uint8_t key[kBlobKeyRoom];
      std::int32_t status = share::recover_secret(shares, key, &length);
      if (status == QN_OK && length != share::kBlobKeyLength) status = QN_BAD_ARGUMENT;
      if (status == QN_OK) std::memcpy(s.recovered_blob_key, key, share::kBlobKeyLength);
      explicit_bzero(key, sizeof(key));
      return status;
    }

    std::uint32_t slot = 0;
    const auto room = static_cast<std::uint32_t>(plan.capacity);
    if (const std::int32_t status = s.keys.store(nullptr, 0, plan.type, &slot, room);
        status != QN_OK) {
      return status;
    }
    const auto index = static_cast<std::int32_t>(slot);
    const std::int32_t status =
        share::recover_secret(shares, std::span(s.keys.bytes(index), room), &length);
    if (status != QN_OK || !s.keys.set_length(index, static_cast<std::uint32_t>(length))) {
      s.keys.remove(index);
      return status != QN_OK ? status : QN_BAD_ARGUMENT;
    }
    *key_slot = slot;
    return QN_OK;
  });
}

// Check order: session (33), active (-20), role 'U' (-10), old blob, user id, passphrase or
// length pointer null (4097), buffer below the blob length or a null out blob (-21 with the
// blob length), passphrase length outside 8 to 255 (-12), a wrap size code other than 0x10,
// 0x20, 0x40, 0x80 or a blob whose salt and wrapped part do not fit its length (7). Then the
// re-wrap with the key the last recovery of blob-key shares left in the session (26 when it
// does not open the blob).
QN_API int32_t QN_Recover_Key_Material(int32_t session, const uint8_t* old_blob,
                                       uint32_t blob_length, const uint8_t* user_id,
                                       uint32_t user_id_length, const uint8_t* passphrase,
                                       uint32_t passphrase_length, uint8_t* out_blob,
                                       uint32_t* out_length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session)
                     .active()
                     .role(QN_ROLE_USER)
                     .not_null(old_blob)
                     .not_null(user_id)
                     .not_null(passphrase)
                     .output_room(out_length, blob_length);
    if (check && out_blob == nullptr) {
      *out_length = blob_length;
      return QN_BUFFER_TOO_SMALL;
    }
    check.require(passphrase_length >= quillon::user::kMinPassphrase &&
                      passphrase_length <= quillon::user::kMaxPassphrase,
                  QN_BAD_PASSPHRASE);
    if (!check) return check.status();
    const quillon::user::RewrapRequest request{old_blob,       blob_length, user_id,
                                               user_id_length, passphrase,  passphrase_length};
    const std::int32_t status =
        quillon::user::rewrap_with_recovered_key(check.session(), request, out_blob);
    if (status == QN_OK) *out_length = blob_length;
    return status;
  });
}

}  // extern "C"
