// The message commands' small questions: the private flag, the archive choice and the
// confirmation before messages are marked for deletion. Each is a popup of the registry: a lockout
// or a disconnect closes it with -2, which the caller takes as a silent abandon.
#ifndef APP_MESSAGES_MSG_DIALOGS_H
#define APP_MESSAGES_MSG_DIALOGS_H

#include <functional>
#include <map>

#include "app/widgets/flag_dialog.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class COptions;
class QCheckBox;
class QHBoxLayout;
class QPushButton;

namespace vaulder_app {

// Result ids of the message dialogs.
constexpr int kMsgDialogOk = 1;
constexpr int kMsgDialogCancel = 2;
constexpr int kMsgArchiveSelected = 1399;
constexpr int kMsgArchiveAll = 1174;

// A text over a row of buttons, each ending the dialog with its id; Escape and the window's
// close act as the cancelling button.
class CMsgQuestionDialog : public vaulder_gui::VaulderDialog, public vaulder_gui::RegisteredDialog {
 public:
  QPushButton* Button(int id) const;
  void reject() override { done(kMsgDialogCancel); }

 protected:
  CMsgQuestionDialog(QWidget* parent, const QString& title, const QString& text);
  QPushButton* AddButton(int id, const QString& label);
  void OnInitDialog() override;
  // After the registry's check: what the dialog sets up itself.
  virtual void OnInit() {}
  virtual void OnButton(int id) { done(id); }
  QHBoxLayout* buttons_;

 private:
  std::map<int, QPushButton*> by_id_;
};

// "Do you wish to create an archive of your messages?": 1399 the selected messages, 1174 all of
// them, 2 Cancel. Without a selection only "&All Messages", "&Cancel" and "&Help" work.
class CMsgArchiveChoiceDlg final : public CMsgQuestionDialog {
 public:
  CMsgArchiveChoiceDlg(QWidget* parent, bool has_selection);

 protected:
  void OnInit() override;

 private:
  bool has_selection_;
};

// The question before messages are marked for deletion, with "Don't ask me this again", which
// turns the user option off when the user answers Yes. `options` (not owned) are the user's.
class MarkHiddenMsgConfirmDialog final : public CMsgQuestionDialog {
 public:
  MarkHiddenMsgConfirmDialog(COptions& options, QWidget* parent);
  // 1 at once, showing nothing, while the option asks for no prompt; else the answer (1 Yes,
  // 2 No, -2 closed by the registry).
  int DoModal();
  QCheckBox* DontAsk() const { return dont_ask_; }

 protected:
  void OnButton(int id) override;

 private:
  COptions& options_;
  QCheckBox* dont_ask_;
};

// The private flag of the selected messages: "Set Flag" (1200), "Clear Flag" (1241), Cancel.
// `mixed`: the selected messages' flags differ (a notice says so at the first showing).
class MessageFlagDialog final : public CFlagDialog {
 public:
  MessageFlagDialog(QWidget* parent, int32_t flag, const std::string& note, bool mixed,
                    bool read_only);
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_DIALOGS_H
