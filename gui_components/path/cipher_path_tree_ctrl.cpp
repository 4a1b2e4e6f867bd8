/*
 * Shows the document folders as a tree in which a path can be picked, typed or newly named.
 * Initialize comes first and binds the tree to its edit box and folder source. Typed paths and
 * finished label edits both go through SelectPathText to SelectPath, which looks for existing
 * folders and otherwise builds the missing ones as a provisional branch. At most one such branch
 * exists, tracked by new_branch_, and it goes away when the selection lands outside it. Selection
 * changes flow back to the edit box unless the edit box is the one driving them.
 */
#include "gui_components/path/cipher_path_tree_ctrl.h"

#include <QLineEdit>
#include <QStyledItemDelegate>

#include "gui_components/path/folder_name_validator.h"
#include "gui_components/path/folder_tree.h"

namespace vaulder_gui {
namespace {

// Label editing: the editor refuses what folder names cannot hold, and the end of an edit
// goes to the tree instead of changing the label.
class PathLabelDelegate final : public QStyledItemDelegate {
 public:
  explicit PathLabelDelegate(CCipherPathTreeCtrl* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // An editor that is not a line edit is left without a validator. The validator belongs to the
    // line edit and is deleted with it.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      line->setValidator(new FolderNameValidator(FolderNameValidator::kName, line));
    }
    return editor;
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      tree_->OnEndLabelEdit(tree_->Items().ItemOf(index), line->text());
    }
  }

 private:
  CCipherPathTreeCtrl* tree_;
};

}  // namespace

CCipherPathTreeCtrl::CCipherPathTreeCtrl(QWidget* parent)
    : QTreeView(parent), items_(new TreeCtrlModel(this)), images_(0) {
  setHeaderHidden(true);
  // setModel gives the view a new selection model, so the connection to selectionModel() below has
  // to come after it.
  setModel(items_);
  setItemDelegate(new PathLabelDelegate(this));
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  items_->label_editable = [this](TreeItem item) { return !own_root_ || item != RootItem(); };
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
  connect(this, &QTreeView::collapsed, this, &CCipherPathTreeCtrl::OnCollapsed);
}

TreeItem CCipherPathTreeCtrl::RootItem() const {
  return folders_ == nullptr ? 0 : folders_->RootItem();
}

bool CCipherPathTreeCtrl::Initialize(CCipherPathEditCtrl* edit, CFolderTree* folders,
                                     const QStringList& initial_path, bool refresh) {
  // A second binding would insert every folder again.
  if (edit_ != nullptr || folders_ != nullptr || edit == nullptr || folders == nullptr) {
    return false;
  }
  edit_ = edit;
  folders_ = folders;
  if (items_->ImageList() == nullptr) items_->SetImageList(&images_);
  // Folders still attached to the bare tree root get a visible root item of their own. own_root_
  // then keeps that item expanded and its label uneditable.
  if (folders_->RootItem() == kTreeRoot) {
    const TreeItem root = items_->InsertItem(kTreeRoot, QStringLiteral("Documents"), kRootImage);
    if (root == 0) return false;
    folders_->AttachToTreeItem(root);
    own_root_ = true;
  }
  if (refresh && !folders_->RefreshTreeItems()) return false;
  if (own_root_) expand(items_->IndexOf(RootItem()));
  const QString path = JoinPath(initial_path);
  if (!SelectPathText(path) || edit_->LinkedTree() != nullptr) return false;
  edit_->SetTextFromTree(path);
  // Linking comes last: until then the edit box has no tree and ignores changes to its text.
  edit_->SetLinkedTree(this);
  return true;
}

// Splits at the separator, trims each name and drops empty ones, so "Work//  Plans /" gives "Work"
// and "Plans".
void CCipherPathTreeCtrl::SplitPath(const QString& text, QStringList& names) {
  names.clear();
  for (const QString& segment : text.split(QLatin1Char(kShownFolderSeparator))) {
    const QString name = segment.trimmed();
    if (!name.isEmpty()) names.append(name);
  }
}

QString CCipherPathTreeCtrl::JoinPath(const QStringList& names) {
  return names.join(QLatin1Char(kShownFolderSeparator));
}

bool CCipherPathTreeCtrl::SelectPathText(const QString& text) {
  QStringList names;
  SplitPath(text, names);
  return SelectPath(names);
}

// Climbs from the item to the root and prepends each label. The root's own label is left out, so
// the root and item 0 both give an empty path.
QStringList CCipherPathTreeCtrl::PathOf(TreeItem item) const {
  QStringList path;
  const TreeItem root = RootItem();
  for (TreeItem node = item; node != 0 && node != root; node = items_->GetParentItem(node)) {
    path.prepend(items_->GetItemText(node));
  }
  return path;
}

void CCipherPathTreeCtrl::GetSelectedPath(QStringList& path) const { path = PathOf(selected_); }

bool CCipherPathTreeCtrl::IsInNewBranch(TreeItem item) const {
  if (new_branch_ == 0 || item == 0 || item == RootItem()) return false;
  for (TreeItem node = item; node != 0; node = items_->GetParentItem(node)) {
    if (node == new_branch_) return true;
  }
  return false;
}

void CCipherPathTreeCtrl::DeleteNewBranch() {
  if (new_branch_ == 0) return;
  const TreeItem branch = new_branch_;
  // Cleared before the deletion, because deleting can run OnCurrentChanged, which must not find
  // the id of a vanishing item.
  new_branch_ = 0;
  // A selection inside the branch moves elsewhere, and the change reports it.
  items_->DeleteItem(branch);
}

TreeItem CCipherPathTreeCtrl::FindOrCreateChild(TreeItem parent, const QString& name) {
  if (parent == 0) return 0;
  for (TreeItem child = items_->GetChildItem(parent); child != 0;
       child = items_->GetNextSiblingItem(child)) {
    if (items_->GetItemText(child).compare(name, Qt::CaseInsensitive) == 0) return child;
  }
  // Whatever comes next names a folder that does not exist yet.
  if (!IsAcceptableFolderName(name)) return 0;
  // A provisional folder beside the wanted one is renamed instead of joined by another, so typing
  // "Pl" and then "Pla" changes one item. The second condition covers a top-level branch whose
  // parent is reported as 0.
  if (new_branch_ != 0) {
    const TreeItem top_parent = items_->GetParentItem(new_branch_);
    if (top_parent == parent || (parent == RootItem() && top_parent == 0)) {
      items_->SetItemText(new_branch_, name);
      return new_branch_;
    }
  }
  // Inside the branch each level holds a single child, so a different name relabels that child.
  if (IsInNewBranch(parent)) {
    const TreeItem child = items_->GetChildItem(parent);
    if (child != 0) {
      items_->SetItemText(child, name);
      return child;
    }
    return items_->InsertItem(parent, name, kNewBranchImage);
  }
  DeleteNewBranch();
  const TreeItem top = items_->InsertItem(parent, name, kNewBranchImage);
  new_branch_ = top;
  return top;
}

bool CCipherPathTreeCtrl::SelectPath(const QStringList& names) {
  if (folders_ == nullptr) return false;
  TreeItem target = 0;
  if (!folders_->FindPath(names, target)) {
    target = 0;
    TreeItem node = RootItem();
    for (const QString& name : names) {
      node = FindOrCreateChild(node, name);
      if (node == 0) return false;
      target = node;
    }
    if (target != 0 && IsInNewBranch(target)) {
      // The typed path ends here, so deeper provisional folders go: after "Work/Plans", typing
      // "Work" removes "Plans".
      const TreeItem rest = items_->GetChildItem(target);
      if (rest != 0) items_->DeleteItem(rest);
    } else {
      DeleteNewBranch();
    }
  }
  if (target == 0) return false;
  // Choosing the root counts as choosing no folder, so selected_ ends up as 0.
  if (target == RootItem()) {
    DeleteNewBranch();
    target = 0;
  }
  if (!IsInNewBranch(target)) DeleteNewBranch();
  if (target == 0) {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
  } else {
    const QModelIndex index = items_->IndexOf(target);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
  }
  // Set here as well as in OnCurrentChanged, because Qt does not signal a change when the item was
  // already the current one.
  selected_ = target;
  return true;
}

void CCipherPathTreeCtrl::OnCurrentChanged(const QModelIndex& current) {
  selected_ = items_->ItemOf(current);
  if (current.isValid()) scrollTo(current);
  // While the edit box is driving the selection its text must stay as typed; writing it back would
  // move the caret.
  if (edit_ == nullptr || edit_->IsUpdating()) return;
  edit_->SetTextFromTree(JoinPath(PathOf(selected_)));
}

void CCipherPathTreeCtrl::OnCollapsed(const QModelIndex& index) {
  if (own_root_ && items_->ItemOf(index) == RootItem()) expand(index);
}

// The new name replaces the last part of the item's path, and that path is then selected. An
// existing folder is therefore not renamed: the name picks or creates a sibling. The root check
// also guarantees that the path has a last part.
void CCipherPathTreeCtrl::OnEndLabelEdit(TreeItem item, const QString& text) {
  if (item == 0 || item == RootItem()) return;
  selected_ = item;
  const QString name = text.trimmed();
  if (name.isEmpty()) return;
  QStringList path = PathOf(item);
  path.last() = name;
  const QString path_text = JoinPath(path);
  if (!SelectPathText(path_text)) return;
  // Relabelling the current item does not change which item is current, so OnCurrentChanged may
  // not have updated the text.
  if (edit_ != nullptr && !edit_->IsUpdating()) edit_->SetTextFromTree(path_text);
}

}  // namespace vaulder_gui
