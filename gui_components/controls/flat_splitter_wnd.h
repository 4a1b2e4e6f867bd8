// Splitters with thin flat borders: the host views split with CFlatSplitterWnd; the document
// and message views with CFrozenSplitterWnd, whose bars the user cannot move.
#ifndef GUI_COMPONENTS_CONTROLS_FLAT_SPLITTER_WND_H
#define GUI_COMPONENTS_CONTROLS_FLAT_SPLITTER_WND_H

#include <QSplitter>

namespace vaulder_gui {

// Pixels.
struct SplitterMetrics {
  int column_bar;     // width of a bar between columns
  int row_bar;        // height of a bar between rows
  int border_share;   // border share on each side of a bar
  int column_gap;     // gap between columns
  int row_gap;        // gap between rows
  int client_border;  // border inside the client area
};

// A splitter of one orientation: Qt::Horizontal places columns side by side, Qt::Vertical
// stacks rows. The client area keeps a one-pixel border, drawn flat (shadow colour top and
// left, highlight colour bottom and right). GUI thread only.
class CFlatSplitterWnd : public QSplitter {
 public:
  static constexpr SplitterMetrics kMetrics{5, 5, 0, 5, 5, 1};

  explicit CFlatSplitterWnd(Qt::Orientation orientation, QWidget* parent = nullptr);
  const SplitterMetrics& Metrics() const { return metrics_; }

 protected:
  CFlatSplitterWnd(Qt::Orientation orientation, const SplitterMetrics& metrics, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;

 private:
  const SplitterMetrics& metrics_;
};

// Its bars never react to the mouse (no split cursor, pressing or dragging starts nothing);
// the panes keep the sizes the owning view gives them. Row bars are one pixel high.
class CFrozenSplitterWnd : public CFlatSplitterWnd {
 public:
  static constexpr SplitterMetrics kMetrics{5, 1, 0, 5, 1, 1};

  explicit CFrozenSplitterWnd(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  QSplitterHandle* createHandle() override;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_CONTROLS_FLAT_SPLITTER_WND_H
