// Gallery page of the owner-drawn menus: a frame's menu bar with a popup open, an item under
// the mouse, grayed, checked and radio items, and a context menu.
#include <QActionGroup>
#include <QMainWindow>
#include <QMenuBar>
#include <QTextEdit>
#include <cstdio>

#include "gui_components/gallery/gallery.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/menus/zr_menu.h"

namespace vaulder_gui::gallery {
namespace {

// Opens `popup` under the menu-bar entry at `entry` with the item at `active` under the mouse
// and saves the frame with the popup.
void ShootPopup(QMainWindow& frame, int entry, QMenu* popup, int active, const char* name) {
  QMenuBar* bar = frame.menuBar();
  const QRect at = bar->actionGeometry(bar->actions()[entry]);
  popup->popup(bar->mapToGlobal(at.bottomLeft()));
  Settle();
  popup->setActiveAction(popup->actions()[active]);
  Settle();
  const QRect shown = frame.frameGeometry().united(popup->geometry()).adjusted(-4, -4, 4, 4);
  Save(GrabScreenRect(shown), name);
  popup->hide();
}

}  // namespace

void MenuShots() {
  ZRMenu menu;
  if (!menu.LoadMenuResource("gallery") || !menu.LoadToolbarImages(kBitmapMainToolbar)) {
    std::fprintf(stderr, "gallery menu not loaded\n");
    return;
  }
  // Details and List are one choice: radio items.
  QMenu* view = menu.GetSubMenu(2)->Menu();
  auto* choice = new QActionGroup(view);
  choice->addAction(view->actions()[0]);
  choice->addAction(view->actions()[1]);

  QMainWindow frame;
  frame.setWindowTitle("Vaulder");
  menu.FillMenuBar(frame.menuBar());
  frame.setCentralWidget(new QTextEdit);
  frame.resize(460, 340);
  frame.move(40, 40);
  frame.show();
  Settle();
  ShootPopup(frame, 1, menu.GetSubMenu(1)->Menu(), 3, "menu_document_popup.png");
  ShootPopup(frame, 1, menu.GetSubMenu(1)->Menu(), 5, "menu_grayed_item_under_mouse.png");
  ShootPopup(frame, 0, menu.GetSubMenu(0)->Menu(), 0, "menu_file_popup.png");

  // The View popup as a context menu, with an item added later by a plain call.
  view->addAction("Added &later");
  view->popup(frame.mapToGlobal(QPoint(200, 150)));
  Settle();
  view->setActiveAction(view->actions()[1]);
  Save(GrabScreenRect(view->geometry().adjusted(-4, -4, 4, 4)), "menu_context_radio.png");
  view->hide();
}

}  // namespace vaulder_gui::gallery
