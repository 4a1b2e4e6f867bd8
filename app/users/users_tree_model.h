// UsersTreeModel: a UsersTree as an item model. Column 0 shows the node's text with its check
// image (share-list mode with check boxes) beside its user image; column 1 the full name;
// column 2 the "Security Officer" or "Permissions" text. A node's text may be edited in column
// 0 unless the tree is read-only. The model follows the tree through its observer; a rebuild
// is a model reset, a node added outside one a row inserted.
#ifndef APP_USERS_USERS_TREE_MODEL_H
#define APP_USERS_USERS_TREE_MODEL_H

#include <QAbstractItemModel>
#include <QStringList>
#include <functional>

#include "app/users/users_tree.h"

namespace vaulder_app {

class UsersTreeModel final : public QAbstractItemModel, public UsersTreeObserver {
 public:
  // The tree is not owned and outlives the model; the model becomes its observer.
  explicit UsersTreeModel(UsersTree* tree, QObject* parent = nullptr);
  ~UsersTreeModel() override;

  void SetColumns(const std::vector<std::string>& titles);
  UsersTree* tree() const { return tree_; }
  UsersTreeNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const UsersTreeNode* node, int column = 0) const;

  // What the control does after a rebuild and on the tree's other notices.
  std::function<void()> on_rebuilt;
  std::function<void()> on_change_notice;
  std::function<void(UsersTreeNode*)> on_scroll_to;

  // QAbstractItemModel.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // UsersTreeObserver.
  void TreeAboutToRebuild() override;
  void TreeRebuilt() override;
  void NodeChanged(UsersTreeNode* node) override;
  void NodesChanged() override;
  void NodeAboutToBeInserted(UsersTreeNode* parent, int row) override;
  void NodeInserted() override;
  void ChangeNotice() override;
  void ScrollTo(UsersTreeNode* node) override;

 private:
  UsersTree* tree_;
  QStringList titles_;
  int reset_depth_ = 0;
  bool inserting_ = false;  // between NodeAboutToBeInserted and NodeInserted, outside a reset
};

}  // namespace vaulder_app

#endif  // APP_USERS_USERS_TREE_MODEL_H
