/*
 * Checks the time texts in named zones, then the buffer forms, the day helpers and the number
 * texts. Expected strings assume the C locale, so they hold only while the process has selected no
 * other. Bad times must give the placeholder, while bad day, month or year arguments must end the
 * process with status 255.
 */
#include "engine/base/date_time_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/number_format.h"
#include "engine/base/test_time_zone.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// Expected texts are the POSIX C locale's: %x = "%m/%d/%y", %X = "%H:%M:%S".
TEST(DateTimeFormatTest, TextsOfKnownInstants) {
  struct Case {
    const char* zone;
    int64_t time;
    const char* date;
    const char* long_date;
    const char* time_of_day;
  };
  // POSIX zone strings give the offset west of UTC, so EST5 is five hours behind and JST-9 nine
  // hours ahead. That moves time 0 back to December 31, and 1700000000 from 22:13:20 in UTC to
  // 07:13:20 the next day.
  const Case cases[] = {
      {"UTC", 0, "01/01/70", "Thursday, January 1, 1970", "00:00:00"},
      {"UTC", 1700000000, "11/14/23", "Tuesday, November 14, 2023", "22:13:20"},
      {"UTC", -1, "12/31/69", "Wednesday, December 31, 1969", "23:59:59"},
      {"UTC", 951782400, "02/29/00", "Tuesday, February 29, 2000", "00:00:00"},
      {"EST5", 0, "12/31/69", "Wednesday, December 31, 1969", "19:00:00"},
      {"JST-9", 1700000000, "11/15/23", "Wednesday, November 15, 2023", "07:13:20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(DateFormat(c.time), c.date);
    EXPECT_EQ(LongDateFormat(c.time), c.long_date);
    EXPECT_EQ(TimeFormat(c.time), c.time_of_day);
    EXPECT_EQ(DateTimeFormat(c.time), std::string(c.date) + " " + c.time_of_day);
    EXPECT_EQ(LongDateTimeFormat(c.time), std::string(c.long_date) + ", " + c.time_of_day);
  }
}

// Times come from servers, members and files: one outside the years 1 to 9999 of the local
// calendar (or beyond what the calendar can hold at all) reads as the placeholder in every form;
// the years at the edges still read as dates.
TEST(DateTimeFormatTest, TimesOutsideTheShownYearsReadAsThePlaceholder) {
  for (const char* zone_name : {"UTC", "JST-9", "EST5"}) {
    ScopedTimeZone zone(zone_name);
    // 67768036191676800 is the first second of a UTC year whose tm_year no longer fits in a 32-bit
    // int. In EST5 it still fits, at the very top of int, so there the year check refuses it. The
    // last two values lie more than 27 hours outside the shown years, so none of these zones
    // brings them back in.
    for (const int64_t time :
         {INT64_MAX, INT64_MIN, INT64_MAX / 2, -INT64_MAX / 3, int64_t{67768036191676800},
          int64_t{253402400000}, int64_t{-62135700000}}) {
      SCOPED_TRACE(::testing::Message() << zone_name << " " << time);
      EXPECT_EQ(DateFormat(time), kInvalidDateText);
      EXPECT_EQ(LongDateFormat(time), kInvalidDateText);
      EXPECT_EQ(TimeFormat(time), kInvalidDateText);
      EXPECT_EQ(DateTimeFormat(time), kInvalidDateText);
      EXPECT_EQ(LongDateTimeFormat(time), kInvalidDateText);
      char buffer[64];
      DateTimeFormatToBuffer(sizeof buffer, time, buffer);
      EXPECT_STREQ(buffer, kInvalidDateText);
      TimeFormatToBuffer(sizeof buffer, time, buffer);
      EXPECT_STREQ(buffer, kInvalidDateText);
    }
  }
  ScopedTimeZone utc("UTC");
  // These four values are the last second of 9999, the one after it, the first second of year 1
  // and the one before it. Year 1 prints without padding because LongDateFormat writes it with
  // std::to_string.
  EXPECT_EQ(LongDateTimeFormat(253402300799), "Friday, December 31, 9999, 23:59:59");
  EXPECT_EQ(DateTimeFormat(253402300800), kInvalidDateText);
  EXPECT_EQ(LongDateTimeFormat(-62135596800), "Monday, January 1, 1, 00:00:00");
  EXPECT_EQ(DateTimeFormat(-62135596801), kInvalidDateText);
}

TEST(DateTimeFormatTest, BufferCopiesAreCutAndTerminated) {
  ScopedTimeZone utc("UTC");
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  DateTimeFormatToBuffer(sizeof buffer, 1700000000, buffer);
  EXPECT_STREQ(buffer, "11/14/23 22:13:20");
  // Size 9 leaves eight bytes of text and the terminator, which cuts just before the space.
  DateTimeFormatToBuffer(9, 1700000000, buffer);
  EXPECT_STREQ(buffer, "11/14/23");
  TimeFormatToBuffer(3, 1700000000, buffer);
  EXPECT_STREQ(buffer, "22");
  TimeFormatToBuffer(1, 1700000000, buffer);
  EXPECT_STREQ(buffer, "");
  // With size 0 not even the terminator is written, so this marker must survive.
  buffer[0] = 'y';
  TimeFormatToBuffer(0, 1700000000, buffer);
  EXPECT_EQ(buffer[0], 'y');
}

TEST(DateTimeFormatTest, WeekdayNamesStartOnSunday) {
  ScopedTimeZone utc("UTC");
  const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                         "Thursday", "Friday", "Saturday"};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(DayOfWeekName(n), names[n - 1]);
}

TEST(DateTimeFormatTest, DayOfMonthOrdinals) {
  const std::pair<int, const char*> cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"}, {12, "12th"},
      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {30, "30th"}, {31, "31st"},
  };
  for (const auto& [day, text] : cases) EXPECT_EQ(DayOfMonthFormat(day), text);
}

TEST(DateTimeFormatTest, MonthDayIsClampedToTheMonth) {
  struct Case {
    int year, day, month, expected;
  };
  // 1900 and 2000 separate the 100-year rule from the 400-year rule, and the 15th shows that a day
  // that fits is left alone.
  const Case cases[] = {
      {2023, 31, 4, 30}, {1900, 31, 2, 28}, {2000, 31, 2, 29},  {2024, 31, 2, 29},
      {2023, 29, 2, 28}, {2023, 15, 2, 15}, {2023, 31, 12, 31}, {2023, 31, 11, 30},
  };
  for (const Case& c : cases) {
    int day = c.day;
    EnsureValidMonthDay(c.year, &day, c.month);
    EXPECT_EQ(day, c.expected) << c.year << "-" << c.month;
  }
}

TEST(DateTimeFormatDeathTest, OutOfRangeDaysAndMonthsAreFatal) {
  // A valid day lets the month and year checks fail on their own; zero tests the day check.
  int day = 1;
  int zero = 0;
  EXPECT_EXIT(DayOfMonthFormat(0), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(DayOfMonthFormat(32), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(EnsureValidMonthDay(2023, &day, 13), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(EnsureValidMonthDay(0, &day, 1), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(EnsureValidMonthDay(2023, &zero, 1), ::testing::ExitedWithCode(255), "");
}

TEST(NumberFormatTest, DecimalTexts) {
  EXPECT_EQ(IntToString(0), "0");
  EXPECT_EQ(IntToString(-42), "-42");
  // INT32_MIN has no positive counterpart in 32 bits, so a routine that negated first would
  // overflow here.
  EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToString(INT32_MAX), "2147483647");
  EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(Int64ToString(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(Int64ToString(-1), "-1");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
