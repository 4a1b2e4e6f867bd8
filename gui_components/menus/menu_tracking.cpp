/*
 * Runs a context menu modally through QMenu::exec and returns the picked action's data as its
 * command id, 0 when nothing is picked. A replacement tracker is held as a bare pointer; while
 * that is null, one function-local static serves.
 */
#include "gui_components/menus/menu_tracking.h"

#include <QAction>
#include <QMenu>

#include "gui_components/menus/zr_menu.h"

namespace vaulder_gui {
namespace {

class ExecMenuTracker final : public PopupMenuTracker {
 public:
  uint32_t Track(ZRMenu& menu, const QPoint& global_point) override {
    if (menu.Menu() == nullptr) return 0;
    const QAction* picked = menu.Menu()->exec(global_point);
    return picked == nullptr ? 0 : picked->data().toUInt();
  }
};

PopupMenuTracker* installed = nullptr;

}  // namespace

PopupMenuTracker& InstalledMenuTracker() {
  static ExecMenuTracker exec_tracker;
  return installed != nullptr ? *installed : exec_tracker;
}

void SetMenuTracker(PopupMenuTracker* tracker) { installed = tracker; }

}  // namespace vaulder_gui
