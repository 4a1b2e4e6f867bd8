// The program's model of the document folder hierarchy, bound to the items of a tree control.
// The application shell provides the real one; the path tree uses only what is declared here.
#ifndef GUI_COMPONENTS_PATH_FOLDER_TREE_H
#define GUI_COMPONENTS_PATH_FOLDER_TREE_H

#include <QStringList>

#include "gui_components/path/tree_ctrl_model.h"

namespace vaulder_gui {

// GUI thread only. The tree control's items belong to the control; the folder tree only
// inserts them and remembers their handles.
class CFolderTree {
 public:
  virtual ~CFolderTree() = default;

  // The node of the root folder: the tree control's invisible root (kTreeRoot) until
  // AttachToTreeItem.
  virtual TreeItem RootItem() const = 0;
  // Makes `item` the root item; the root folder takes the item's text, and folders inserted
  // later go below it after its current last child.
  virtual void AttachToTreeItem(TreeItem item) = 0;
  // From the root folder, the child of each name in turn (case-insensitive). True with the
  // last folder's tree item when every name is found (no names: the root item), else false
  // with `item` 0.
  [[nodiscard]] virtual bool FindPath(const QStringList& names, TreeItem& item) const = 0;
  // Inserts every folder into the tree control below the root item; false when an insertion
  // fails.
  [[nodiscard]] virtual bool RefreshTreeItems() = 0;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_PATH_FOLDER_TREE_H
