// The two windows of a header drag: the floating copy of the dragged item and the red marker
// that points at the drop position from above and below.
#ifndef GUI_COMPONENTS_LIST_HEADER_DRAG_WINDOWS_H
#define GUI_COMPONENTS_LIST_HEADER_DRAG_WINDOWS_H

#include <QPolygon>
#include <QWidget>

namespace vaulder_gui {

class CFlatHeaderCtrl;

// Shows the dragged item as the header draws it; follows the cursor, never takes the focus
// or the mouse. Deletes itself when closed.
class CFHDragWnd final : public QWidget {
 public:
  CFHDragWnd(CFlatHeaderCtrl* header, int logical, const QSize& size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CFlatHeaderCtrl* header_;
  int logical_;
};

// A 12-pixel-wide window as tall as the header plus 20, shaped as two arrows pointing at the
// divider; painted entirely in the marker colour. Deletes itself when closed.
class CFHDropWnd final : public QWidget {
 public:
  static constexpr int kWidth = 12;
  explicit CFHDropWnd(int height);
  // The window's shape for a window `height` pixels tall: the down arrow at the top, the up
  // arrow at the bottom.
  static QPolygon TopArrow();
  static QPolygon BottomArrow(int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_HEADER_DRAG_WINDOWS_H
