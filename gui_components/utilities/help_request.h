// How a window's "Help" button or menu item asks for help: it sends the help request event to
// itself. The event passes the application's event filters, where the program's input router
// opens the user's guide (and tells the user when it cannot), as it does for F1. The windows
// need not know the program's help route; every Help reaches the same one, whatever has the
// focus. GUI thread only.
#ifndef GUI_COMPONENTS_UTILITIES_HELP_REQUEST_H
#define GUI_COMPONENTS_UTILITIES_HELP_REQUEST_H

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace vaulder_gui {

// The event's type, registered once per process.
inline QEvent::Type HelpRequestEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

inline void RequestHelp(QWidget* from) {
  if (from == nullptr) return;
  QEvent request(HelpRequestEventType());
  QCoreApplication::sendEvent(from, &request);
}

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_HELP_REQUEST_H
