// The threshold secret sharing exports: recovery of a secret from share key slots.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/export_guard.h"
#include "core/session_check.h"
#include "quillon.h"
#include "share/threshold_sharing.h"

namespace {

using qn::core::guarded;
using qn::core::kRoleUser;
using qn::core::SessionCheck;
namespace share = quillon::share;

// Room for a recovered blob key: c chunks of B bytes hold 32 bytes with less than B to spare.
constexpr std::size_t kBlobKeyRoom = 64;

}  // namespace

extern "C" {

// Check order: session (33), active (-20), role 'U' (-10), out slot and slot array (4097),
// every share slot in use (33); then the shares: no shares, more than 255, or shares that
// do not belong to one split with enough of them (7). A recovered blob key stays in the
// session; any other secret goes to a new key slot (-6 when the table is full).
QN_API int32_t QN_Recover_Secret(int32_t session, const uint32_t* share_slots, uint32_t share_count,
                                 uint32_t* key_slot) {
  return guarded([&]() -> std::int32_t {
    auto check =
        SessionCheck(session).active().role(kRoleUser).not_null(key_slot).not_null(share_slots);
    if (!check) return check.status();
    for (std::uint32_t i = 0; i < share_count; ++i) {
      check.key_slot(static_cast<std::int32_t>(share_slots[i]));
    }
    check.require(share_count != 0 && share_count <= share::kMaxShares, QN_BAD_ARGUMENT);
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

}  // extern "C"
