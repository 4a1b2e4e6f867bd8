// Keeps every top-level window of the program on its screen, whatever the screen's size and
// the scale factor: installed once on the application, ScreenFit sees each window's first
// showing, after the window's own show handling has sized and placed it:
//  - a window smaller than its layout needs (content filled in after it took its size) grows
//    to it;
//  - a window that placed itself nowhere (never moved) is centred over its owner's window,
//    or over the screen when it has no owner;
//  - a window larger than the screen's available area gives the part of its content that
//    can scroll a scroll area (MakeScrollable: its buttons stay outside, always visible) and
//    shrinks to the area;
//  - last, the window is moved inside the area, its top-left corner first.
// A window that grows later (a dialog that expands) is held inside the area the same way.
// Menus, tool tips, balloons and other popups are left alone.
#ifndef GUI_COMPONENTS_RESIZE_SCREEN_FIT_H
#define GUI_COMPONENTS_RESIZE_SCREEN_FIT_H

#include <QMargins>
#include <QObject>
#include <QRect>
#include <optional>

class QWidget;

namespace vaulder_gui {

// Where a window's frame goes: `frame` is its frame rectangle as it stands, `owner` the
// frame of the window it belongs to (none: the screen). With `centre` the frame is centred
// over the owner (or the available area); then its size is cut to the available area and it
// is moved inside it.
QRect FitFrameRect(const QRect& frame, const QRect& available, const std::optional<QRect>& owner,
                   bool centre);

// Puts what `window` shows into scroll areas so that the window can be made smaller than its
// content: a wizard's pages, a tabbed sheet's pages, a main window's central widget, or else
// the window's own layout without its buttons (a QDialogButtonBox, or a column or row of
// push buttons at the layout's end), which stay outside the scroll area. False when nothing
// could scroll (no layout) or the window was made scrollable before.
bool MakeScrollable(QWidget* window);

// Fits `window` (a top-level widget) into its screen's available area now, as ScreenFit does
// at its first showing; `centre` centres it first.
void FitToScreen(QWidget* window, bool centre);

// The filter itself; it leaves the application when it is destroyed.
class ScreenFit final : public QObject {
 public:
  using QObject::QObject;
  // Installs the program's one filter on the application (again: nothing more). GUI thread.
  static void Install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool fitting_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_RESIZE_SCREEN_FIT_H
