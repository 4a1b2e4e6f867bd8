/*
 * Paints a list's column header, keeps extra data per column such as width limits and tooltips,
 * and runs its own drag to reorder columns. A press records the item, a move past the drag
 * distance starts the drag and tracks the drop gap, and the release applies the new order before
 * EndDrag clears the state. Two numberings are in use: items_ex_, pressed_ and sort_column_ go by
 * logical index, which stays with a column, while drop_position_ is a gap between visual
 * positions, from 0 to count().
 */
#include "gui_components/list/flat_header_ctrl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_model.h"
#include "gui_components/list/header_drag_windows.h"

namespace vaulder_gui {

// `drop` numbers the gaps as they are before the item is taken out, so a gap to its right shifts
// down by one after the erase. Moving position 0 of {0, 1, 2, 3} to gap 3 erases to {1, 2, 3} and
// inserts at 2, giving {1, 2, 0, 3}. Gaps `from` and `from` + 1 leave the order unchanged. `from`
// must be a valid position.
std::vector<int> MoveToDropPosition(const std::vector<int>& order, int from, int drop) {
  std::vector<int> moved = order;
  const int item = moved[static_cast<size_t>(from)];
  moved.erase(moved.begin() + from);
  moved.insert(moved.begin() + (drop > from ? drop - 1 : drop), item);
  return moved;
}

CFlatHeaderCtrl::CFlatHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setSectionsMovable(false);  // the header's own drag below moves the items
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Keeps one entry per section; sections that are added start with default data.
  connect(this, &QHeaderView::sectionCountChanged, this,
          [this](int, int count) { items_ex_.resize(static_cast<size_t>(count)); });
  // Resizes by the user and by code both arrive through this signal, so the limits hold for
  // either.
  connect(this, &QHeaderView::sectionResized, this,
          [this](int logical, int old_size, int new_size) {
            KeepWithinLimits(logical, old_size, new_size);
          });
}

CFlatHeaderCtrl::~CFlatHeaderCtrl() {
  // The marker is created without a parent, so no Qt parent deletes it.
  if (drop_window_) delete drop_window_.data();
}

QWidget* CFlatHeaderCtrl::DragWindow() const { return drag_window_.data(); }
QWidget* CFlatHeaderCtrl::DropMarker() const { return drop_window_.data(); }

bool CFlatHeaderCtrl::SetItemEx(int index, const HeaderItemEx& ex) {
  if (index < 0 || index >= count()) return false;
  items_ex_.resize(static_cast<size_t>(count()));
  items_ex_[static_cast<size_t>(index)] = ex;
  // A fixed item keeps the width it has now; its limits are stored but not applied.
  if ((ex.style & HeaderItemEx::kFixedWidth) != 0) {
    setSectionResizeMode(index, QHeaderView::Fixed);
    return true;
  }
  setSectionResizeMode(index, QHeaderView::Interactive);
  const int width = sectionSize(index);
  // The maximum is applied last and wins over a larger minimum: width 30 with minimum 50 and
  // maximum 40 ends at 40. A maximum of 0 means no upper limit.
  int limited = std::max(width, static_cast<int>(ex.min_width));
  if (ex.max_width > 0) limited = std::min(limited, static_cast<int>(ex.max_width));
  if (limited != width) resizeSection(index, limited);
  return true;
}

HeaderItemEx CFlatHeaderCtrl::GetItemEx(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_ex_.size()) return {};
  HeaderItemEx ex = items_ex_[static_cast<size_t>(index)];
  // A fixed item reports its present width as both limits, whatever was stored.
  if ((ex.style & HeaderItemEx::kFixedWidth) != 0) ex.min_width = ex.max_width = sectionSize(index);
  return ex;
}

// Pulls a section back as soon as it leaves its limits: with a minimum of 40, a resize to 25 is
// followed at once by one to 40.
void CFlatHeaderCtrl::KeepWithinLimits(int logical, int, int new_size) {
  // The resizeSection call below emits sectionResized again, and adjusting_ ends that nested call
  // here.
  if (adjusting_ || logical < 0 || static_cast<size_t>(logical) >= items_ex_.size()) return;
  const HeaderItemEx& ex = items_ex_[static_cast<size_t>(logical)];
  if ((ex.style & HeaderItemEx::kFixedWidth) != 0) return;
  int limited = std::max(new_size, static_cast<int>(ex.min_width));
  if (ex.max_width > 0) limited = std::min(limited, static_cast<int>(ex.max_width));
  if (limited == new_size) return;
  adjusting_ = true;
  resizeSection(logical, limited);
  adjusting_ = false;
}

// Changes only which item shows the arrow; the rows are not sorted here. A negative column matches
// no item and so shows none.
void CFlatHeaderCtrl::SetSortColumn(int column, bool ascending) {
  sort_column_ = column;
  sort_ascending_ = ascending;
  viewport()->update();
}

// Only the pointer is kept, and DrawItem reads icons through it, so the images must outlive any
// painting or be replaced with null first.
void CFlatHeaderCtrl::SetImageList(const VaulderImageList* images) {
  images_ = images;
  image_size_ = images != nullptr && images->Count() > 0 ? images->ImageSize() : QSize(0, 0);
}

// Fills the positions from the left. Each column still to be placed lies at or right of
// `position`, so a move never disturbs those already set. From {0, 1, 2} to {2, 0, 1} takes one
// move, column 2 to the front. `order` has to name each column once.
void CFlatHeaderCtrl::ApplyOrder(const std::vector<int>& order) {
  for (int position = 0; position < static_cast<int>(order.size()); ++position) {
    const int current = visualIndex(order[static_cast<size_t>(position)]);
    if (current != position) moveSection(current, position);
  }
}

std::vector<int> CFlatHeaderCtrl::Order() const {
  std::vector<int> order(static_cast<size_t>(count()));
  for (int position = 0; position < count(); ++position) {
    order[static_cast<size_t>(position)] = logicalIndex(position);
  }
  return order;
}

namespace {

// An outlined 8 x 8 triangle, apex up for ascending: two sides in the highlight colour and
// one in the shadow colour, as a raised edge is lit.
void DrawSortArrow(QPainter& painter, int x, int y, bool ascending, const QPalette& pal) {
  // Offset of the last pixel: a size of 8 gives 7, with the apex 3 pixels in from the left.
  const int s = CFlatHeaderCtrl::kSortArrowSize - 1;
  const QPoint apex(x + s / 2, ascending ? y : y + s);
  const QPoint a(x, ascending ? y + s : y);
  const QPoint b(x + s, ascending ? y + s : y);
  // Filled as well: on a flat light face the lit edges alone would barely show.
  painter.setPen(Qt::NoPen);
  painter.setBrush(pal.color(QPalette::Mid));
  painter.drawPolygon(QPolygon({apex, a, b}));
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(a, apex);
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(apex, b);
  // The base is the lower edge when ascending and the upper one when descending, so its colour
  // changes with the direction.
  painter.setPen(ascending ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
  painter.drawLine(a, b);
}

}  // namespace

void CFlatHeaderCtrl::DrawItem(QPainter& painter, const QRect& rect, int logical) const {
  if (model() == nullptr || rect.width() <= 0) return;
  const QPalette& pal = palette();
  const QString text = model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
  const auto alignment =
      model()->headerData(logical, orientation(), Qt::TextAlignmentRole).value<Qt::Alignment>();
  const int image =
      model()->headerData(logical, orientation(), CipherListModel::kImageIndexRole).toInt();
  const QIcon icon = images_ != nullptr && image >= 0 ? images_->GetIcon(image) : QIcon();
  const bool sorted = logical == sort_column_;
  const QFontMetrics metrics(painter.font());
  const int arrow = sorted ? kSortArrowSize + kSpacing : 0;
  const int icon_width = icon.isNull() ? 0 : image_size_.width() + kSpacing;
  // The arrow and image get their room first and the text is elided to the rest. With a spacing of
  // 4, an arrow of 8 and a 16 pixel image, a width of 100 leaves 100 - 12 - 20 = 68 for the text.
  const int room = std::max(0, rect.width() - arrow - icon_width);
  const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
  const int text_width = std::min(metrics.horizontalAdvance(shown), room);
  const int middle = rect.top() + rect.height() / 2;

  painter.save();
  painter.setClipRect(rect);
  int x;
  if (alignment & (Qt::AlignRight | Qt::AlignHCenter)) {
    // From the right: text, the arrow before it, the image before that.
    const int used = text_width + arrow + icon_width;
    // QRect::right() is the last pixel inside the rectangle, so the edge itself is one further.
    x = (alignment & Qt::AlignRight) ? rect.right() + 1 - used
                                     : rect.left() + std::max(0, (rect.width() - used) / 2);
    // When the arrow and image alone are wider than the item, drawing starts at the left edge and
    // the clip cuts off the right end.
    x = std::max(x, rect.left());
    if (!icon.isNull()) {
      icon.paint(&painter, QRect(QPoint(x, middle - image_size_.height() / 2), image_size_));
      x += icon_width;
    }
    if (sorted) {
      DrawSortArrow(painter, x, middle - kSortArrowSize / 2, sort_ascending_, pal);
      x += arrow;
    }
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(QRect(x, rect.top(), text_width, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  } else {
    x = rect.left();
    // An image that does not fit is left out whole, and the text starts at the left edge instead.
    if (!icon.isNull() && rect.width() >= image_size_.width()) {
      icon.paint(&painter, QRect(QPoint(x, middle - image_size_.height() / 2), image_size_));
      x += icon_width;
    }
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(QRect(x, rect.top(), text_width, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    x += text_width + kSpacing;
    // The arrow follows the text and is drawn only if all of it fits; +1 again turns the last
    // pixel into the edge.
    if (sorted && x + kSortArrowSize <= rect.right() + 1) {
      DrawSortArrow(painter, x, middle - kSortArrowSize / 2, sort_ascending_, pal);
    }
  }
  painter.restore();
}

QSize CFlatHeaderCtrl::sectionSizeFromContents(int logical) const {
  QSize size = QHeaderView::sectionSizeFromContents(logical);
  if (model() == nullptr) return size;
  const QString text = model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
  const int image =
      model()->headerData(logical, orientation(), CipherListModel::kImageIndexRole).toInt();
  // The image's room from the size kept at SetImageList: the list may be measured while its
  // owner takes it down, after the images are gone.
  const bool has_icon = images_ != nullptr && image >= 0 && !image_size_.isEmpty();
  // Two outer margins, which paintSection takes off again, plus the arrow and its gap. The arrow's
  // room is counted for unsorted items too, so sorting by a column that was fitted to its header
  // does not shorten the text.
  int width = 2 * kSpacing + kSortArrowSize + kSpacing;
  if (!text.isEmpty()) width += fontMetrics().horizontalAdvance(text) + 1;
  if (has_icon) width += image_size_.width() + kSpacing;
  size.setWidth(width);
  return size;
}

void CFlatHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logical) const {
  const QPalette& pal = palette();
  painter->save();
  painter->fillRect(rect, pal.color(QPalette::Button));
  painter->setFont(font());
  DrawItem(*painter, rect.adjusted(kSpacing, 0, -kSpacing, 0), logical);
  if (logical == pressed_ && pressed_on_item_ && !dragging_) {
    // XOR with white inverts each pixel, so the pressed look has to come after the item is drawn.
    // It is dropped once a drag starts.
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter->fillRect(rect, Qt::white);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // A dark and a light line side by side form the divider. The last item has none, as paintEvent
  // draws the frame's right edge there.
  if (visualIndex(logical) < count() - 1) {
    painter->setPen(pal.color(QPalette::Dark));
    painter->drawLine(rect.right() - 1, rect.top() + 2, rect.right() - 1, rect.bottom() - 2);
    painter->setPen(pal.color(QPalette::Light));
    painter->drawLine(rect.right(), rect.top() + 2, rect.right(), rect.bottom() - 2);
  }
  painter->restore();
}

void CFlatHeaderCtrl::paintEvent(QPaintEvent* event) {
  // The base class paints the items through paintSection first; the plain face and the frame go on
  // top.
  QHeaderView::paintEvent(event);
  // Where the items end in viewport coordinates. A length of 500 scrolled by 120 ends at 380, cut
  // to 300 in a viewport that wide; scrolled fully out, the value is 0 or less and no frame is
  // drawn.
  const int total = std::min(length() - offset(), viewport()->width());
  QPainter painter(viewport());
  // Past the last item the header is the plain face, not the style's empty area.
  painter.fillRect(QRect(std::max(total, 0), 0, viewport()->width(), viewport()->height()),
                   palette().color(QPalette::Button));
  if (total <= 0) return;
  const QRect frame(0, 0, total, viewport()->height());
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(frame.topLeft(), frame.topRight());
  painter.drawLine(frame.topLeft(), frame.bottomLeft());
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(frame.bottomLeft(), frame.bottomRight());
  painter.drawLine(frame.topRight(), frame.bottomRight());
}

// Returns the logical index of the item whose right edge is within the grip margin: with an edge
// at 100 and a margin of 4, x from 96 to 104 matches. Where two edges are that close together, the
// left one wins.
int CFlatHeaderCtrl::DividerAt(const QPoint& pos) const {
  const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
  for (int visual = 0; visual < count(); ++visual) {
    const int logical = logicalIndex(visual);
    // A hidden section has no width, so its edge would coincide with its neighbour's and could be
    // returned instead.
    if (isSectionHidden(logical)) continue;
    const int right = sectionViewportPosition(logical) + sectionSize(logical);
    if (pos.x() >= right - grip && pos.x() <= right + grip) return logical;
  }
  return -1;
}

void CFlatHeaderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press_point_ = event->pos();
    const int divider = DividerAt(event->pos());
    if (divider >= 0) {
      // With pressed_on_item_ false, mouseMoveEvent passes the moves to the base class, which does
      // the resizing.
      pressed_ = divider;
      pressed_on_item_ = false;
      if ((GetItemEx(divider).style & HeaderItemEx::kFixedWidth) != 0) {
        event->accept();  // a fixed-width item's divider does not start a resize
        return;
      }
    } else {
      pressed_ = logicalIndexAt(event->pos());
      pressed_on_item_ = pressed_ >= 0;
      viewport()->update();
    }
  }
  QHeaderView::mousePressEvent(event);
}

void CFlatHeaderCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ < 0 || !pressed_on_item_ || (event->buttons() & Qt::LeftButton) == 0) {
    QHeaderView::mouseMoveEvent(event);
    return;
  }
  if (!dragging_) {
    const QPoint moved = event->pos() - press_point_;
    const int distance = QApplication::startDragDistance();
    // Movement within the drag distance on both axes still counts as a click, so the list can sort
    // on release.
    if (!drag_drop_ || (std::abs(moved.x()) <= distance && std::abs(moved.y()) <= distance)) {
      return;
    }
    // A callback that returns true refuses the drag. The mouse is still grabbed and dragging_ set,
    // but without a drag window the moves end early and choose no gap, and the release is not
    // taken for a click.
    const bool refused = on_begin_drag && on_begin_drag(pressed_);
    if (!refused) {
      drag_window_ = new CFHDragWnd(this, pressed_, QSize(sectionSize(pressed_), height()));
      drag_window_->move(mapToGlobal(QPoint(sectionViewportPosition(pressed_), 0)));
      drag_window_->show();
    }
    // Moves and the release must keep arriving when the pointer leaves the header.
    grabMouse();
    dragging_ = true;
    viewport()->update();
  }
  if (!drag_window_) return;
  const QPoint global = event->globalPosition().toPoint();
  drag_window_->move(global - QPoint(drag_window_->width() / 2, drag_window_->height() / 2));
  drag_window_->raise();
  // logicalIndexAt looks only at x in a horizontal header, so the rectangle test is what rules out
  // points above or below it.
  const bool over_item = rect().contains(event->pos()) && logicalIndexAt(event->pos()) >= 0;
  setCursor(over_item ? Qt::ArrowCursor : Qt::ForbiddenCursor);
  int drop = -1;
  if (over_item) {
    const int logical = logicalIndexAt(event->pos());
    const int left = sectionViewportPosition(logical);
    // The right half of an item means the gap after it. For the item at position 1 that starts at
    // x 100 and is 80 wide, x 130 gives gap 1 and x 150 gives gap 2.
    drop = visualIndex(logical) + (event->pos().x() > left + sectionSize(logical) / 2 ? 1 : 0);
  }
  const int from = visualIndex(pressed_);
  // The gaps on either side of the dragged item would leave it where it is, so they show no marker
  // and move nothing.
  if (drop == from || drop == from + 1) drop = -1;
  if (drop != drop_position_) SetHotDivider(drop);
}

void CFlatHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_) {
    const int logical = pressed_;
    // Asked even if no gap is chosen; returning true keeps the old order.
    const bool refused = on_end_drag && on_end_drag(logical);
    if (!refused && drop_position_ >= 0) {
      // Has to run before EndDrag, which resets drop_position_ to -1.
      ApplyOrder(MoveToDropPosition(Order(), visualIndex(logical), drop_position_));
    }
    EndDrag();
    pressed_ = -1;
    pressed_on_item_ = false;
    viewport()->update();
    event->accept();  // a drag is not a click: the list does not sort
    return;
  }
  // Cleared before the base class handles the release, so whatever its click signal triggers
  // already finds no item pressed.
  pressed_ = -1;
  pressed_on_item_ = false;
  viewport()->update();
  QHeaderView::mouseReleaseEvent(event);
}

void CFlatHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  const int divider = DividerAt(event->pos());
  // A double click on a divider normally asks the view to fit the column to its contents, which
  // would change a fixed width.
  if (divider >= 0 && (GetItemEx(divider).style & HeaderItemEx::kFixedWidth) != 0) {
    event->accept();
    return;
  }
  QHeaderView::mouseDoubleClickEvent(event);
}

// Ends the drag without moving anything and leaves pressed_ and pressed_on_item_ to the caller.
// Both callers reset them right after.
void CFlatHeaderCtrl::EndDrag() {
  if (drag_window_) drag_window_->close();
  releaseMouse();
  unsetCursor();
  dragging_ = false;
  SetHotDivider(-1);
}

// Takes a screen point and marks the nearer gap of the item below it, or none when the point is
// off the header. Unlike the header's own drag, it also marks the gaps beside an item being
// dragged.
int CFlatHeaderCtrl::SetHotDividerAt(const QPoint& global_point) {
  const QPoint local = mapFromGlobal(global_point);
  const int logical = rect().contains(local) ? logicalIndexAt(local) : -1;
  if (logical < 0) return SetHotDivider(-1);
  const int left = sectionViewportPosition(logical);
  return SetHotDivider(visualIndex(logical) +
                       (local.x() > left + sectionSize(logical) / 2 ? 1 : 0));
}

// Valid gaps run from 0 to count(), the last being the one after the final item. Any other value
// hides the marker and is returned unchanged, while drop_position_ becomes -1.
int CFlatHeaderCtrl::SetHotDivider(int position) {
  if (position < 0 || position > count()) {
    drop_position_ = -1;
    if (drop_window_) drop_window_->close();
    return position;
  }
  drop_position_ = position;
  const int marker_height = height() + 20;
  if (!drop_window_) drop_window_ = new CFHDropWnd(marker_height);
  int divider;
  // A gap is marked at the left edge of the item that follows it; the gap after the last item has
  // none, so that item's right edge is used.
  if (position < count()) {
    divider = sectionViewportPosition(logicalIndex(position)) - 1;
  } else {
    const int last = logicalIndex(count() - 1);
    divider = sectionViewportPosition(last) + sectionSize(last);
  }
  // Centres the marker on the divider. Being 20 pixels taller than the header, it starts 10 pixels
  // above and ends 10 below.
  drop_window_->move(
      mapToGlobal(QPoint(divider - CFHDropWnd::kWidth / 2, (height() - marker_height) / 2)));
  drop_window_->show();
  drop_window_->raise();
  return position;
}

bool CFlatHeaderCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int logical = logicalIndexAt(help->pos());
    const QString text = logical >= 0 && static_cast<size_t>(logical) < items_ex_.size()
                             ? items_ex_[static_cast<size_t>(logical)].tooltip
                             : QString();
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      // The rectangle ties the tooltip to its item, so Qt hides it once the pointer moves on to
      // another.
      QToolTip::showText(
          help->globalPos(), text, viewport(),
          QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height()));
    }
    return true;
  }
  return QHeaderView::viewportEvent(event);
}

void CFlatHeaderCtrl::changeEvent(QEvent* event) {
  QHeaderView::changeEvent(event);
  // Colours are read from the palette while painting, so a repaint is all that a change of theme
  // needs.
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

bool CFlatHeaderCtrl::event(QEvent* event) {
  // Another window taking over cancels a drag: nothing moves.
  if (event->type() == QEvent::WindowDeactivate && dragging_) {
    EndDrag();
    // With the press forgotten too, moves with the button still held cannot start the drag again.
    pressed_ = -1;
    pressed_on_item_ = false;
  }
  return QHeaderView::event(event);
}

}  // namespace vaulder_gui
