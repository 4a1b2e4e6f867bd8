// The program's bitmaps and icons by resource number. They are drawn for the project when
// first asked for, so no picture file ships with the library.
#ifndef GUI_COMPONENTS_IMAGES_BITMAP_RESOURCES_H
#define GUI_COMPONENTS_IMAGES_BITMAP_RESOURCES_H

#include <QIcon>
#include <QImage>

class QPainter;
class QRect;

namespace vaulder_gui {

enum BitmapResource : int {
  kBitmapMainToolbar = 9,   // the main window's and context menus' toolbar strip
  kBitmapEditToolbar = 10,  // Cut, Copy and Paste of the rich-text context menu
  kBitmapShellTreeStates = 22,
  kBitmapFrameToolbar = 57,  // the main frame's toolbar (its definition comes with the program)  //
                             // the shell tree's check states (index 0 unused)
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

// The bitmap of that number; a null image when there is none. GUI thread only. The toolbar
// strips and the notifier's skin are drawn for the device pixel ratio `ratio` (see
// DrawnPixelRatio): as many more pixels, with that ratio set, so a painter draws them at their
// size in units; the other bitmaps are drawn at ratio 1 whatever the ratio asked for.
QImage LoadBitmapResource(int id, qreal ratio = 1.0);
// The icon of that number; a null icon when there is none.
QIcon LoadIconResource(int id);

// The whole ratio a bitmap is drawn at for a device of pixel ratio `ratio`: rounded up (a
// screen of 1.5 gets the bitmap of 2, shrunk rather than enlarged), from 1 to 4.
int DrawnPixelRatio(qreal ratio);

// The band at the top of the wizards and of the dialogs with a banner, across `band`: the navy
// gradient with a gold rule at its foot, and the product name over `subject`, centred.
void PaintBannerBand(QPainter& painter, const QRect& band, const QString& subject);

// The drawings behind LoadBitmapResource, one family each; `ratio` as DrawnPixelRatio gives.
QImage DrawBanner(int id);
QImage DrawToolbarStrip(int id, int ratio = 1);
QImage DrawShellTreeStates();
QImage DrawNotifierSkin(int ratio = 1);
QIcon DrawProgramIcon();

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_IMAGES_BITMAP_RESOURCES_H
