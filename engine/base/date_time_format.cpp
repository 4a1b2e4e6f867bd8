#include "engine/base/date_time_format.h"

#include <string.h>

#include <algorithm>
#include <ctime>

#include "engine/base/fatal_error.h"
#include "engine/base/string_printf.h"

namespace vaulder {

namespace {

std::tm LocalCalendar(int64_t time, const char* caller) {
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) VAULDER_FATAL(caller);
  return local;
}

// strftime has no "ask for the length" mode: a result of 0 with a 256-byte buffer means the
// text did not fit or the conversion failed, so grow once before calling it a failure.
std::string Strftime(const char* format, const std::tm& when, const char* caller) {
  for (size_t size : {size_t{256}, size_t{4096}}) {
    std::string text(size, '\0');
    const size_t length = std::strftime(text.data(), text.size(), format, &when);
    if (length != 0) {
      text.resize(length);
      return text;
    }
  }
  VAULDER_FATAL(caller);
}

void CopyCut(const std::string& text, size_t size, char* buffer) {
  if (size == 0) return;
  const size_t length = std::min(text.size(), size - 1);
  std::copy_n(text.data(), length, buffer);
  buffer[length] = '\0';
}

void WipeString(std::string* text) { explicit_bzero(text->data(), text->size()); }

}  // namespace

std::string DateFormat(int64_t time) {
  return Strftime("%x", LocalCalendar(time, "DateFormat"), "DateFormat");
}

std::string LongDateFormat(int64_t time) {
  const std::tm local = LocalCalendar(time, "LongDateFormat");
  return Strftime("%A, %B ", local, "LongDateFormat") + std::to_string(local.tm_mday) +
         Strftime(", %Y", local, "LongDateFormat");
}

std::string TimeFormat(int64_t time) {
  return Strftime("%X", LocalCalendar(time, "TimeFormat"), "TimeFormat");
}

std::string DateTimeFormat(int64_t time) { return DateFormat(time) + " " + TimeFormat(time); }

std::string LongDateTimeFormat(int64_t time) {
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
  date.tm_mday = n + 3;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  if (std::mktime(&date) == static_cast<std::time_t>(-1)) VAULDER_FATAL("DayOfWeekName");
  return Strftime("%A", date, "DayOfWeekName");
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
    default:
      return StringPrintf("%dth", day);
  }
}

void EnsureValidMonthDay(int year, int* day, int month) {
  if (day == nullptr || month < 1 || month > 12 || year <= 0 || *day <= 0) {
    VAULDER_FATAL("EnsureValidMonthDay");
  }
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  *day = std::min(*day, length);
}

}  // namespace vaulder
