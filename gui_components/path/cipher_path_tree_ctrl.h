// The tree of document folders under the root "Documents", beside a path edit. Selecting a
// folder writes its path into the edit; a typed path selects its folder, and names that do
// not exist yet show as a new branch (one chain of nodes below an existing folder) which the
// dialog creates when it ends.
#ifndef GUI_COMPONENTS_PATH_CIPHER_PATH_TREE_CTRL_H
#define GUI_COMPONENTS_PATH_CIPHER_PATH_TREE_CTRL_H

#include <QPointer>
#include <QStringList>
#include <QTreeView>

#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/tree_ctrl_model.h"

namespace vaulder_gui {

class CFolderTree;

// GUI thread only. Bound once per dialog by Initialize; the folder tree belongs to the dialog
// and must outlive the control.
class CCipherPathTreeCtrl : public QTreeView {
 public:
  static constexpr int kNewBranchImage = VaulderImageList::kIconFolderOpen;
  static constexpr int kRootImage = VaulderImageList::kIconDocumentsRoot;

  explicit CCipherPathTreeCtrl(QWidget* parent = nullptr);

  // The tree control's items, which the folder tree inserts its folders into.
  TreeCtrlModel& Items() { return *items_; }

  // Binds the edit and the folder tree, inserts the root "Documents" when the folder tree has
  // no root item yet, puts the folders in when `refresh`, and selects `initial_path`. False
  // when already bound, when an insertion fails, when the path cannot be selected or when the
  // edit is linked to another tree.
  [[nodiscard]] bool Initialize(CCipherPathEditCtrl* edit, CFolderTree* folders,
                                const QStringList& initial_path, bool refresh);

  // The names from the top folder down to the selected node; empty when the root or nothing
  // is selected.
  void GetSelectedPath(QStringList& path) const;
  // Selects the named folder, making a new branch for names that do not exist; false when
  // nothing can be selected. The root selects nothing and answers true.
  [[nodiscard]] bool SelectPath(const QStringList& names);
  [[nodiscard]] bool SelectPathText(const QString& text);
  // The names of a path text: empty segments are skipped and each name loses the white space
  // at both ends.
  static void SplitPath(const QString& text, QStringList& names);
  static QString JoinPath(const QStringList& names);
  // The child of `parent` named `name` (case-insensitive), else a node of the new branch; 0
  // when `parent` is 0, when an insertion fails, or when a new node would need a name no
  // folder may take.
  TreeItem FindOrCreateChild(TreeItem parent, const QString& name);
  // A new branch exists and `item` is not the root and is its top node or lies below it.
  bool IsInNewBranch(TreeItem item) const;

  TreeItem RootItem() const;
  TreeItem NewBranch() const { return new_branch_; }
  TreeItem SelectedItem() const { return selected_; }

  // The end of a label edit on `item` with the text typed: the label itself never changes;
  // the node's path with its last name replaced by the text is selected instead, so editing
  // an existing folder makes a new branch beside it and editing a new node renames it.
  void OnEndLabelEdit(TreeItem item, const QString& text);

 private:
  void DeleteNewBranch();
  void OnCurrentChanged(const QModelIndex& current);
  void OnCollapsed(const QModelIndex& index);
  QStringList PathOf(TreeItem item) const;

  TreeCtrlModel* items_;  // owned through the Qt parent
  QPointer<CCipherPathEditCtrl> edit_;
  CFolderTree* folders_ = nullptr;
  TreeItem new_branch_ = 0;
  TreeItem selected_ = 0;
  VaulderImageList images_;
  bool own_root_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_PATH_CIPHER_PATH_TREE_CTRL_H
