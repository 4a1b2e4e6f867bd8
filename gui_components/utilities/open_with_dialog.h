// The Open With dialog: the applications that handle a file's type, one to pick, under the
// reason the default application did not open the file when there is one.
#ifndef GUI_COMPONENTS_UTILITIES_OPEN_WITH_DIALOG_H
#define GUI_COMPONENTS_UTILITIES_OPEN_WITH_DIALOG_H

#include <QDialogButtonBox>
#include <QListWidget>
#include <vector>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/desktop_entries.h"

namespace vaulder_gui {

class COpenWithDialog final : public VaulderDialog, public RegisteredDialog {
 public:
  COpenWithDialog(QWidget* parent, const QString& file, const QString& why,
                  const std::vector<DesktopEntry>& applications);
  // The selected application's index, -1 when none.
  int Selected() const { return list_->currentRow(); }
  QListWidget* list() const { return list_; }

 protected:
  void OnInitDialog() override;

 private:
  QListWidget* list_;
  QDialogButtonBox* buttons_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_OPEN_WITH_DIALOG_H
