// A folder tree held in memory, for tests and the screenshot gallery: folders are added by
// path and inserted into the bound tree control by RefreshTreeItems.
#ifndef GUI_COMPONENTS_TESTING_IN_MEMORY_FOLDER_TREE_H
#define GUI_COMPONENTS_TESTING_IN_MEMORY_FOLDER_TREE_H

#include <memory>
#include <vector>

#include "gui_components/path/folder_tree.h"

namespace vaulder_gui {

class InMemoryFolderTree final : public CFolderTree {
 public:
  // Bound to the items of `tree` (not owned; it must outlive this object).
  explicit InMemoryFolderTree(TreeCtrlModel& tree);

  // Adds the folder and its missing parents (names below the root, as in a path text).
  void AddFolder(const QStringList& names);
  // Makes the next RefreshTreeItems fail, as a tree control that refuses an insertion.
  void FailNextRefresh() { fail_refresh_ = true; }

  TreeItem RootItem() const override { return root_item_; }
  void AttachToTreeItem(TreeItem item) override;
  bool FindPath(const QStringList& names, TreeItem& item) const override;
  bool RefreshTreeItems() override;

 private:
  struct Folder {
    QString name;
    std::vector<std::unique_ptr<Folder>> children;
    TreeItem item = 0;
  };
  static Folder* Child(const Folder& folder, const QString& name);
  bool Insert(Folder& folder, TreeItem parent);

  TreeCtrlModel& tree_;
  Folder root_;
  TreeItem root_item_ = kTreeRoot;
  bool fail_refresh_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_IN_MEMORY_FOLDER_TREE_H
