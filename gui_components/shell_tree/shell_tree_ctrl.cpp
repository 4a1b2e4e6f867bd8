/*
 * Shows a tree whose items carry a state image to the left of their usual content. The delegate
 * takes the state number from the model, draws the matching image and shifts the rest to the
 * right. A left-button release on the box and a release of Space both end in ToggleItemCheckbox.
 * Painting, hit testing and CheckBoxRect share BoxIn, so the box that is drawn is also the one
 * that reacts.
 */
#include "gui_components/shell_tree/shell_tree_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {
namespace {

constexpr int kBoxSize = 16;
constexpr int kBoxGap = 2;

// The check-state images: index 0 unused, then unchecked, partly checked, checked and not
// checkable; magenta is their background.
const std::vector<QPixmap>& StateImages() {
  // The images are built at the first call and then kept, because pixmaps need a running GUI
  // application and cannot be made during static initialisation.
  static const std::vector<QPixmap> images = [] {
    QImage strip =
        LoadBitmapResource(kBitmapShellTreeStates).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y) {
      for (int x = 0; x < strip.width(); ++x) {
        // The mask leaves alpha out of the comparison, and writing 0 makes the pixel fully
        // transparent.
        if ((strip.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) strip.setPixel(x, y, 0);
      }
    }
    std::vector<QPixmap> split;
    // Only whole boxes are cut: a strip 80 pixels wide gives five images, one 70 wide gives four.
    // An empty strip gives none.
    for (int x = 0; x + kBoxSize <= strip.width(); x += kBoxSize) {
      split.push_back(QPixmap::fromImage(strip.copy(x, 0, kBoxSize, kBoxSize)));
    }
    return split;
  }();
  return images;
}

QRect BoxIn(const QRect& item) {
  // The box is centred vertically: in an item 20 pixels high it starts 2 below the top.
  return QRect(item.left(), item.top() + (item.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
}

class StateImageDelegate final : public QStyledItemDelegate {
 public:
  explicit StateImageDelegate(CShellTreeCtrl* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int state = index.data(ShellTreeModel::kStateRole).toInt();
    const auto& images = StateImages();
    // State 0 or a number beyond the strip draws no box, but the space for it is still kept below.
    if (state > 0 && state < static_cast<int>(images.size())) {
      painter->drawPixmap(BoxIn(option.rect).topLeft(), images[static_cast<size_t>(state)]);
    }
    QStyleOptionViewItem rest = option;
    rest.rect.setLeft(option.rect.left() + kBoxSize + kBoxGap);
    QStyledItemDelegate::paint(painter, rest, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The same 18 pixels that paint takes off the left are added here, or the item's text would be
    // cut short.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(kBoxSize + kBoxGap, 0);
  }
  bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton ||
        !BoxIn(option.rect).contains(mouse->position().toPoint())) {
      return false;
    }
    tree_->ToggleItemCheckbox(index);
    return true;
  }

 private:
  CShellTreeCtrl* tree_;
};

}  // namespace

CShellTreeCtrl::CShellTreeCtrl(QWidget* parent)
    : QTreeView(parent), model_(new ShellTreeModel(this)) {
  setHeaderHidden(true);
  setModel(model_);
  // A view does not take ownership of its delegate; the parent passed to the constructor makes the
  // tree delete it.
  setItemDelegate(new StateImageDelegate(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CShellTreeCtrl::PopulateRoots(const ShellRoots& roots) {
  model_->PopulateRoots(roots);
  expand(model_->ComputerRoot());
  setCurrentIndex(model_->ComputerRoot());
}

QRect CShellTreeCtrl::CheckBoxRect(const QModelIndex& index) const {
  return BoxIn(visualRect(index));
}

void CShellTreeCtrl::keyReleaseEvent(QKeyEvent* event) {
  QTreeView::keyReleaseEvent(event);
  // Holding Space down can produce repeated releases marked as auto-repeat; skipping them makes
  // one long press toggle once.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && currentIndex().isValid()) {
    ToggleItemCheckbox(currentIndex());
  }
}

}  // namespace vaulder_gui
