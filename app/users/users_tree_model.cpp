/*
 * Presents a UsersTree to Qt's views as an item model with the root as its single top-level row.
 * Indexes carry raw node pointers, so the tree stays the only store and lookups go straight to its
 * nodes. The model registers itself as the tree's observer and turns the tree's callbacks into
 * Qt's reset, insert and change signals. While a rebuild runs, reset_depth_ is above zero: the
 * model then reports no rows and hands out no new indexes. Rebuilds, change notices and scroll
 * requests are passed on through optional callbacks.
 */
#include "app/users/users_tree_model.h"

#include <QPainter>
#include <QPixmap>

#include "app/users/user_images.h"

namespace vaulder_app {
namespace {

// The check image and the user image side by side, made once per pair.
QPixmap Decoration(int state, int image) {
  // The extra last column holds the pairs without a user image: a negative image maps to
  // kUserImageCount. The state is used as an index unchecked, so it must lie in 0 to 4.
  static QPixmap pairs[5][kUserImageCount + 1];
  const int column = image < 0 ? kUserImageCount : image;
  QPixmap& pair = pairs[state][column];
  if (pair.isNull()) {
    const qreal scale = UserImageScale();
    // The pixmap is sized in device pixels, for example 48 by 24 at a scale of 1.5. Setting the
    // ratio before the painter is created lets the drawing below use 32 by 16 logical coordinates.
    pair = QPixmap(qRound(32 * scale), qRound(16 * scale));
    pair.setDevicePixelRatio(scale);
    pair.fill(Qt::transparent);
    QPainter p(&pair);
    p.drawPixmap(QRect(0, 0, 16, 16), CheckStateImage(state));
    if (image >= 0) p.drawPixmap(QRect(16, 0, 16, 16), UserImage(image));
  }
  return pair;
}

}  // namespace

UsersTreeModel::UsersTreeModel(UsersTree* tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
  tree_->SetObserver(this);
}

// Uses the tree once more, so the tree must outlive the model.
UsersTreeModel::~UsersTreeModel() { tree_->SetObserver(nullptr); }

void UsersTreeModel::SetColumns(const std::vector<std::string>& titles) {
  beginResetModel();
  titles_.clear();
  for (const std::string& title : titles) titles_ << QString::fromStdString(title);
  if (!titles_.isEmpty() && titles_[0].isEmpty()) titles_[0] = "Name";
  endResetModel();
}

UsersTreeNode* UsersTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<UsersTreeNode*>(index.internalPointer()) : nullptr;
}

// Answers an invalid index during a rebuild, when a node's row cannot be relied on.
QModelIndex UsersTreeModel::IndexOf(const UsersTreeNode* node, int column) const {
  if (node == nullptr || reset_depth_ > 0) return QModelIndex();
  return createIndex(node->Row(), column, const_cast<UsersTreeNode*>(node));
}

QModelIndex UsersTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (reset_depth_ > 0 || column < 0 || column >= titles_.size() || row < 0) return QModelIndex();
  if (!parent.isValid()) {
    // The root is the only row without a parent, so any other top-level row is refused.
    if (tree_->root() == nullptr || row != 0) return QModelIndex();
    return createIndex(0, column, tree_->root());
  }
  UsersTreeNode* node = NodeOf(parent);
  if (row >= static_cast<int>(node->children.size())) return QModelIndex();
  return createIndex(row, column, node->children[static_cast<size_t>(row)].get());
}

QModelIndex UsersTreeModel::parent(const QModelIndex& child) const {
  UsersTreeNode* node = NodeOf(child);
  if (node == nullptr || node->parent == nullptr) return QModelIndex();
  return IndexOf(node->parent);
}

int UsersTreeModel::rowCount(const QModelIndex& parent) const {
  if (reset_depth_ > 0) return 0;
  if (!parent.isValid()) return tree_->root() != nullptr ? 1 : 0;
  // By Qt's convention only the first column has children; without this each row's children would
  // appear again under its other columns.
  if (parent.column() != 0) return 0;
  return static_cast<int>(NodeOf(parent)->children.size());
}

int UsersTreeModel::columnCount(const QModelIndex&) const {
  return static_cast<int>(titles_.size());
}

QVariant UsersTreeModel::data(const QModelIndex& index, int role) const {
  const UsersTreeNode* node = NodeOf(index);
  if (node == nullptr) return QVariant();
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    switch (index.column()) {
      case 0:
        return QString::fromStdString(node->text);
      case 1:
        return QString::fromStdString(node->full_name);
      // The third column shows officer_text in user-manager mode and the share permissions
      // otherwise.
      case 2:
        return QString::fromStdString(tree_->user_manager_mode() ? node->officer_text
                                                                 : node->permissions);
      default:
        return QVariant();
    }
  }
  if (role == Qt::DecorationRole && index.column() == 0) {
    const bool checks = !tree_->user_manager_mode() && !tree_->settings().no_check_boxes;
    if (checks) return Decoration(node->state, node->image);
    return node->image >= 0 ? UserImage(node->image) : QPixmap();
  }
  return QVariant();
}

// Empty or unchanged text is refused with false and emits no signal, so leaving an editor without
// a change has no effect.
bool UsersTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  UsersTreeNode* node = NodeOf(index);
  if (node == nullptr || role != Qt::EditRole || index.column() != 0 ||
      tree_->settings().read_only) {
    return false;
  }
  const std::string text = value.toString().toStdString();
  if (text.empty() || text == node->text) return false;
  node->text = text;
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags UsersTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0 && !tree_->settings().read_only) flags |= Qt::ItemIsEditable;
  // In user-manager mode users are dragged onto sections (the tree decides what moves).
  if (tree_->user_manager_mode() && !tree_->settings().read_only) {
    flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  }
  return flags;
}

QVariant UsersTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= titles_.size()) {
    return QVariant();
  }
  return titles_[section];
}

// Rebuilds may nest, and only the outermost one resets the model. Depth going 0, 1, 2, 1, 0 gives
// one beginResetModel and one endResetModel.
void UsersTreeModel::TreeAboutToRebuild() {
  if (reset_depth_++ == 0) beginResetModel();
}

void UsersTreeModel::TreeRebuilt() {
  if (--reset_depth_ == 0) {
    endResetModel();
    // Called after the reset has ended, because IndexOf gives valid indexes again only from then
    // on.
    if (on_rebuilt) on_rebuilt();
  }
}

void UsersTreeModel::NodeChanged(UsersTreeNode* node) {
  if (reset_depth_ > 0) return;
  emit dataChanged(IndexOf(node, 0), IndexOf(node, static_cast<int>(titles_.size()) - 1));
}

void UsersTreeModel::NodesChanged() {
  if (reset_depth_ > 0 || tree_->root() == nullptr) return;
  // One notice for a whole propagation: a range makes the views repaint all they show, which
  // costs less than a notice per node of a large office.
  emit dataChanged(IndexOf(tree_->root(), 0),
                   IndexOf(tree_->root(), static_cast<int>(titles_.size()) - 1));
}

void UsersTreeModel::NodeAboutToBeInserted(UsersTreeNode* parent, int row) {
  if (reset_depth_ > 0) return;
  // Remembers that beginInsertRows was issued. An insertion during a rebuild skips it, and
  // NodeInserted must then not call endInsertRows, since Qt needs the two in pairs.
  inserting_ = true;
  beginInsertRows(IndexOf(parent), row, row);
}

void UsersTreeModel::NodeInserted() {
  if (!inserting_) return;
  inserting_ = false;
  endInsertRows();
}

void UsersTreeModel::ChangeNotice() {
  if (on_change_notice) on_change_notice();
}

void UsersTreeModel::ScrollTo(UsersTreeNode* node) {
  if (on_scroll_to) on_scroll_to(node);
}

}  // namespace vaulder_app
