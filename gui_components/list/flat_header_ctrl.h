// The column header of every cipher list: painted flat in the button colours, the list's sort
// column marked with an arrow, per-column minimum, maximum and fixed widths and tooltips, and
// columns reordered by dragging a header item, shown by a floating copy of the item and a red
// marker at the drop position.
#ifndef GUI_COMPONENTS_LIST_FLAT_HEADER_CTRL_H
#define GUI_COMPONENTS_LIST_FLAT_HEADER_CTRL_H

#include <QHeaderView>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

namespace vaulder_gui {

class VaulderImageList;
class CFHDragWnd;
class CFHDropWnd;

// The extra settings of one header item.
struct HeaderItemEx {
  enum Style : uint32_t {
    kAutoWidth = 1,
    kSortArrowRoom = 2,
    kFixedWidth = 4,  // the item cannot be resized; min and max read as its width
    // bits 3 and 4 are carried without effect
  };
  uint32_t style = 0;
  int32_t min_width = 0;
  int32_t max_width = 0;  // 0 = none
  QString tooltip;
};

// Reorders `order` (the logical item shown at each display position) with the item at
// display position `from` moved to drop position `drop` (0..size, the gap before that
// position); the others keep their order.
std::vector<int> MoveToDropPosition(const std::vector<int>& order, int from, int drop);

class CFlatHeaderCtrl : public QHeaderView {
 public:
  static constexpr int kSpacing = 6;        // between the parts of an item
  static constexpr int kSortArrowSize = 8;  // the arrow is 8 x 8
  static inline const QColor kDropMarkerColour{255, 0, 0};

  explicit CFlatHeaderCtrl(QWidget* parent = nullptr);
  ~CFlatHeaderCtrl() override;

  // Stores the item's extra settings; false when `index` is not an item. Unless the item is
  // of fixed width, its width is first brought within the minimum and the maximum.
  bool SetItemEx(int index, const HeaderItemEx& ex);
  // The settings; a fixed-width item's minimum and maximum read as its current width.
  HeaderItemEx GetItemEx(int index) const;

  // Written by the list's sort: where the arrow goes and which way it points.
  void SetSortColumn(int column, bool ascending);
  int SortColumn() const { return sort_column_; }
  bool SortAscending() const { return sort_ascending_; }

  // The header's images (not owned); the image size is that of image 0.
  void SetImageList(const VaulderImageList* images);
  QSize ImageSize() const { return image_size_; }

  // Column drag and drop, as the list's extended style allows it.
  void SetDragDropEnabled(bool enabled) { drag_drop_ = enabled; }
  // The parent's answers: a true answer to the drag's begin keeps the floating item away (so
  // the release moves nothing); a true answer to its end leaves the order as it was.
  std::function<bool(int logical)> on_begin_drag;
  std::function<bool(int logical)> on_end_drag;

  // The drop marker: at the display position under a point in global coordinates (one more
  // when right of the item's middle; -1 over no item), or at an explicit position. A position
  // below 0 or above the item count removes the marker. Returns the drop position.
  int SetHotDividerAt(const QPoint& global_point);
  int SetHotDivider(int position);

  // Draws one item's parts (image, text, sort arrow) into `rect`; the header and the floating
  // drag copy both use it.
  void DrawItem(QPainter& painter, const QRect& rect, int logical) const;

  // Shows the items in `order` (the logical item at each display position).
  void ApplyOrder(const std::vector<int>& order);
  std::vector<int> Order() const;

  bool Dragging() const { return dragging_; }
  int DropPosition() const { return drop_position_; }
  QWidget* DragWindow() const;
  QWidget* DropMarker() const;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
  // What paintSection needs to show the item whole: its image, its title and room for the
  // sort arrow (a click on the header does not cut the title), within the item's margins.
  QSize sectionSizeFromContents(int logical) const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The item whose divider is at `pos` (within the grip margin of its right edge), or -1.
  int DividerAt(const QPoint& pos) const;
  void EndDrag();
  void KeepWithinLimits(int logical, int old_size, int new_size);

  std::vector<HeaderItemEx> items_ex_;  // by logical index, one per item
  int sort_column_ = -1;
  bool sort_ascending_ = true;
  const VaulderImageList* images_ = nullptr;
  QSize image_size_{0, 0};
  bool drag_drop_ = false;
  int pressed_ = -1;  // the logical item the left button went down on, -1 none
  bool pressed_on_item_ = false;
  QPoint press_point_;
  bool dragging_ = false;
  int drop_position_ = -1;
  QPointer<CFHDragWnd> drag_window_;
  QPointer<CFHDropWnd> drop_window_;
  bool adjusting_ = false;  // inside KeepWithinLimits' own resize
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_FLAT_HEADER_CTRL_H
