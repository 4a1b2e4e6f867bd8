// Where a control's context menu runs: the one modal step of a context menu, behind a seam so
// that tests can answer it.
#ifndef GUI_COMPONENTS_MENUS_MENU_TRACKING_H
#define GUI_COMPONENTS_MENUS_MENU_TRACKING_H

#include <QPoint>
#include <cstdint>

namespace vaulder_gui {

class ZRMenu;

class PopupMenuTracker {
 public:
  virtual ~PopupMenuTracker() = default;
  // Shows the menu at the screen point until the user picks an item or dismisses it; the
  // picked item's command id, 0 for none. Sends no command anywhere itself.
  virtual uint32_t Track(ZRMenu& menu, const QPoint& global_point) = 0;
};

// The installed tracker; QMenu::exec until another is installed. GUI thread only.
PopupMenuTracker& InstalledMenuTracker();
// Installs `tracker` (not owned; nullptr returns to QMenu::exec).
void SetMenuTracker(PopupMenuTracker* tracker);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_MENUS_MENU_TRACKING_H
