#include "engine/objects/local_dates.h"

#include <gtest/gtest.h>

#include <ctime>

#include "engine/base/test_time_zone.h"
#include "engine/objects/testing/crypto_objects_test_support.h"

namespace vaulder {

namespace {

using crypto_objects_test::local_time;

TEST(LocalDates, MonthsMoveTheLocalDateAndClampTheDay) {
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  const struct {
    int year, month, day, hour;
    int32_t months;
    int expected_year, expected_month, expected_day;
  } rows[] = {
      {2023, 1, 31, 15, 0, 2023, 1, 31},   // the midnight that began the day
      {2023, 1, 31, 15, 12, 2024, 1, 31},  // a year on
      {2023, 1, 31, 15, 1, 2023, 2, 28},   // clamped to February
      {2024, 1, 31, 15, 1, 2024, 2, 29},   // leap year
      {2023, 11, 30, 23, 3, 2024, 2, 29},  // carry past December, then clamped
      {2023, 12, 15, 0, 25, 2026, 1, 15},  // two years and a month
      {2023, 3, 12, 12, 0, 2023, 3, 12},   // the day daylight saving starts
      {2100, 1, 29, 9, 1, 2100, 2, 28},    // 2100 is not a leap year
  };
  for (const auto& row : rows) {
    int64_t midnight = 0;
    ASSERT_TRUE(LocalMidnightAfterMonths(local_time(row.year, row.month, row.day, row.hour),
                                         row.months, &midnight));
    EXPECT_EQ(midnight, local_time(row.expected_year, row.expected_month, row.expected_day))
        << row.year << "-" << row.month << "-" << row.day << " + " << row.months;
  }
}

TEST(LocalDates, MidnightFollowsTheZonesOffset) {
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  int64_t winter = 0;
  int64_t summer = 0;
  // 2023-01-10 15:00 EST is 20:00 UTC; 2023-07-10 15:00 EDT is 19:00 UTC.
  ASSERT_TRUE(LocalMidnightAfterMonths(1673380800, 0, &winter));
  ASSERT_TRUE(LocalMidnightAfterMonths(1689015600, 0, &summer));
  EXPECT_EQ(winter, 1673326800);  // 2023-01-10 05:00 UTC
  EXPECT_EQ(summer, 1688961600);  // 2023-07-10 04:00 UTC
}

// Every day of two years, in zones whose clocks change at 02:00, at midnight (the midnight
// missing or doubled) and by half an hour, against the C library's own mktime.
TEST(LocalDates, EveryDayMatchesTheCLibrarysMidnight) {
  const char* zones[] = {
      "UTC0",
      "EST5EDT,M3.2.0,M11.1.0",
      "<-03>3<-02>,M10.3.0/0,M2.3.0/0",        // daylight saving starts at midnight
      "<+01>-1<+02>,M3.5.0/2,M10.5.0/1",       // autumn: 01:00 back to 00:00, midnight twice
      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",  // half-hour change
      "<-0930>9:30",
  };
  for (const char* name : zones) {
    ScopedTimeZone zone(name);
    int mismatches = 0;
    for (int64_t t = 1672531200; t < 1672531200 + 2 * 366 * 86400; t += 86400) {
      for (const int32_t months : {0, 1, 13}) {
        int64_t ours = 0;
        ASSERT_TRUE(LocalMidnightAfterMonths(t + 43200, months, &ours));
        std::time_t when = static_cast<std::time_t>(t + 43200);
        std::tm local{};
        ASSERT_NE(localtime_r(&when, &local), nullptr);
        std::tm target{};
        target.tm_year = local.tm_year + (local.tm_mon + months) / 12;
        target.tm_mon = (local.tm_mon + months) % 12;
        target.tm_mday = local.tm_mday;
        const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int year = target.tm_year + 1900;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int length = target.tm_mon == 1 && leap ? 29 : days[target.tm_mon];
        if (target.tm_mday > length) target.tm_mday = length;
        target.tm_isdst = -1;
        if (ours != static_cast<int64_t>(std::mktime(&target)) && ++mismatches <= 3) {
          ADD_FAILURE() << name << " at " << t << " + " << months << " months";
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

TEST(LocalDates, TimesOutsideTheCalendarAreRefused) {
  ScopedTimeZone zone("UTC0");
  int64_t midnight = 42;
  EXPECT_FALSE(LocalMidnightAfterMonths(INT64_MAX, 0, &midnight));
  EXPECT_FALSE(LocalMidnightAfterMonths(0, -1, &midnight));
  EXPECT_EQ(midnight, 42);
}

}  // namespace

}  // namespace vaulder
