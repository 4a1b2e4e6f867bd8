// MoveDocumentsDialog ("Vaulder - Move Documents", or "Vaulder - Move Folder" for a folder
// move): the destination of a move, chosen in a copy of the filter tree's document folders
// with the path edit beside it. New Folder starts a folder named "New Folder" below the
// selected one and opens its name for editing; OK refuses an empty destination and a path text
// holding a character no folder name may hold, each with a warning box, and stays open.
// Resizable; its placement is kept under "Dialog Settings" as "MultiProperties Dialog". A popup
// of the registry (-2 when a lockout or a disconnect closes it). GUI thread only.
#ifndef APP_DOCUMENTS_EDITS_MOVE_DOCUMENTS_DIALOG_H
#define APP_DOCUMENTS_EDITS_MOVE_DOCUMENTS_DIALOG_H

#include <memory>
#include <string>
#include <vector>

#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class QPushButton;

namespace vaulder_gui {
class CCipherPathEditCtrl;
class CCipherPathTreeCtrl;
}  // namespace vaulder_gui

namespace vaulder_app {

class CreateWizFolderTree;

class MoveDocumentsDialog final : public vaulder_gui::CResizeDialog,
                                  public vaulder_gui::RegisteredDialog {
 public:
  // `folders`: the filter tree's folders, each a path of names (copied); `path`: the folder
  // selected first (may be empty).
  MoveDocumentsDialog(const std::vector<std::vector<std::string>>& folders,
                      const std::vector<std::string>& path, bool folder_mode, QWidget* parent);
  ~MoveDocumentsDialog() override;

  // 1 after OK (then Path() is the destination), 2 Cancel, -2 closed by the registry.
  int RunModal() { return exec(); }
  const std::vector<std::string>& Path() const { return path_; }

  vaulder_gui::CCipherPathTreeCtrl* Tree() const { return tree_; }
  vaulder_gui::CCipherPathEditCtrl* Edit() const { return edit_; }
  QPushButton* NewFolderButton() const { return new_folder_; }
  QPushButton* OkButton() const { return ok_; }

  void OnNewFolder();
  void OnOk();
  void accept() override { OnOk(); }
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void Warn(const QString& text);

  vaulder_gui::CCipherPathTreeCtrl* tree_;
  vaulder_gui::CCipherPathEditCtrl* edit_;
  QPushButton* new_folder_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::unique_ptr<CreateWizFolderTree> folders_;
  std::vector<std::string> initial_;
  std::vector<std::string> path_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EDITS_MOVE_DOCUMENTS_DIALOG_H
