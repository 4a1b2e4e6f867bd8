// The document folders the current documents use: a tree of nodes, each with the sorted ids of
// the documents directly in it, mirrored (when bound) into the items of a tree control below
// one item, the filter tree's "Documents" item or a dialog's root.
#ifndef APP_SHELL_TREES_FOLDER_TREE_H
#define APP_SHELL_TREES_FOLDER_TREE_H

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui_components/path/folder_tree.h"
#include "gui_components/path/tree_ctrl_model.h"

namespace vaulder_app {

using vaulder_gui::TreeItem;

// Folder names compare as every client compares them: lower-cased by the engine's table, then
// byte by byte (so two names differing only in case are one folder on every machine).
int CompareFolderNames(const QString& a, const QString& b);
// The form names compare in: the UTF-8 bytes lower-cased by the engine's table.
std::string FolderNameKey(const QString& name);
// FolderNameKey of each name of a path.
std::vector<std::string> FolderNameKeys(const QStringList& path);

class FolderTreeNode {
 public:
  FolderTreeNode(const QString& name, TreeItem item);
  virtual ~FolderTreeNode();
  FolderTreeNode(const FolderTreeNode&) = delete;
  FolderTreeNode& operator=(const FolderTreeNode&) = delete;

  const QString& Name() const { return name_; }
  const std::string& Key() const { return key_; }
  TreeItem Item() const { return item_; }
  const std::vector<std::unique_ptr<FolderTreeNode>>& Children() const { return children_; }
  const std::vector<int64_t>& ObjIDs() const { return ids_; }
  std::vector<int64_t>& MutableObjIDs() { return ids_; }

  // The source's name and a deep copy of its children; no ids, no tree items.
  void CopyFrom(const FolderTreeNode& source);
  // Every folder below this node as a path, each subtree child by child with deeper folders
  // before the folder itself. With `top` the node's own name is left out of the paths and the
  // node itself is not listed.
  void GetPaths(std::vector<QStringList>& paths, bool top) const;
  // Inserts this node's item below `parent` after `after` (unless `parent` is 0), then its
  // children, appended in order; false when an insertion fails.
  bool InsertIntoTree(vaulder_gui::TreeCtrlModel& tree, TreeItem parent, TreeItem after);
  // The child named `name` (case-insensitive); else nullptr and in `index` the last child
  // sorting before the name (-1 for none).
  FolderTreeNode* FindChild(const QString& name, int* index) const;
  // The same by the name's key (FolderNameKey).
  FolderTreeNode* FindChildByKey(const std::string& key, int* index) const;
  FolderTreeNode* FindOrAddChild(const QString& name, TreeItem item);
  // The node's ids; with `recursive` followed by every descendant's (then not sorted).
  void GetObjIDs(std::vector<int64_t>& ids, bool recursive) const;
  int CountObjIDs(bool recursive) const;
  void ClearObjIDs();
  // Destroys the child (keeping the others' order).
  void RemoveChild(const FolderTreeNode* child);

 protected:
  void SetName(const QString& name);

  QString name_;
  std::string key_;  // FolderNameKey(name_): children are sorted by it
  TreeItem item_;
  std::vector<std::unique_ptr<FolderTreeNode>> children_;
  std::vector<int64_t> ids_;

 private:
  void CollectPaths(const QStringList& prefix, std::vector<QStringList>& paths) const;
};

// The root node plus the tree control it mirrors into (none for a detached copy). GUI thread
// only; the tree control's items belong to the control.
class CFolderTree : public FolderTreeNode, public vaulder_gui::CFolderTree {
 public:
  explicit CFolderTree(vaulder_gui::TreeCtrlModel* tree);
  ~CFolderTree() override;

  vaulder_gui::TreeCtrlModel* Tree() const { return tree_; }

  TreeItem RootItem() const override { return item_; }
  void AttachToTreeItem(TreeItem item) override;
  [[nodiscard]] bool FindPath(const QStringList& names, TreeItem& item) const override;
  [[nodiscard]] bool RefreshTreeItems() override;

  bool FindPath(const QStringList& names, TreeItem& item, FolderTreeNode** node) const;
  // Creates the missing folders of `path` (and their items when bound), puts `object_id`
  // (unless null) into the last folder's ids and answers its tree item.
  TreeItem AddPath(const QStringList& path, const int64_t* object_id = nullptr,
                   FolderTreeNode** node = nullptr);
  // The same with each name's key (FolderNameKey) already at hand.
  TreeItem AddPath(const QStringList& path, const std::vector<std::string>& keys,
                   const int64_t* object_id, FolderTreeNode** node);
  // Removes a folder without subfolders; a missing path does nothing.
  void RemoveNode(const QStringList& path);
  // Deletes every folder (tree items are left to their owner).
  void RemoveAll();
  // Empties this tree, unbinds its tree control and copies the source's folder names.
  void CopyFrom(const CFolderTree& source);

 private:
  // Where a first top-level folder goes: after the last of the attach item's leading children
  // that carry filter data (item data other than 0), else first.
  TreeItem TopInsertPosition() const;

  vaulder_gui::TreeCtrlModel* tree_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_TREES_FOLDER_TREE_H
