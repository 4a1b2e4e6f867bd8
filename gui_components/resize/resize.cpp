/*
 * Moves a window's controls by adding its size change, times a factor for each edge, to rectangles
 * kept as floats. Initialize comes first, as it takes the size from which the first change is
 * measured; the rules follow, and ResizeControls then applies the change since the last layout and
 * takes the new size as the reference. Placements travel between the window and the application
 * profile as the bytes of a WindowPlacement. Loading one resizes the window, so the rules should
 * exist by then for the controls to follow.
 */
#include "gui_components/resize/resize.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <limits>

#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/resize/window_placement.h"

namespace vaulder_gui {

CResize::CResize(QWidget* window, uint32_t flags) : window_(window), flags_(flags) {}

CResize::~CResize() = default;

void CResize::Initialize() {
  last_size_ = window_->size();
  if ((flags_ & kNoMinimumSize) == 0) {
    min_width_ = last_size_.width();
    min_height_ = last_size_.height();
  }
  // Needs last_size_ and the minimum set above. At 300 x 200 with kFixedWidth and no other flag it
  // gives 300 as both the least and the greatest width, and 0 for the greatest height.
  const MinMaxInfo info = GetMinMaxInfo();
  window_->setMinimumSize(info.min_width, info.min_height);
  // Zero means no limit in MinMaxInfo, but to Qt a maximum of 0 would shrink the window to
  // nothing.
  constexpr int kUnlimited = QWIDGETSIZE_MAX;
  window_->setMaximumSize(info.max_width > 0 ? info.max_width : kUnlimited,
                          info.max_height > 0 ? info.max_height : kUnlimited);
  if ((flags_ & kNoGripper) != 0) return;
  gripper_ = new QSizeGrip(window_);
  const int extent = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  gripper_->resize(extent, extent);
  // The grip must be in its corner before it is anchored, since AnchorControl takes the position
  // it finds as the starting rectangle.
  gripper_->move(last_size_.width() - extent, last_size_.height() - extent);
  gripper_->raise();
  // Qt leaves a child hidden when it is created after its parent was shown, unless it is shown
  // itself.
  gripper_->show();
  AnchorControl(gripper_, 1, 1, 1, 1);
}

void CResize::AnchorControl(QWidget* control, float left, float top, float right, float bottom) {
  // One rule for each control: two anchors of 0.5 become a factor of 1, where separate rules would
  // overwrite each other's geometry.
  for (auto& item : items_) {
    if (item->control == control) {
      item->left_factor += left;
      item->top_factor += top;
      item->right_factor += right;
      item->bottom_factor += bottom;
      return;
    }
  }
  const QPoint origin = control->mapTo(window_, QPoint(0, 0));
  AddWindow(control, left, top, right, bottom, QRect(origin, control->size()));
}

void CResize::AddWindow(QWidget* control, float left, float top, float right, float bottom,
                        const QRect& rect) {
  auto item = std::make_unique<CItem>();
  item->control = control;
  item->left_factor = left;
  item->top_factor = top;
  item->right_factor = right;
  item->bottom_factor = bottom;
  // QRect::right() is left + width - 1, so the far edges are computed here: left 10 and width 100
  // give 110, and right - left is the width again.
  item->rect = QRectF(QPointF(rect.left(), rect.top()),
                      QPointF(rect.left() + rect.width(), rect.top() + rect.height()));
  items_.push_back(std::move(item));
}

void CResize::ResizeControls() {
  if (items_.empty()) return;
  const QSize size = window_->size();
  const float dx = static_cast<float>(size.width() - last_size_.width());
  const float dy = static_cast<float>(size.height() - last_size_.height());
  for (auto& item : items_) {
    // With left 10 and a factor of 0.5, growing by 3 gives 11.5, placed at 11; growing by 3 again
    // gives 13. Starting from the placed 11 would give 12.
    const float left = static_cast<float>(item->rect.left()) + dx * item->left_factor;
    const float top = static_cast<float>(item->rect.top()) + dy * item->top_factor;
    const float right = static_cast<float>(item->rect.right()) + dx * item->right_factor;
    const float bottom = static_cast<float>(item->rect.bottom()) + dy * item->bottom_factor;
    if (left == item->rect.left() && top == item->rect.top() && right == item->rect.right() &&
        bottom == item->rect.bottom()) {
      continue;
    }
    item->rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    // A control destroyed meanwhile is skipped; its rectangle still moves.
    if (item->control == nullptr) continue;
    // The parent's position is read as it is now, so a container that moves needs its rule before
    // those of the controls inside it.
    QWidget* parent = item->control->parentWidget();
    const QPoint at =
        parent->mapFrom(window_, QPoint(static_cast<int>(left), static_cast<int>(top)));
    item->control->setGeometry(at.x(), at.y(), static_cast<int>(right - left),
                               static_cast<int>(bottom - top));
  }
  last_size_ = size;
}

CResize::MinMaxInfo CResize::GetMinMaxInfo() const {
  MinMaxInfo info;
  // Before Initialize the size is Qt's invalid one, which counts as empty, so no maximum comes
  // from it.
  if (!last_size_.isEmpty()) {
    if ((flags_ & kFixedWidth) != 0) info.max_width = last_size_.width();
    if ((flags_ & kFixedHeight) != 0) info.max_height = last_size_.height();
  }
  if (min_width_ != 0) info.min_width = min_width_;
  if (min_height_ != 0) info.min_height = min_height_;
  if (max_width_ != 0) info.max_width = max_width_;
  if (max_height_ != 0) info.max_height = max_height_;
  return info;
}

void CResize::LoadPlacement(QWidget* owner, const std::string& section, const std::string& entry) {
  const auto bytes = ApplicationProfile().GetProfileBinary(section, entry);
  if (!bytes) return;
  const auto placement = WindowPlacement::Parse(*bytes);
  if (!placement) return;
  std::optional<QRect> owner_rect;
  if (owner != nullptr) owner_rect = owner->window()->geometry();
  // The screen under the stored centre may be gone, for example after a monitor was unplugged; the
  // primary one then serves.
  QScreen* screen = owner != nullptr ? owner->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::screenAt(placement->normal.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect work_area = screen != nullptr ? screen->availableGeometry() : placement->normal;
  // The settings file may hold any rectangle: one without a size keeps the window's own, and a
  // size larger than the work area comes back at most as large.
  QRect normal = placement->normal;
  if (normal.isEmpty()) normal.setSize(window_->size());
  normal.setSize(normal.size().boundedTo(work_area.size()));
  window_->setGeometry(PlaceWindow(normal, owner_rect, work_area));
  // The state follows the geometry, so that a maximized or minimized window has the rectangle set
  // above to return to.
  switch (placement->show_state) {
    case WindowPlacement::kShowMaximized:
      window_->setWindowState(Qt::WindowMaximized);
      break;
    case WindowPlacement::kShowMinimized:
      window_->setWindowState(Qt::WindowMinimized);
      break;
    default:
      window_->setWindowState(Qt::WindowNoState);
      break;
  }
}

void CResize::SavePlacement(const std::string& section, const std::string& entry) {
  WindowPlacement placement;
  placement.show_state = window_->isMaximized()   ? WindowPlacement::kShowMaximized
                         : window_->isMinimized() ? WindowPlacement::kShowMinimized
                                                  : WindowPlacement::kShowNormal;
  // While maximized or minimized, geometry() is not the size to come back to; normalGeometry() is.
  placement.normal = window_->isMaximized() || window_->isMinimized() ? window_->normalGeometry()
                                                                      : window_->geometry();
  static_cast<void>(ApplicationProfile().WriteProfileBinary(section, entry, placement.Serialize()));
}

}  // namespace vaulder_gui
