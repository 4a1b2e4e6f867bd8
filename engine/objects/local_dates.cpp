#include "engine/objects/local_dates.h"

#include <ctime>
#include <limits>

#include "engine/base/date_time_format.h"

namespace vaulder {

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
  const std::time_t result = std::mktime(&start);
  if (result == static_cast<std::time_t>(-1)) return false;
  *midnight = static_cast<int64_t>(result);
  return true;
}

}  // namespace vaulder
