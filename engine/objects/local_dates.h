// Local calendar dates of the key records: the midnight that starts a day and the same day a
// number of months later, in the process's time zone (daylight saving as the C library
// decides).
#ifndef ENGINE_OBJECTS_LOCAL_DATES_H
#define ENGINE_OBJECTS_LOCAL_DATES_H

#include <cstdint>

namespace vaulder {

// Local midnight at the start of the local date of `time`, moved `months` (>= 0) months on:
// years += months / 12, month += months % 12 with a carry past December, and the day lowered
// to the length of the resulting month (Gregorian leap years). False, with `*midnight`
// untouched, when the date cannot be represented (a time far outside the calendar).
[[nodiscard]] bool LocalMidnightAfterMonths(int64_t time, int32_t months, int64_t* midnight);

}  // namespace vaulder

#endif  // ENGINE_OBJECTS_LOCAL_DATES_H
