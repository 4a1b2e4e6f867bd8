// The program's bitmaps and icons by resource number. They are drawn for the project when
// first asked for, so no picture file ships with the library.
#ifndef GUI_COMPONENTS_IMAGES_BITMAP_RESOURCES_H
#define GUI_COMPONENTS_IMAGES_BITMAP_RESOURCES_H

#include <QIcon>
#include <QImage>

namespace vaulder_gui {

enum BitmapResource : int {
  kBitmapMainToolbar = 9,       // the main window's and context menus' toolbar strip
  kBitmapEditToolbar = 10,      // Cut, Copy and Paste of the rich-text context menu
  kBitmapShellTreeStates = 22,  // the shell tree's check states (index 0 unused)
  // Wizard banners.
  kBitmapUserSecurityWelcome = 74,
  kBitmapUserSecurityFirst = 75,
  kBitmapPassphrase = 82,
  kBitmapArchivePassword = 84,
  kBitmapArchiveFileList = 91,
  kBitmapArchiveWait = 120,
  kBitmapNotifierSkin = 215,  // the taskbar notifier's background
};

enum IconResource : int {
  kIconProgram = 3,  // the program's icon, also shown in the notification area
};

// The bitmap of that number; a null image when there is none. GUI thread only.
QImage LoadBitmapResource(int id);
// The icon of that number; a null icon when there is none.
QIcon LoadIconResource(int id);

// The drawings behind LoadBitmapResource, one family each.
QImage DrawBanner(int id);
QImage DrawToolbarStrip(int id);
QImage DrawShellTreeStates();
QImage DrawNotifierSkin();
QIcon DrawProgramIcon();

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_IMAGES_BITMAP_RESOURCES_H
