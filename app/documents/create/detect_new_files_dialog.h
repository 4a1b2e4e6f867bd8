// CDetectNewFilesDialog: the new work files found, one checkable row per file ("Document Name",
// "Work Folder", the file type's icon), every row checked at the start; Import gives the
// checked rows, Ignore (only where allowed, after its question) asks for every file to be
// deleted. Resizable; its placement is kept under "Dialog Settings". GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_DETECT_NEW_FILES_DIALOG_H
#define APP_DOCUMENTS_CREATE_DETECT_NEW_FILES_DIALOG_H

#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "app/documents/create/new_work_files.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

namespace vaulder_app {

class CDetectNewFilesDialog final : public vaulder_gui::CResizeDialog,
                                    public vaulder_gui::RegisteredDialog {
 public:
  CDetectNewFilesDialog(const std::vector<DetectedFile>& files, bool ignore_allowed,
                        QWidget* parent);

  // kDetectImport (then Checked() holds the rows), kDetectIgnore, kDetectCancel, or -2.
  int RunModal();
  const std::vector<size_t>& Checked() const { return checked_; }

  QTreeWidget* List() const { return list_; }
  QPushButton* ImportButton() const { return import_; }
  QPushButton* IgnoreButton() const { return ignore_; }
  QPushButton* SelectAllButton() const { return select_all_; }
  QPushButton* SelectNoneButton() const { return select_none_; }

  void OnImport();
  void OnIgnore();
  void accept() override { OnImport(); }
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void SetAll(bool checked);
  void Close(int result);

  QTreeWidget* list_;
  QPushButton* select_all_;
  QPushButton* select_none_;
  QPushButton* import_;
  QPushButton* ignore_;
  QPushButton* cancel_;
  std::vector<size_t> checked_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_DETECT_NEW_FILES_DIALOG_H
