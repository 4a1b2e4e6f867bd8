// The create wizard's copy of the filter tree's document folders: the folder paths the caller
// copied, put into the wizard's path tree. The wizard's folders never reach back into the
// filter tree, which may change while the wizard is open. GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_CREATE_WIZ_FOLDER_TREE_H
#define APP_DOCUMENTS_CREATE_CREATE_WIZ_FOLDER_TREE_H

#include <memory>
#include <string>
#include <vector>

#include "gui_components/path/folder_tree.h"

namespace vaulder_app {

class CreateWizFolderTree final : public vaulder_gui::CFolderTree {
 public:
  // Bound to the items of `items` (not owned; it must outlive this object).
  CreateWizFolderTree(vaulder_gui::TreeCtrlModel& items,
                      const std::vector<std::vector<std::string>>& paths);
  ~CreateWizFolderTree() override;

  // Whether `path` is one of `paths` or lies above one of them (case-insensitive names).
  static bool Contains(const std::vector<std::vector<std::string>>& paths,
                       const std::vector<std::string>& path);

  vaulder_gui::TreeItem RootItem() const override { return root_item_; }
  void AttachToTreeItem(vaulder_gui::TreeItem item) override;
  bool FindPath(const QStringList& names, vaulder_gui::TreeItem& item) const override;
  bool RefreshTreeItems() override;

 private:
  struct Node {
    QString name;
    std::vector<std::unique_ptr<Node>> children;
    vaulder_gui::TreeItem item = 0;
  };
  static Node* ChildNamed(const Node& node, const QString& name);
  bool Insert(Node& node, vaulder_gui::TreeItem parent);

  vaulder_gui::TreeCtrlModel& items_;
  Node root_;
  vaulder_gui::TreeItem root_item_ = vaulder_gui::kTreeRoot;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_CREATE_WIZ_FOLDER_TREE_H
