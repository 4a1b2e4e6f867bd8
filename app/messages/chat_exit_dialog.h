// ChatExitDialog: how to close a chat ("Exit and Save", "Exit Without Saving", Cancel, Help).
// A registered popup: killed by the registry it ends with kPopupKilled.
#ifndef APP_MESSAGES_CHAT_EXIT_DIALOG_H
#define APP_MESSAGES_CHAT_EXIT_DIALOG_H

#include <QPushButton>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

namespace vaulder_app {

class ChatExitDialog final : public vaulder_gui::VaulderDialog,
                             public vaulder_gui::RegisteredDialog {
 public:
  explicit ChatExitDialog(QWidget* parent);
  // 1 "Exit and Save", 1325 "Exit Without Saving", 2 Cancel, -2 killed.
  int Run() { return exec(); }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* NoSaveButton() const { return no_save_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void OnInitDialog() override;

 private:
  QPushButton* save_ = nullptr;
  QPushButton* no_save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_CHAT_EXIT_DIALOG_H
