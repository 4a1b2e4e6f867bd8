/*
 * Turns a count of seconds into text in the forms of QLocale's default. Each text function goes
 * through IsShownTime first, so 0 and out-of-range times become fixed texts and never reach Qt's
 * conversion. Texts and pickers take their patterns from the same format functions, which keeps
 * the two alike.
 */
#include "gui_components/utilities/date_time_text.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace vaulder_gui {

namespace {

// A two-digit year ("yy", or a lone "y") becomes "yyyy": "06/09/26" could be three dates.
QString WithFullYear(QString format) {
  // The lookarounds match a run of one or two y only: "dd/MM/yy" becomes "dd/MM/yyyy", while an
  // existing "yyyy" stays as it is.
  static const QRegularExpression kShortYear(QStringLiteral("(?<!y)y{1,2}(?!y)"));
  return format.replace(kShortYear, QStringLiteral("yyyy"));
}

// Texts and pickers show hours and minutes; the C locale's short form carries seconds.
QString WithoutSeconds(QString format) {
  // The separator goes with the seconds, so "HH:mm:ss" becomes "HH:mm" with no colon left over.
  static const QRegularExpression kSeconds(QStringLiteral("[:.]ss?(?!s)"));
  return format.remove(kSeconds);
}

QString Unshown(int64_t time) {
  return QString::fromLatin1(time == 0 ? kUnsetTimeText : kUnknownTimeText);
}

}  // namespace

bool IsShownTime(int64_t time) {
  // 0 lies inside the range, so it needs its own test.
  return time != 0 && time >= kEarliestShownTime && time <= kLatestShownTime;
}

QDateTime ShownDateTime(int64_t time) {
  if (!IsShownTime(time)) return QDateTime();
  return QDateTime::fromSecsSinceEpoch(time);
}

QString ShortDateFormat() { return WithFullYear(QLocale().dateFormat(QLocale::ShortFormat)); }

QString LongDateFormat() { return WithFullYear(QLocale().dateFormat(QLocale::LongFormat)); }

QString TimeOfDayFormat() { return WithoutSeconds(QLocale().timeFormat(QLocale::ShortFormat)); }

QString DateText(int64_t time) {
  const QDateTime when = ShownDateTime(time);
  return when.isValid() ? QLocale().toString(when.date(), ShortDateFormat()) : Unshown(time);
}

QString LongDateText(int64_t time) {
  const QDateTime when = ShownDateTime(time);
  return when.isValid() ? QLocale().toString(when.date(), LongDateFormat()) : Unshown(time);
}

QString TimeText(int64_t time) {
  const QDateTime when = ShownDateTime(time);
  return when.isValid() ? QLocale().toString(when.time(), TimeOfDayFormat()) : Unshown(time);
}

QString DateTimeText(int64_t time) {
  // Checked before joining, or an unset time would read "Not set Not set".
  if (!IsShownTime(time)) return Unshown(time);
  return DateText(time) + QLatin1Char(' ') + TimeText(time);
}

QString LongDateTimeText(int64_t time) {
  if (!IsShownTime(time)) return Unshown(time);
  return LongDateText(time) + QStringLiteral(", ") + TimeText(time);
}

std::string DateString(int64_t time) { return DateText(time).toStdString(); }

std::string DateTimeString(int64_t time) { return DateTimeText(time).toStdString(); }

std::string LongDateTimeString(int64_t time) { return LongDateTimeText(time).toStdString(); }

std::string TimeString(int64_t time) { return TimeText(time).toStdString(); }

QString TimeOfDayText(int hour, int minute) {
  const QTime at(hour, minute);
  return at.isValid() ? QLocale().toString(at, TimeOfDayFormat())
                      : QString::fromLatin1(kUnknownTimeText);
}

void SetUpDatePicker(QDateTimeEdit& picker, bool long_form) {
  picker.setDisplayFormat(long_form ? LongDateFormat() : ShortDateFormat());
  // Qt shows this text only while the picker stands at its minimum, so the minimum serves as the
  // unset state and cannot be picked as a date.
  picker.setSpecialValueText(QString::fromLatin1(kUnsetTimeText));
}

void SetPickerTime(QDateTimeEdit& picker, int64_t time) {
  const QDateTime when = ShownDateTime(time);
  // A time at or before the minimum also ends up as the unset state.
  if (when.isValid() && when > picker.minimumDateTime()) {
    picker.setDateTime(when);
  } else {
    picker.setDateTime(picker.minimumDateTime());
  }
}

bool IsPickerUnset(const QDateTimeEdit& picker) {
  // Without a special text the minimum is an ordinary date, so such a picker never counts as
  // unset.
  return !picker.specialValueText().isEmpty() && picker.dateTime() == picker.minimumDateTime();
}

}  // namespace vaulder_gui
