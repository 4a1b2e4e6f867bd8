// Dates and times as a person reads them, the one route every window takes: the forms of the
// user's locale (QLocale(), which follows LC_TIME), always with a four-digit year, hours and
// minutes in the locale's own clock (12- or 24-hour), so that a list, a picker and a dialog
// never show one moment two ways.
//
// A time is a signed 64-bit count of seconds since 1970-01-01 00:00:00 UTC, shown in the local
// time zone. 0 is a time that was never set and reads as such. A time outside the years 1 to
// 9999 (a damaged record, a member's clock) reads as unknown; no value stops the program.
// Any thread may call these while nothing changes QLocale's default (only tests do).
#ifndef GUI_COMPONENTS_UTILITIES_DATE_TIME_TEXT_H
#define GUI_COMPONENTS_UTILITIES_DATE_TIME_TEXT_H

#include <QString>
#include <cstdint>
#include <string>

class QDateTime;
class QDateTimeEdit;

namespace vaulder_gui {

// What an unset time (0) reads as.
inline constexpr char kUnsetTimeText[] = "Not set";
// What a time outside the calendar's years 1..9999 reads as: the engine's own texts
// (vaulder::kInvalidDateText) say the same.
inline constexpr char kUnknownTimeText[] = "(invalid date)";

// The moments a calendar form exists for, checked before any conversion: 0001-01-02 to
// 9999-12-30 UTC, a day's margin for any time zone.
inline constexpr int64_t kEarliestShownTime = -62135510400;
inline constexpr int64_t kLatestShownTime = 253402128000;

// True for a set time with a calendar form (not 0, within the range above).
bool IsShownTime(int64_t time);
// The local date and time of a shown time; an invalid QDateTime for any other.
QDateTime ShownDateTime(int64_t time);

// The locale's short date with a four-digit year: "12/14/2026" (en_US), "14/12/2026" (en_GB),
// "14 Dec 2026" (C).
QString DateText(int64_t time);
// The locale's long date: "Monday, December 14, 2026" (en_US), "Monday, 14 December 2026" (C).
QString LongDateText(int64_t time);
// The locale's hours and minutes: "3:04 PM" (en_US), "15:04" (en_GB, C).
QString TimeText(int64_t time);
// DateText, one space, TimeText.
QString DateTimeText(int64_t time);
// LongDateText, ", ", TimeText.
QString LongDateTimeText(int64_t time);
// The same as UTF-8, for the texts built as std::string.
std::string DateString(int64_t time);
std::string DateTimeString(int64_t time);
std::string LongDateTimeString(int64_t time);
std::string TimeString(int64_t time);
// A time of day of the clock (hour 0..23, minute 0..59) in the locale's clock: "3:04 PM".
QString TimeOfDayText(int hour, int minute);

// The display formats of the pickers, matching the texts above.
QString ShortDateFormat();
QString LongDateFormat();
QString TimeOfDayFormat();

// Builds a date picker (a QDateEdit or QDateTimeEdit showing a date) that can read "Not set":
// the locale's long or short date form, and the picker's minimum shown as kUnsetTimeText.
void SetUpDatePicker(QDateTimeEdit& picker, bool long_form);
// Shows `time` in the picker, or kUnsetTimeText for a time that is not shown.
void SetPickerTime(QDateTimeEdit& picker, int64_t time);
// True while the picker reads "Not set".
bool IsPickerUnset(const QDateTimeEdit& picker);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_DATE_TIME_TEXT_H
