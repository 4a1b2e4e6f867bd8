/*
 * Splitters that draw a flat one-pixel border, and a variant whose bars ignore the mouse. The
 * metrics fix the bar width and the margins at construction, and paintEvent draws the border into
 * those margins. The frozen variant differs only in its metrics and in the handles it creates.
 */
#include "gui_components/controls/flat_splitter_wnd.h"

#include <QMouseEvent>
#include <QPainter>

namespace vaulder_gui {
namespace {

// A bar that answers no hit: the mouse passes over it as over the panes' background.
class FrozenSplitterHandle final : public QSplitterHandle {
 public:
  FrozenSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
      : QSplitterHandle(orientation, parent) {
    setCursor(Qt::ArrowCursor);
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        // Returning true keeps the base class from starting a drag, while ignoring the event lets
        // it pass on to the parent widget.
        event->ignore();
        return true;
      default:
        return QSplitterHandle::event(event);
    }
  }
};

}  // namespace

CFlatSplitterWnd::CFlatSplitterWnd(Qt::Orientation orientation, QWidget* parent)
    : CFlatSplitterWnd(orientation, kMetrics, parent) {}

// The metrics are kept by reference, so the argument must outlive the splitter, as the static
// kMetrics do.
CFlatSplitterWnd::CFlatSplitterWnd(Qt::Orientation orientation, const SplitterMetrics& metrics,
                                   QWidget* parent)
    : QSplitter(orientation, parent), metrics_(metrics) {
  setHandleWidth(orientation == Qt::Horizontal ? metrics.column_gap : metrics.row_gap);
  const int border = metrics.client_border;
  // Keeps the panes off the pixels where paintEvent draws the border.
  setContentsMargins(border, border, border, border);
}

void CFlatSplitterWnd::paintEvent(QPaintEvent* event) {
  QSplitter::paintEvent(event);
  if (metrics_.client_border <= 0) return;
  QPainter painter(this);
  const QRect r = rect();  // right() and bottom() are the last pixels
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  // Drawn second, the highlight takes the two corners it shares with the shadow, bottom left and
  // top right.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

CFrozenSplitterWnd::CFrozenSplitterWnd(Qt::Orientation orientation, QWidget* parent)
    : CFlatSplitterWnd(orientation, kMetrics, parent) {}

QSplitterHandle* CFrozenSplitterWnd::createHandle() {
  return new FrozenSplitterHandle(orientation(), this);
}

}  // namespace vaulder_gui
