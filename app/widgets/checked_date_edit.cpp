/*
 * Couples a check box to a date field, which is enabled only while the box is checked, and
 * converts the picked day to local midnight. DayStart does not look at the box, so callers ask
 * IsChecked first.
 */
#include "app/widgets/checked_date_edit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <ctime>

#include "gui_components/utilities/date_time_text.h"

namespace vaulder_app {

int64_t LocalDayStart(int year, int month, int day) {
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0: March 2026 becomes 126 and 2.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_isdst = -1;  // the zone's rules decide
  return static_cast<int64_t>(std::mktime(&parts));
}

CheckedDateEdit::CheckedDateEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  check_ = new QCheckBox(this);
  date_ = new QDateEdit(QDate::currentDate(), this);
  date_->setCalendarPopup(true);
  date_->setAlignment(Qt::AlignRight);
  date_->setDisplayFormat(vaulder_gui::ShortDateFormat());
  layout->addWidget(check_);
  layout->addWidget(date_, 1);
  QObject::connect(check_, &QCheckBox::toggled, date_, &QWidget::setEnabled);
  // A new check box starts unchecked without emitting toggled, so the first state is set by hand.
  date_->setEnabled(false);
}

bool CheckedDateEdit::IsChecked() const { return check_->isChecked(); }

void CheckedDateEdit::SetChecked(bool checked) {
  check_->setChecked(checked);
  date_->setEnabled(checked);
}

int64_t CheckedDateEdit::DayStart() const {
  const QDate date = date_->date();
  return LocalDayStart(date.year(), date.month(), date.day());
}

}  // namespace vaulder_app
