#include "engine/objects/hashed_passphrase.h"

#include <gtest/gtest.h>

#include <ctime>

#include "engine/base/test_time_zone.h"
#include "engine/objects/crypto_objects_test_support.h"

namespace {

using namespace crypto_objects_test;

constexpr int64_t kDay = 86400;

// A set record with this creation time and expiry days, read from its serialized form.
std::unique_ptr<vaulder_hashed_passphrase> set_record(int64_t creation_time, int32_t expiry_days) {
  return read_object<vaulder_hashed_passphrase>(object_envelope(
      20, concat({boolean(true), time8(creation_time), int32(expiry_days), varint(7),
                  clear_buffer(pattern(1, 64)), clear_buffer(pattern(2, 64)), int32(16384),
                  clear_buffer(pattern(3, 32))})));
}

TEST(HashedPassphraseExpiry, TheShorterLifetimeCountsFromTheMidnightOfTheCreationDay) {
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  // 15:00 local on 1 June 2023; the day began at midnight local.
  std::tm created{};
  created.tm_year = 2023 - 1900;
  created.tm_mon = 5;
  created.tm_mday = 1;
  created.tm_hour = 15;
  created.tm_isdst = -1;
  const int64_t creation = std::mktime(&created);
  const int64_t midnight = creation - 15 * 3600;
  const struct {
    int32_t stored;
    int32_t limit;
    int32_t effective;  // -1: never expires
  } rows[] = {
      {-1, -1, -1}, {-1, 90, 90}, {30, 90, 30}, {30, 10, 10}, {30, -1, 30}, {30, 30, 30},
  };
  for (const auto& row : rows) {
    auto record = set_record(creation, row.stored);
    platform::FakeClock clock(creation + 400 * kDay);
    if (row.effective == -1) {
      EXPECT_FALSE(record->is_expired(row.limit, clock)) << row.stored << " " << row.limit;
      continue;
    }
    const int64_t expiry = midnight + row.effective * kDay;
    clock.Set(expiry);
    EXPECT_FALSE(record->is_expired(row.limit, clock)) << row.stored << " " << row.limit;
    clock.Set(expiry + 1);
    EXPECT_TRUE(record->is_expired(row.limit, clock)) << row.stored << " " << row.limit;
  }
}

TEST(HashedPassphraseExpiry, ACreationTimeOutsideTheCalendarCountsAsExpired) {
  ScopedTimeZone zone("UTC0");
  auto record = set_record(INT64_MAX, 30);
  platform::FakeClock clock(0);
  EXPECT_TRUE(record->is_expired(-1, clock));
}

}  // namespace
