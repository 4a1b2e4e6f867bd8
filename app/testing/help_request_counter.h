// Counts the requests for help (the request event every Help button and menu item sends) that
// reach the application's event filters while it lives; it lets them go on to the program's
// router.
// Header-only.
#ifndef APP_TESTING_HELP_REQUEST_COUNTER_H
#define APP_TESTING_HELP_REQUEST_COUNTER_H

#include <QApplication>
#include <QEvent>
#include <QObject>

#include "gui_components/utilities/help_request.h"

namespace vaulder_app::testing {

class HelpRequestCounter final : public QObject {
 public:
  HelpRequestCounter() { qApp->installEventFilter(this); }
  ~HelpRequestCounter() override { qApp->removeEventFilter(this); }
  HelpRequestCounter(const HelpRequestCounter&) = delete;
  HelpRequestCounter& operator=(const HelpRequestCounter&) = delete;

  int requests = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == vaulder_gui::HelpRequestEventType()) ++requests;
    return false;
  }
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_HELP_REQUEST_COUNTER_H
