/*
 * Keeps a tree of items for Qt views and lets callers address each item by a numeric handle. A
 * node is owned by its parent's child list, while a map leads from handle to node; insertion and
 * deletion change both between Qt's begin and end calls. Model indexes carry the handle and not a
 * pointer, so an index or handle of a deleted item simply fails the lookup. The invisible root is
 * a node outside the map, and its children are the top-level rows.
 */
#include "gui_components/path/tree_ctrl_model.h"

#include <QFont>
#include <algorithm>

#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_gui {

TreeCtrlModel::TreeCtrlModel(QObject* parent) : QAbstractItemModel(parent) {
  root_.item = kTreeRoot;
}

TreeCtrlModel::~TreeCtrlModel() = default;

// Null for an unknown or deleted handle. The invisible root is found too, so methods that must not
// touch it test for kTreeRoot before they call this.
TreeCtrlModel::Node* TreeCtrlModel::Find(TreeItem item) const {
  if (item == kTreeRoot) return const_cast<Node*>(&root_);
  const auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : it->second;
}

// Searches the parent's children, so the cost grows with their number. The node must have a
// parent; callers deal with the invisible root first.
int TreeCtrlModel::RowOf(const Node* node) const {
  const auto& siblings = node->parent->children;
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [node](const auto& child) { return child.get() == node; });
  return static_cast<int>(it - siblings.begin());
}

// Erases the handles of the whole subtree from the map but frees no node. It reads the nodes, so
// it must run before their owner drops them.
void TreeCtrlModel::Forget(const Node* node) {
  for (const auto& child : node->children) Forget(child.get());
  nodes_.erase(node->item);
}

TreeItem TreeCtrlModel::InsertItem(TreeItem parent, const QString& text, int image) {
  const Node* owner = Find(parent);
  if (owner == nullptr) return 0;
  // Appends by naming the last child as the predecessor; with no children yet, kTreeFirst gives
  // row 0.
  return InsertItemAfter(
      parent, owner->children.empty() ? kTreeFirst : owner->children.back()->item, text, image);
}

TreeItem TreeCtrlModel::InsertItemAfter(TreeItem parent, TreeItem after, const QString& text,
                                        int image) {
  Node* owner = Find(parent);
  if (owner == nullptr) return 0;
  int row = 0;
  if (after != kTreeFirst) {
    const Node* previous = after == kTreeRoot ? nullptr : Find(after);
    // The predecessor must be a direct child of `parent`. All checks come before beginInsertRows,
    // because a return after it would leave the views waiting for endInsertRows.
    if (previous == nullptr || previous->parent != owner) return 0;
    // With children Projects and Archive, inserting after Projects (row 0) gives row 1, and
    // Archive moves to row 2.
    row = RowOf(previous) + 1;
  }
  beginInsertRows(owner == &root_ ? QModelIndex() : createIndex(RowOf(owner), 0, owner->item), row,
                  row);
  auto node = std::make_unique<Node>();
  // The counter is not turned back by a deletion, so an old handle does not come to mean a newer
  // item.
  node->item = next_item_++;
  node->parent = owner;
  node->text = text;
  node->image = image;
  nodes_.emplace(node->item, node.get());
  // Copied now because the move below leaves `node` empty.
  const TreeItem item = node->item;
  owner->children.insert(owner->children.begin() + row, std::move(node));
  endInsertRows();
  return item;
}

void TreeCtrlModel::Changed(TreeItem item, const QList<int>& roles) {
  const QModelIndex index = IndexOf(item);
  emit dataChanged(index, index, roles);
}

bool TreeCtrlModel::SetItemImage(TreeItem item, int image) {
  Node* node = item == kTreeRoot ? nullptr : Find(item);
  if (node == nullptr) return false;
  node->image = image;
  Changed(item, {Qt::DecorationRole});
  return true;
}

// Sends no dataChanged, unlike the other setters: data() does not offer this value under any role,
// so a view has nothing to redraw.
bool TreeCtrlModel::SetItemData(TreeItem item, qint64 data) {
  Node* node = item == kTreeRoot ? nullptr : Find(item);
  if (node == nullptr) return false;
  node->data = data;
  return true;
}

qint64 TreeCtrlModel::GetItemData(TreeItem item) const {
  const Node* node = item == kTreeRoot ? nullptr : Find(item);
  return node == nullptr ? 0 : node->data;
}

bool TreeCtrlModel::SetItemBold(TreeItem item, bool bold) {
  Node* node = item == kTreeRoot ? nullptr : Find(item);
  if (node == nullptr) return false;
  node->bold = bold;
  Changed(item, {Qt::FontRole});
  return true;
}

bool TreeCtrlModel::IsItemBold(TreeItem item) const {
  const Node* node = item == kTreeRoot ? nullptr : Find(item);
  return node != nullptr && node->bold;
}

// Removes the item with everything below it; false for the invisible root or an unknown handle.
bool TreeCtrlModel::DeleteItem(TreeItem item) {
  Node* node = item == kTreeRoot ? nullptr : Find(item);
  if (node == nullptr) return false;
  Node* owner = node->parent;
  const int row = RowOf(node);
  // Announced while the node is still in place, because views may ask about the rows that are
  // about to go.
  beginRemoveRows(owner == &root_ ? QModelIndex() : createIndex(RowOf(owner), 0, owner->item), row,
                  row);
  Forget(node);
  // Destroys the node and, through its child lists, the subtree. `node` dangles from here on.
  owner->children.erase(owner->children.begin() + row);
  endRemoveRows();
  return true;
}

bool TreeCtrlModel::SetItemText(TreeItem item, const QString& text) {
  Node* node = item == kTreeRoot ? nullptr : Find(item);
  if (node == nullptr) return false;
  node->text = text;
  const QModelIndex index = IndexOf(item);
  // Both roles return the text, so both are reported.
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QString TreeCtrlModel::GetItemText(TreeItem item) const {
  const Node* node = item == kTreeRoot ? nullptr : Find(item);
  return node == nullptr ? QString() : node->text;
}

int TreeCtrlModel::GetItemImage(TreeItem item) const {
  const Node* node = item == kTreeRoot ? nullptr : Find(item);
  return node == nullptr ? -1 : node->image;
}

bool TreeCtrlModel::ItemExists(TreeItem item) const {
  return item != kTreeRoot && Find(item) != nullptr;
}

// A top-level item answers 0, just as an unknown one does: the invisible root is not given out as
// a parent.
TreeItem TreeCtrlModel::GetParentItem(TreeItem item) const {
  const Node* node = item == kTreeRoot ? nullptr : Find(item);
  if (node == nullptr || node->parent == &root_) return 0;
  return node->parent->item;
}

// Accepts kTreeRoot, for which it gives the first top-level item. With GetNextSiblingItem it walks
// a level until 0.
TreeItem TreeCtrlModel::GetChildItem(TreeItem item) const {
  const Node* node = Find(item);
  return node == nullptr || node->children.empty() ? 0 : node->children.front()->item;
}

TreeItem TreeCtrlModel::GetNextSiblingItem(TreeItem item) const {
  const Node* node = item == kTreeRoot ? nullptr : Find(item);
  if (node == nullptr) return 0;
  const auto& siblings = node->parent->children;
  const size_t next = static_cast<size_t>(RowOf(node)) + 1;
  return next < siblings.size() ? siblings[next]->item : 0;
}

QModelIndex TreeCtrlModel::IndexOf(TreeItem item) const {
  const Node* node = item == kTreeRoot ? nullptr : Find(item);
  return node == nullptr ? QModelIndex() : createIndex(RowOf(node), 0, node->item);
}

// Reads the handle without checking that the item still exists; data(), index() and parent() pass
// it to Find for that. The model test keeps out indexes whose id means something else.
TreeItem TreeCtrlModel::ItemOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return 0;
  return static_cast<TreeItem>(index.internalId());
}

void TreeCtrlModel::SetImageList(const VaulderImageList* images) {
  // Only the pointer is kept, so the list must live as long as the model uses it. Null means no
  // icons.
  images_ = images;
  // Without rows the last index would be row -1, which is invalid and no end for a range.
  if (!root_.children.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
  }
}

QModelIndex TreeCtrlModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* owner = parent.isValid() ? Find(ItemOf(parent)) : &root_;
  if (owner == nullptr || column != 0 || row < 0 ||
      row >= static_cast<int>(owner->children.size())) {
    return {};
  }
  return createIndex(row, 0, owner->children[static_cast<size_t>(row)]->item);
}

// An invalid index is the answer for top-level items, which is how Qt expects a model to name its
// invisible root.
QModelIndex TreeCtrlModel::parent(const QModelIndex& child) const {
  const Node* node = child.isValid() ? Find(ItemOf(child)) : nullptr;
  if (node == nullptr || node->parent == &root_) return {};
  return createIndex(RowOf(node->parent), 0, node->parent->item);
}

int TreeCtrlModel::rowCount(const QModelIndex& parent) const {
  const Node* owner = parent.isValid() ? Find(ItemOf(parent)) : &root_;
  return owner == nullptr ? 0 : static_cast<int>(owner->children.size());
}

int TreeCtrlModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TreeCtrlModel::data(const QModelIndex& index, int role) const {
  const Node* node = index.isValid() ? Find(ItemOf(index)) : nullptr;
  if (node == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return node->text;
    case Qt::DecorationRole:
      // A negative image number means an item without an icon.
      if (images_ != nullptr && node->image >= 0) return images_->GetIcon(node->image);
      return {};
    case Qt::FontRole:
      if (node->bold) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags TreeCtrlModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Asked anew on each call, so the owner of the model decides item by item; with no callback set,
  // no label can be edited.
  if (label_editable && label_editable(ItemOf(index))) flags |= Qt::ItemIsEditable;
  return flags;
}

}  // namespace vaulder_gui
