// CDocBasicInfoDlg ("Vaulder - Document Properties"): name with its file-type icon, folder
// (tree and path), status, description, automatic e-mail notification, and the creator,
// creation and modification times and document id of one document. After OK the header in
// the parameters' object information holds the new values; nothing is sent. Ends with 1 (OK),
// 2 (Cancel) or -2 (closed by the popup registry). GUI thread only.
#ifndef APP_DOCUMENTS_PROPERTIES_PROPERTIES_BASIC_INFO_H
#define APP_DOCUMENTS_PROPERTIES_PROPERTIES_BASIC_INFO_H

#include <memory>

#include "app/documents/properties/properties_page.h"
#include "gui_components/images/system_image_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vaulder_gui {
class CCipherPathEditCtrl;
class CCipherPathTreeCtrl;
}  // namespace vaulder_gui

namespace vaulder_app {

class CDocBasicInfoDlg final : public CDocResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  explicit CDocBasicInfoDlg(DocDialogParams& params);
  ~CDocBasicInfoDlg() override;

  void accept() override;
  void reject() override;

  // The first step of OK: false (a balloon or the rename question said no) keeps the page.
  bool ValidateName();

  QLineEdit* NameEdit() const { return name_; }
  QLabel* Icon() const { return icon_; }
  vaulder_gui::CCipherPathTreeCtrl* FolderTree() const { return tree_; }
  vaulder_gui::CCipherPathEditCtrl* PathEdit() const { return path_; }
  QPushButton* NewFolderButton() const { return new_folder_; }
  QComboBox* StatusBox() const { return status_; }
  QPlainTextEdit* DescriptionEdit() const { return description_; }
  QCheckBox* EmailBox() const { return email_; }
  QLabel* Creator() const { return creator_; }
  QLabel* Created() const { return created_; }
  QLabel* DocumentId() const { return id_; }
  QLabel* Modified() const { return modify_time_; }

 protected:
  void OnInitDialog() override;

 private:
  void FillFields();
  void SetNameIcon(const QString& name);
  void OnNewFolder();

  DocDialogParams& params_;
  vaulder_gui::CSystemImageList images_;
  std::unique_ptr<vaulder_gui::CFolderTree> folders_;
  QLabel* icon_;
  QLineEdit* name_;
  vaulder_gui::CCipherPathTreeCtrl* tree_;
  vaulder_gui::CCipherPathEditCtrl* path_;
  QPushButton* new_folder_;
  QComboBox* status_;
  QPlainTextEdit* description_;
  QCheckBox* email_;
  QLabel* creator_;
  QLabel* created_;
  QLabel* id_;
  QLabel* modify_time_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_PROPERTIES_PROPERTIES_BASIC_INFO_H
