#include "engine/objects/local_dates.h"

#include <ctime>
#include <limits>

#include "engine/base/date_time_format.h"

namespace vaulder {
namespace {

bool IsLocalMidnightOf(std::time_t when, const std::tm& day, long* offset) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return false;
  *offset = local.tm_gmtoff;
  return local.tm_year == day.tm_year && local.tm_mon == day.tm_mon &&
         local.tm_mday == day.tm_mday && local.tm_hour == 0 && local.tm_min == 0 &&
         local.tm_sec == 0;
}

// The local midnight that starts `day` when the zone's offset is the same a day either side of
// it, so that the midnight exists exactly once; false otherwise. This avoids mktime, which
// reads the time zone again at every call (with TZ unset, glibc looks at /etc/localtime each
// time): key expiry is checked for every user of an office.
bool SteadyLocalMidnight(const std::tm& day, std::time_t* result) {
  std::tm utc_day = day;
  const std::time_t utc = timegm(&utc_day);
  if (utc == static_cast<std::time_t>(-1)) return false;
  std::tm local{};
  if (localtime_r(&utc, &local) == nullptr) return false;
  const long offset = local.tm_gmtoff;
  const std::time_t midnight = utc - offset;
  long at_midnight = 0;
  long before = 0;
  long after = 0;
  if (!IsLocalMidnightOf(midnight, day, &at_midnight) || at_midnight != offset) return false;
  static_cast<void>(IsLocalMidnightOf(midnight - 86400, day, &before));
  static_cast<void>(IsLocalMidnightOf(midnight + 86400, day, &after));
  if (before != offset || after != offset) return false;
  *result = midnight;
  return true;
}

}  // namespace

bool LocalMidnightAfterMonths(int64_t time, int32_t months, int64_t* midnight) {
  if (months < 0 || time < std::numeric_limits<std::time_t>::min() ||
      time > std::numeric_limits<std::time_t>::max()) {
    return false;
  }
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return false;
  // tm_year counts from 1900 and tm_mon from 0; the arithmetic runs on the calendar values.
  int64_t year = static_cast<int64_t>(local.tm_year) + 1900 + months / 12;
  int month = local.tm_mon + 1 + months % 12;
  if (month > 12) {
    ++year;
    month -= 12;
  }
  if (year < 1 || year > std::numeric_limits<int>::max()) return false;
  int day = local.tm_mday;
  EnsureValidMonthDay(static_cast<int>(year), &day, month);
  std::tm start{};
  start.tm_year = static_cast<int>(year - 1900);
  start.tm_mon = month - 1;
  start.tm_mday = day;
  start.tm_isdst = -1;
  std::time_t result = 0;
  if (SteadyLocalMidnight(start, &result)) {
    *midnight = static_cast<int64_t>(result);
    return true;
  }
  result = std::mktime(&start);
  if (result == static_cast<std::time_t>(-1)) return false;
  *midnight = static_cast<int64_t>(result);
  return true;
}

}  // namespace vaulder
