// The items of a tree control: a model of text-and-image nodes reached through stable
// handles, so that code written against tree items (the folder tree, the path tree) keeps its
// handles while Qt's views index the same nodes by QModelIndex.
#ifndef GUI_COMPONENTS_PATH_TREE_CTRL_MODEL_H
#define GUI_COMPONENTS_PATH_TREE_CTRL_MODEL_H

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vaulder_gui {

class VaulderImageList;

// A node's handle; 0 names no node. Handles are never reused within one model.
using TreeItem = quintptr;
// The invisible root above the top-level nodes.
constexpr TreeItem kTreeRoot = ~TreeItem{0};

// GUI thread only.
class TreeCtrlModel final : public QAbstractItemModel {
 public:
  explicit TreeCtrlModel(QObject* parent = nullptr);
  ~TreeCtrlModel() override;

  // Appends a node as the last child of `parent` (kTreeRoot: a top-level node); 0 when the
  // parent does not exist.
  TreeItem InsertItem(TreeItem parent, const QString& text, int image);
  // Inserts a node below `parent` right after its child `after`, or as the first child when
  // `after` is kTreeFirst; 0 when the parent does not exist or `after` is not its child.
  static constexpr TreeItem kTreeFirst = 0;
  TreeItem InsertItemAfter(TreeItem parent, TreeItem after, const QString& text, int image);
  // Deletes the node and everything below it; false for 0, kTreeRoot or a deleted node.
  bool DeleteItem(TreeItem item);
  bool SetItemText(TreeItem item, const QString& text);
  QString GetItemText(TreeItem item) const;
  int GetItemImage(TreeItem item) const;  // -1 for no node
  bool SetItemImage(TreeItem item, int image);
  // A number the owner keeps with the node (0 until set, and for no node).
  bool SetItemData(TreeItem item, qint64 data);
  qint64 GetItemData(TreeItem item) const;
  // Bold text (Qt::FontRole).
  bool SetItemBold(TreeItem item, bool bold);
  bool IsItemBold(TreeItem item) const;
  bool ItemExists(TreeItem item) const;
  // 0 for a top-level node (its parent is the invisible root), as for no node.
  TreeItem GetParentItem(TreeItem item) const;
  // The first child (of kTreeRoot: the first top-level node); 0 when none.
  TreeItem GetChildItem(TreeItem item) const;
  TreeItem GetNextSiblingItem(TreeItem item) const;

  QModelIndex IndexOf(TreeItem item) const;  // invalid for 0 and kTreeRoot
  TreeItem ItemOf(const QModelIndex& index) const;

  // The icons the nodes' images index (not owned; nullptr shows none).
  void SetImageList(const VaulderImageList* images);
  const VaulderImageList* ImageList() const { return images_; }
  // Which nodes the views may offer for label editing; none when unset.
  std::function<bool(TreeItem)> label_editable;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Node {
    TreeItem item = 0;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    QString text;
    int image = -1;
    qint64 data = 0;
    bool bold = false;
  };
  void Changed(TreeItem item, const QList<int>& roles);
  Node* Find(TreeItem item) const;  // kTreeRoot gives the invisible root
  int RowOf(const Node* node) const;
  void Forget(const Node* node);

  Node root_;
  std::unordered_map<TreeItem, Node*> nodes_;
  TreeItem next_item_ = 1;
  const VaulderImageList* images_ = nullptr;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_PATH_TREE_CTRL_MODEL_H
