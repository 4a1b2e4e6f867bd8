// The balloons a dialog test looks for: the one on show, and closing every one between cases.
#ifndef GUI_COMPONENTS_TESTING_BALLOON_PROBE_H
#define GUI_COMPONENTS_TESTING_BALLOON_PROBE_H

#include <QApplication>
#include <QWidget>

#include "gui_components/balloon/balloon_help.h"

namespace vaulder_gui {

// The balloon on show (the last one made when several are), or null.
inline CBalloonHelp* ShownBalloon() {
  CBalloonHelp* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* balloon = dynamic_cast<CBalloonHelp*>(widget); balloon && balloon->isVisible()) {
      found = balloon;
    }
  }
  return found;
}

// Deletes every balloon, shown or closing.
inline void CloseBalloons() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (dynamic_cast<CBalloonHelp*>(widget) != nullptr) delete widget;
  }
}

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_BALLOON_PROBE_H
