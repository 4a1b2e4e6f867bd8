// The wait cursor over a scope: long walks and joins run under it.
#ifndef GUI_COMPONENTS_UTILITIES_WAIT_CURSOR_H
#define GUI_COMPONENTS_UTILITIES_WAIT_CURSOR_H

#include <QApplication>

namespace vaulder_gui {

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_WAIT_CURSOR_H
