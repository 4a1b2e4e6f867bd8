// A date picker with its check box, as the search forms use them: no date while unchecked.
// GUI thread only.
#ifndef APP_WIDGETS_CHECKED_DATE_EDIT_H
#define APP_WIDGETS_CHECKED_DATE_EDIT_H

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QDateEdit;

namespace vaulder_app {

class CheckedDateEdit final : public QWidget {
 public:
  explicit CheckedDateEdit(QWidget* parent = nullptr);
  QCheckBox* Check() const { return check_; }
  QDateEdit* Date() const { return date_; }
  bool IsChecked() const;
  void SetChecked(bool checked);
  // Midnight at the start of the picked day in the local zone, as seconds since the epoch.
  int64_t DayStart() const;

 private:
  QCheckBox* check_;
  QDateEdit* date_;
};

// Midnight at the start of the day in the local zone, as seconds since the epoch (the zone's
// rules decide daylight saving).
int64_t LocalDayStart(int year, int month, int day);

}  // namespace vaulder_app

#endif  // APP_WIDGETS_CHECKED_DATE_EDIT_H
