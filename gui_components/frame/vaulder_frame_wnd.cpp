#include "gui_components/frame/vaulder_frame_wnd.h"

#include <QApplication>
#include <QEvent>

namespace vaulder_gui {

VaulderFrameWnd::VaulderFrameWnd(QWidget* parent) : QMainWindow(parent) {}

bool VaulderFrameWnd::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) {
    // The frame's own last focused control, whatever window takes the focus next.
    QWidget* focused = focusWidget();
    if (focused != nullptr && focused->window() == this) remembered_focus_ = focused;
  }
  const bool handled = QMainWindow::event(event);
  if (event->type() == QEvent::WindowActivate && !isMinimized() && remembered_focus_) {
    remembered_focus_->setFocus(Qt::ActiveWindowFocusReason);
  }
  return handled;
}

}  // namespace vaulder_gui
