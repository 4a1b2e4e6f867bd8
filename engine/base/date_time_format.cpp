/*
 * Turns a 64-bit time into locale text through LocalCalendar, which yields nothing for a time that
 * cannot be shown, and then Strftime. The combined forms join the results of the single ones. The
 * buffer forms cut a finished string to fit and wipe it afterwards. The day helpers at the end
 * work on calendar numbers instead, and a failure there is fatal rather than a placeholder.
 */
#include "engine/base/date_time_format.h"

#include <string.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "engine/base/fatal_error.h"
#include "engine/base/string_printf.h"

namespace vaulder {

namespace {

// The local calendar of `time`, or none when the platform cannot hold it or its year lies
// outside 1..9999: times come from servers, members and files, and none may stop the program.
std::optional<std::tm> LocalCalendar(int64_t time) {
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  // tm_year counts from 1900 and may be near the top of int, so the sum is made in 64 bits.
  const int64_t year = int64_t{local.tm_year} + 1900;
  if (year < 1 || year > 9999) return std::nullopt;
  return local;
}

// strftime has no "ask for the length" mode: a result of 0 with a 256-byte buffer means the
// text did not fit or the conversion failed, so grow once before calling it a failure.
std::optional<std::string> Strftime(const char* format, const std::tm& when) {
  for (size_t size : {size_t{256}, size_t{4096}}) {
    std::string text(size, '\0');
    const size_t length = std::strftime(text.data(), text.size(), format, &when);
    if (length != 0) {
      text.resize(length);
      return text;
    }
  }
  return std::nullopt;
}

// `format` of `time`'s local calendar, or the placeholder.
std::string Format(int64_t time, const char* format) {
  const std::optional<std::tm> local = LocalCalendar(time);
  if (!local) return kInvalidDateText;
  return Strftime(format, *local).value_or(kInvalidDateText);
}

void CopyCut(const std::string& text, size_t size, char* buffer) {
  if (size == 0) return;
  // One byte is kept for the terminator: size 9 cuts "11/14/23 22:13:20" to "11/14/23".
  const size_t length = std::min(text.size(), size - 1);
  std::copy_n(text.data(), length, buffer);
  buffer[length] = '\0';
}

// Unlike a plain memset, explicit_bzero is not dropped as a dead store before the string is freed.
void WipeString(std::string* text) { explicit_bzero(text->data(), text->size()); }

}  // namespace

std::string DateFormat(int64_t time) { return Format(time, "%x"); }

std::string LongDateFormat(int64_t time) {
  const std::optional<std::tm> local = LocalCalendar(time);
  if (!local) return kInvalidDateText;
  const std::optional<std::string> weekday_month = Strftime("%A, %B ", *local);
  if (!weekday_month) return kInvalidDateText;
  // The day is appended as a plain number because %d would pad it to two digits, as in "January
  // 01".
  return *weekday_month + std::to_string(local->tm_mday) + ", " +
         std::to_string(int64_t{local->tm_year} + 1900);
}

std::string TimeFormat(int64_t time) { return Format(time, "%X"); }

std::string DateTimeFormat(int64_t time) {
  // Tested here so that a bad time gives the placeholder once, not once for each half.
  if (!LocalCalendar(time)) return kInvalidDateText;
  return DateFormat(time) + " " + TimeFormat(time);
}

std::string LongDateTimeFormat(int64_t time) {
  if (!LocalCalendar(time)) return kInvalidDateText;
  return LongDateFormat(time) + ", " + TimeFormat(time);
}

void DateTimeFormatToBuffer(size_t size, int64_t time, char* buffer) {
  std::string text = DateTimeFormat(time);
  CopyCut(text, size, buffer);
  WipeString(&text);
}

void TimeFormatToBuffer(size_t size, int64_t time, char* buffer) {
  std::string text = TimeFormat(time);
  CopyCut(text, size, buffer);
  WipeString(&text);
}

std::string DayOfWeekName(int n) {
  std::tm date{};
  date.tm_year = 70;
  // 1970-01-04 was a Sunday, so n = 1 gives day 4 and n = 7 gives Saturday the 10th. mktime fills
  // in tm_wday, which %A reads.
  date.tm_mday = n + 3;
  // Noon stays clear of clock changes around midnight, and tm_isdst = -1 leaves daylight saving to
  // the library.
  date.tm_hour = 12;
  date.tm_isdst = -1;
  if (std::mktime(&date) == static_cast<std::time_t>(-1)) VAULDER_FATAL("DayOfWeekName");
  const std::optional<std::string> name = Strftime("%A", date);
  if (!name) VAULDER_FATAL("DayOfWeekName");
  return *name;
}

std::string DayOfMonthFormat(int day) {
  if (day < 1 || day > 31) VAULDER_FATAL_CODE("DayOfMonthFormat", day);
  switch (day) {
    case 1:
    case 21:
    case 31:
      return StringPrintf("%dst", day);
    case 2:
    case 22:
      return StringPrintf("%dnd", day);
    case 3:
    case 23:
      return StringPrintf("%drd", day);
    // 11, 12 and 13 land here too, so they read "11th", "12th" and "13th".
    default:
      return StringPrintf("%dth", day);
  }
}

void EnsureValidMonthDay(int year, int* day, int month) {
  if (day == nullptr || month < 1 || month > 12 || year <= 0 || *day <= 0) {
    VAULDER_FATAL("EnsureValidMonthDay");
  }
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By this rule 1900 is not a leap year, while 2000 and 2024 are.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  *day = std::min(*day, length);
}

}  // namespace vaulder
