/*
 * Paints the two top-level windows shown during a header drag. The floating copy borrows the
 * header's palette, font and item drawing, so it matches the item it stands for, while the marker
 * gets its arrow shape from a window mask and is simply filled with one colour. Neither takes
 * focus or mouse input, which leaves the drag's mouse events to the header.
 */
#include "gui_components/list/header_drag_windows.h"

#include <QPainter>
#include <QRegion>

#include "gui_components/list/flat_header_ctrl.h"

namespace vaulder_gui {
namespace {

constexpr Qt::WindowFlags kFloating =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

}  // namespace

// The header is the Qt parent although this is a separate window, so the copy cannot outlive the
// header it draws from.
CFHDragWnd::CFHDragWnd(CFlatHeaderCtrl* header, int logical, const QSize& size)
    : QWidget(header, kFloating), header_(header), logical_(logical) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setEnabled(false);
  resize(size);
}

void CFHDragWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = header_->palette();
  painter.fillRect(rect(), pal.color(QPalette::Button));
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(0, 0, width() - 1, 0);
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
  painter.drawLine(0, height() - 1, width() - 1, height() - 1);
  painter.setFont(header_->font());
  header_->DrawItem(painter,
                    rect().adjusted(CFlatHeaderCtrl::kSpacing, 0, -CFlatHeaderCtrl::kSpacing, 0),
                    logical_);
}

// Without a parent, closing is what frees this window. For a 24-pixel header the height is 44: the
// upper tip is at y 9 and the lower at y 34, so a centred marker leaves the header itself
// uncovered.
CFHDropWnd::CFHDropWnd(int height) : QWidget(nullptr, kFloating) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setEnabled(false);
  resize(kWidth, height);
  setMask(QRegion(TopArrow()) + QRegion(BottomArrow(height)));
}

QPolygon CFHDropWnd::TopArrow() {
  // Shaft x 4..8 for y 0..4, head x 1..11 at y 4 down to the tip at (6, 9).
  return QPolygon({{4, 0}, {8, 0}, {8, 4}, {11, 4}, {6, 9}, {1, 4}, {4, 4}});
}

QPolygon CFHDropWnd::BottomArrow(int height) {
  // Shaft x 4..8 for y H-4..H, head x 0..12 at y H-4 up to the tip at (6, H-10).
  const int h = height;
  return QPolygon({{4, h}, {8, h}, {8, h - 4}, {12, h - 4}, {6, h - 10}, {0, h - 4}, {4, h - 4}});
}

void CFHDropWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), CFlatHeaderCtrl::kDropMarkerColour);
}

}  // namespace vaulder_gui
