// The Security Officer's user manager: CUserManagerDlg shows the office's users in the users
// tree (user-manager mode), creates users, sections and subsections, renames sections, edits
// details, moves and deletes under the tree's rules, and exports or imports the users file.
// Nothing is sent while it is open: after OK the shell takes the records the manager marked
// new (kNew) or changed (kChanged) from the user list, with the notification mode.
// CUserManagerSectionDlg asks for a section or subsection name; CSectionChooserDlg picks the
// section a user moves to.
//
// An imported users file comes from elsewhere: a record that would not pass the user details
// dialog, or (for an officer restricted to a section) one outside the officer's section, is
// skipped, named in the result box and logged. GUI thread only.
#ifndef APP_USERS_USER_MANAGER_DLG_H
#define APP_USERS_USER_MANAGER_DLG_H

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/users/dialog_controls.h"
#include "app/users/dialog_support.h"
#include "app/users/users_tree_ctrl.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"
#include "platform/file_system_interface.h"

class QDialog;
class QMenu;
class vaulder_user_info;

namespace vaulder_app {

class UsersCentral;

// The new-user notification modes.
enum NotificationMode : int32_t {
  kNotifyNone = 0,
  kNotifyMail = 1,
  kNotifyMailAndPassword = 2,
};

// A one-field dialog for a section (no section node) or subsection name.
class CUserManagerSectionDlg final : public vaulder_gui::VaulderDialog,
                                     public vaulder_gui::RegisteredDialog {
 public:
  // `tree` and `section` (may be none) are not owned.
  CUserManagerSectionDlg(const std::string& prompt, const std::string& name, const UsersTree& tree,
                         const UsersTreeNode* section, QWidget* parent = nullptr);
  void accept() override;  // OnOK

  const std::string& Name() const { return name_; }
  QLineEdit* Edit() const { return edit_; }
  QLabel* Prompt() const { return prompt_; }
  // The last refusal's balloon as "<title>: <text>", empty when none.
  const std::string& LastRefusal() const { return last_refusal_; }

 protected:
  void OnInitDialog() override;

 private:
  void Refuse(const char* title, const char* text);

  std::string name_;
  const UsersTree& tree_;
  const UsersTreeNode* section_;
  QLabel* prompt_;
  QLineEdit* edit_;
  std::string last_refusal_;
};

// Picks the destination of a move among `paths` ([section] or [section, subsection], each
// section before its subsections) below the office root.
class CSectionChooserDlg final : public vaulder_gui::CResizeDialog,
                                 public vaulder_gui::RegisteredDialog {
 public:
  CSectionChooserDlg(const std::string& user_name, const std::string& office_name,
                     std::vector<std::vector<std::string>> paths, QWidget* parent = nullptr);
  void accept() override;  // OnOK
  void reject() override;  // OnCancel

  // After OK: [] for the office root, [section] or [section, subsection].
  const std::vector<std::string>& Chosen() const { return chosen_; }
  QTreeWidget* Tree() const { return tree_; }
  QLabel* Label() const { return label_; }

 protected:
  void OnInitDialog() override;

 private:
  std::string office_name_;
  std::vector<std::vector<std::string>> paths_;
  std::vector<std::string> chosen_;
  QLabel* label_;
  QTreeWidget* tree_;
};

class CUserManagerDlg final : public vaulder_gui::CResizeDialog,
                              public vaulder_gui::RegisteredDialog,
                              public UsersTreeCommandHandler,
                              public EditorSeams {
 public:
  // `users` and `central` are not owned and outlive the dialog; `files` carries the users
  // file.
  CUserManagerDlg(vaulder_user_info& users, const std::string& office_name,
                  const std::string& own_user_name, UsersCentral& central,
                  int32_t notification_mode, bool reopened, const std::string& reopen_message,
                  QWidget* parent = nullptr,
                  platform::FileSystem& files = platform::GetLinuxFileSystem());
  ~CUserManagerDlg() override;

  void accept() override;  // OnOK
  void reject() override;  // OnCancel

  int32_t NotificationMode() const { return notification_mode_; }
  bool IsModified() const { return modified_; }
  CUsersTreeCtrl* Tree() const { return tree_; }
  // 1, 2, kControlHelp, kControlNew, kControlEdit, kControlMove, kControlDelete,
  // kControlExportAllUsers, kControlImportUsers
  QPushButton* Button(int id) const { return FindControl(buttons_, id); }
  // kControlNoNotification, kControlSendNotification, kControlSendNotificationAndPassword
  QRadioButton* Radio(int id) const { return FindControl(radios_, id); }

  // The tree's commands (menu 45) come here first.
  bool OnUsersTreeCommand(int32_t command) override;

  // The commands of the buttons and of menu 45.
  void OnNewUser();
  void OnNewSection();
  void OnNewSubsection();
  void OnEdit();
  void OnMove();
  void OnDelete();
  void OnExportAll();
  void OnImport();

 protected:
  void OnInitDialog() override;
  void customEvent(QEvent* event) override;

 private:
  void MarkModified();
  void OnSelectionChanged();
  void OnNewButton();
  void EnableRadios();
  void Done(int result);

  vaulder_user_info& users_;
  std::string office_name_;
  std::string own_user_name_;
  UsersCentral& central_;
  int32_t notification_mode_;
  bool reopened_;
  std::string reopen_message_;
  platform::FileSystem& files_;
  bool modified_ = false;
  CUsersTreeCtrl* tree_;
  ControlsById<QPushButton> buttons_;
  ControlsById<QRadioButton> radios_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USER_MANAGER_DLG_H
