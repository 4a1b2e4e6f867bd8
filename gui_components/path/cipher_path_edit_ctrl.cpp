#include "gui_components/path/cipher_path_edit_ctrl.h"

#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/path/folder_name_validator.h"

namespace vaulder_gui {

CCipherPathEditCtrl::CCipherPathEditCtrl(QWidget* parent) : QLineEdit(parent) {
  setValidator(new FolderNameValidator(FolderNameValidator::kPath, this));
  connect(this, &QLineEdit::textChanged, this, &CCipherPathEditCtrl::OnTextChanged);
}

CCipherPathTreeCtrl* CCipherPathEditCtrl::LinkedTree() const { return tree_; }

void CCipherPathEditCtrl::SetLinkedTree(CCipherPathTreeCtrl* tree) { tree_ = tree; }

void CCipherPathEditCtrl::SetTextFromTree(const QString& path) {
  updating_ = true;
  setText(path);
  setCursorPosition(static_cast<int>(path.size()));
  updating_ = false;
}

void CCipherPathEditCtrl::OnTextChanged(const QString& text) {
  if (updating_ || tree_ == nullptr) return;
  updating_ = true;
  // A text that names nothing selectable leaves the tree as it was; the dialog checks the
  // chosen folder when it ends.
  (void)tree_->SelectPathText(text);
  updating_ = false;
}

}  // namespace vaulder_gui
