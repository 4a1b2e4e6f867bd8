// Dates, times and day numbers as the user's locale writes them.
//
// A time is a signed 64-bit count of seconds since 1970-01-01 00:00:00 UTC, shown in the local
// time zone. Texts follow the process's LC_TIME locale (the application selects the user's
// locale at start-up; until then the C locale). Results are UTF-8 as the locale gives them.
//
// Times come from servers, members and files as well as from this client: formatting one can
// never stop the program. A time whose local year lies outside 1..9999 (or beyond what the
// platform's calendar holds at all) reads as kInvalidDateText in every form below.
#ifndef ENGINE_BASE_DATE_TIME_FORMAT_H
#define ENGINE_BASE_DATE_TIME_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vaulder {

// What every form below reads for a time outside the years 1 to 9999 of the local calendar.
inline constexpr char kInvalidDateText[] = "(invalid date)";

// The locale's short date (strftime "%x"), e.g. "12/14/26" in the C locale.
std::string DateFormat(int64_t time);
// "<weekday>, <month> <day>, <year>" with the locale's names, e.g. "Monday, December 14, 2026".
std::string LongDateFormat(int64_t time);
// The locale's time of day (strftime "%X"), e.g. "15:04:05" in the C locale.
std::string TimeFormat(int64_t time);
// DateFormat, one space, TimeFormat.
std::string DateTimeFormat(int64_t time);
// LongDateFormat, ", ", TimeFormat.
std::string LongDateTimeFormat(int64_t time);

// DateTimeFormat / TimeFormat copied into `buffer` of `size` bytes, cut to at most size - 1
// bytes and terminated; nothing is written when size is 0. The working copy is wiped.
void DateTimeFormatToBuffer(size_t size, int64_t time, char* buffer);
void TimeFormatToBuffer(size_t size, int64_t time, char* buffer);

// The locale's full weekday name of day n of the week, Sunday being 1 (strftime "%A" of the
// local date 1970-01-(n + 3)).
std::string DayOfWeekName(int n);

// "1st", "2nd", "3rd", "4th" ... "31st". A day outside 1..31 is a broken invariant.
std::string DayOfMonthFormat(int day);

// Lowers *day to the length of `month` (1..12) of `year` (Gregorian leap years). A month
// outside 1..12, a year below 1 or a day below 1 is a broken invariant.
void EnsureValidMonthDay(int year, int* day, int month);

}  // namespace vaulder

#endif  // ENGINE_BASE_DATE_TIME_FORMAT_H
