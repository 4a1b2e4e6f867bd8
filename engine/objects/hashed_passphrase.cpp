/*
 * Covers the parts of the passphrase record that need no cryptography: construction, the guard
 * against reading an unset record, the expiry decision and the stored field order. Expiry works
 * from the creation time and expiry days as they stand in the record; comparing them with the
 * policy MAC is left to validate.
 */
#include "engine/objects/hashed_passphrase.h"

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/objects/local_dates.h"
#include "engine/serialization/serializer.h"

namespace {
constexpr int64_t kSecondsPerDay = 86400;
}  // namespace

vaulder_hashed_passphrase::vaulder_hashed_passphrase()
    : vaulder_hashed_passphrase(platform::SystemClock().Now()) {}

vaulder_hashed_passphrase::vaulder_hashed_passphrase(int64_t creation_time)
    : creation_time_(creation_time) {}

void vaulder_hashed_passphrase::require_set(const char* function) const {
  if (!set_) VAULDER_FATAL(function);
}

void vaulder_hashed_passphrase::get_passphrase_policy_snapshot(int32_t* expiry_days,
                                                               uint32_t* policy_snapshot) const {
  require_set("vaulder_hashed_passphrase::get_passphrase_policy_snapshot");
  *expiry_days = expiry_days_;
  *policy_snapshot = policy_snapshot_;
}

bool vaulder_hashed_passphrase::is_expired(int32_t day_limit, platform::Clock& clock) const {
  require_set("vaulder_hashed_passphrase::is_expired");
  int32_t limit = day_limit;
  // -1 means "no limit" on either side, so it cannot be compared as a number: limit 90 with 30
  // stored gives 30, limit -1 with 30 stored gives 30, and limit 90 with -1 stored stays 90.
  if (limit == -1 || (expiry_days_ != -1 && expiry_days_ <= limit)) limit = expiry_days_;
  if (limit == -1) return false;
  int64_t midnight = 0;
  // The record may come from the local database or the server: a creation time outside the
  // calendar is logged and treated as expired rather than stopping the client.
  if (!vaulder::LocalMidnightAfterMonths(creation_time_, 0, &midnight)) {
    vaulder::WriteLogLine("vaulder_hashed_passphrase::is_expired: invalid creation time");
    return true;
  }
  // The product is 64-bit because 24856 days in seconds no longer fit an int32_t. The last second,
  // exactly limit days after midnight, is not yet expired.
  return clock.Now() > midnight + static_cast<int64_t>(limit) * kSecondsPerDay;
}

void vaulder_hashed_passphrase::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(set_);
  serializer.bufferize_time(creation_time_);
  serializer.bufferize(expiry_days_);
  serializer.bufferize(policy_snapshot_);
  serializer.bufferize(policy_mac_);
  serializer.bufferize(verifier_);
  serializer.bufferize(iteration_count_);
  serializer.bufferize(salt_);
}
