/*
 * Checks the texts and pickers against literal expected strings under several locales, at the
 * limits of the shown range, and through a picker's change from unset to set and back. The cases
 * set QLocale's default themselves, and the fixture fixes the time zone, so the results do not
 * depend on the machine's settings.
 */
#include "gui_components/utilities/date_time_text.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLocale>
#include <limits>
#include <string>

#include "engine/base/test_time_zone.h"

namespace vaulder_gui {
namespace {

// Each case runs in one locale and in UTC; both are put back afterwards.
class DateTimeTextTest : public ::testing::Test {
 protected:
  // The default locale is shared by the whole process, so one left behind would change the texts
  // of later tests.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

 private:
  vaulder::ScopedTimeZone zone_{"UTC"};
};

// The 5 seconds are there on purpose: a form that kept them would give "15:04:05" instead of
// "15:04" and fail.
constexpr int64_t kMonday = 1797260645;  // 2026-12-14 15:04:05 UTC

TEST_F(DateTimeTextTest, EachLocaleHasOneFormWithAFourDigitYear) {
  const struct {
    const char* locale;
    const char* date;
    const char* long_date;
    const char* time;
  } cases[] = {
      {"en_US", "12/14/2026", "Monday, December 14, 2026", "3:04 PM"},
      {"en_GB", "14/12/2026", "Monday, 14 December 2026", "15:04"},
      {"de_DE", "14.12.2026", "Montag, 14. Dezember 2026", "15:04"},
      {"C", "14 Dec 2026", "Monday, 14 December 2026", "15:04"},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(DateText(kMonday), QString::fromUtf8(c.date)) << c.locale;
    EXPECT_EQ(LongDateText(kMonday), QString::fromUtf8(c.long_date)) << c.locale;
    EXPECT_EQ(TimeText(kMonday), QString::fromUtf8(c.time)) << c.locale;
    EXPECT_EQ(DateTimeText(kMonday), QString::fromUtf8(c.date) + ' ' + QString::fromUtf8(c.time));
    EXPECT_EQ(LongDateTimeString(kMonday), std::string(c.long_date) + ", " + c.time);
    EXPECT_EQ(TimeOfDayText(15, 4), QString::fromUtf8(c.time)) << c.locale;
    // The pickers show the same forms as the texts.
    QDateEdit picker;
    SetUpDatePicker(picker, false);
    // The picker gets the same moment as the texts, so a format that differs between the two
    // routes shows up here.
    SetPickerTime(picker, kMonday);
    EXPECT_EQ(picker.text(), QString::fromUtf8(c.date)) << c.locale;
    EXPECT_EQ(QLocale().toString(QTime(15, 4), TimeOfDayFormat()), QString::fromUtf8(c.time));
  }
}

TEST_F(DateTimeTextTest, UnsetAndOutOfRangeTimesReadAsSuchAndNeverStop) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Each limit is paired with the value one second beyond it, and 0 with its neighbours. -1 is an
  // ordinary time, 23:59:59 on the last day of 1969, shown without its seconds.
  const struct {
    int64_t time;
    const char* text;
  } cases[] = {
      {0, kUnsetTimeText},
      {std::numeric_limits<int64_t>::max(), kUnknownTimeText},
      {std::numeric_limits<int64_t>::min(), kUnknownTimeText},
      {std::numeric_limits<int64_t>::max() / 1000 + 1, kUnknownTimeText},  // msecs overflow
      {kLatestShownTime + 1, kUnknownTimeText},
      {kEarliestShownTime - 1, kUnknownTimeText},
      {kLatestShownTime, "12/30/9999 12:00 AM"},
      {kEarliestShownTime, "1/2/0001 12:00 AM"},
      {-1, "12/31/1969 11:59 PM"},
      {1, "1/1/1970 12:00 AM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeText(c.time), QString::fromLatin1(c.text)) << c.time;
    const bool shown = IsShownTime(c.time);
    for (const QString& text :
         {DateText(c.time), LongDateText(c.time), TimeText(c.time), LongDateTimeText(c.time)}) {
      // Compares two truths: the fixed text must appear exactly when the time is not shown, so a
      // real date for a bad time fails as well as a fixed text for a good one.
      EXPECT_EQ(text == QString::fromLatin1(c.time == 0 ? kUnsetTimeText : kUnknownTimeText),
                !shown)
          << c.time;
    }
  }
  // Hour 24 is just past QTime's last hour, 23.
  EXPECT_EQ(TimeOfDayText(24, 0), QString::fromLatin1(kUnknownTimeText));
}

TEST_F(DateTimeTextTest, APickerReadsNotSetUntilATimeIsGiven) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  QDateEdit picker;
  SetUpDatePicker(picker, true);
  // A new QDateEdit does not start at its minimum; setting 0 moves it there.
  SetPickerTime(picker, 0);
  EXPECT_TRUE(IsPickerUnset(picker));
  EXPECT_EQ(picker.text(), QString::fromLatin1(kUnsetTimeText));
  SetPickerTime(picker, kMonday);
  EXPECT_FALSE(IsPickerUnset(picker));
  EXPECT_EQ(picker.text(), QStringLiteral("Monday, 14 December 2026"));
  // An out-of-range time must clear the Monday set before, not leave it standing.
  SetPickerTime(picker, std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(IsPickerUnset(picker));
}

}  // namespace
}  // namespace vaulder_gui
