// The search forms' date picker: no date while unchecked, and the picked day's start in the
// local zone, also on the days daylight saving begins and ends.
#include "app/widgets/checked_date_edit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>

#include "engine/base/test_time_zone.h"

namespace vaulder_app {
namespace {

TEST(CheckedDateEditTest, ThePickedDayStartsAtLocalMidnight) {
  const vaulder::ScopedTimeZone zone("Europe/Berlin");
  CheckedDateEdit edit;
  EXPECT_FALSE(edit.IsChecked());
  EXPECT_FALSE(edit.Date()->isEnabled()) << "no date while unchecked";
  edit.Check()->setChecked(true);
  EXPECT_TRUE(edit.Date()->isEnabled());
  const struct {
    QDate day;
    int64_t start;
  } days[] = {
      {QDate(2026, 1, 15), 1768431600},   // 23:00 UTC the day before (CET, UTC+1)
      {QDate(2026, 3, 29), 1774738800},   // the change to CEST happens at 02:00
      {QDate(2026, 3, 30), 1774821600},   // CEST, UTC+2
      {QDate(2026, 10, 25), 1792879200},  // back to CET at 03:00
  };
  for (const auto& d : days) {
    edit.Date()->setDate(d.day);
    EXPECT_EQ(edit.DayStart(), d.start) << d.day.toString().toStdString();
    EXPECT_EQ(LocalDayStart(d.day.year(), d.day.month(), d.day.day()), d.start);
  }
  edit.SetChecked(false);
  EXPECT_FALSE(edit.Date()->isEnabled());
}

}  // namespace
}  // namespace vaulder_app
