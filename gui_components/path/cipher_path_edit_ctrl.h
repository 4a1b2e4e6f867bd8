// The edit box beside the path tree: the chosen document folder as a path text (folder names
// joined with '/', kShownFolderSeparator). Typing a path selects the folder it names in the linked
// tree; selecting a folder in the tree writes its path here.
#ifndef GUI_COMPONENTS_PATH_CIPHER_PATH_EDIT_CTRL_H
#define GUI_COMPONENTS_PATH_CIPHER_PATH_EDIT_CTRL_H

#include <QLineEdit>
#include <QPointer>

namespace vaulder_gui {

class CCipherPathTreeCtrl;

// Refuses the characters folder names cannot hold, however they arrive. GUI thread only.
class CCipherPathEditCtrl : public QLineEdit {
 public:
  explicit CCipherPathEditCtrl(QWidget* parent = nullptr);

  // The tree this edit is linked to (set by CCipherPathTreeCtrl::Initialize; not owned).
  CCipherPathTreeCtrl* LinkedTree() const;
  void SetLinkedTree(CCipherPathTreeCtrl* tree);
  // True while the text is being set from the tree, or the tree is following the text: then
  // neither side feeds the change back to the other.
  bool IsUpdating() const { return updating_; }
  // Sets the text as the tree's selection, with the caret at its end.
  void SetTextFromTree(const QString& path);

 private:
  void OnTextChanged(const QString& text);

  QPointer<CCipherPathTreeCtrl> tree_;
  bool updating_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_PATH_CIPHER_PATH_EDIT_CTRL_H
