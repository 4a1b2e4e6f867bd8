// The tree view of the shell tree: each item's check box drawn from the check-state strip in
// front of its icon, toggled by a click on the box or by the space bar.
#ifndef GUI_COMPONENTS_SHELL_TREE_SHELL_TREE_CTRL_H
#define GUI_COMPONENTS_SHELL_TREE_SHELL_TREE_CTRL_H

#include <QTreeView>

#include "gui_components/shell_tree/shell_tree_model.h"

namespace vaulder_gui {

// GUI thread only.
class CShellTreeCtrl : public QTreeView {
 public:
  explicit CShellTreeCtrl(QWidget* parent = nullptr);

  ShellTreeModel& Model() { return *model_; }
  // Inserts "Computer" (expanded) and "Home" and selects "Computer".
  void PopulateRoots(const ShellRoots& roots = SystemShellRoots());
  void SetCheckedPaths(const QStringList& folders, const QStringList& files) {
    model_->SetCheckedPaths(folders, files);
  }
  void GetCheckedPaths(QStringList& folders, QStringList& files) {
    model_->GetCheckedPaths(folders, files);
  }
  void ToggleItemCheckbox(const QModelIndex& index) { model_->ToggleItemCheckbox(index); }
  // Where the check box of the item at `index` is drawn (viewport coordinates).
  QRect CheckBoxRect(const QModelIndex& index) const;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  ShellTreeModel* model_;  // owned through the Qt parent
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SHELL_TREE_SHELL_TREE_CTRL_H
