// CShareGroupsDlg: the Security Officer's editor of the office's share groups, on the caller's
// copy of the collection. The group list drives the users tree (share-list mode): leaving a
// group writes the tree's ticks and the public choice back into it. New, rename, delete,
// export and import of the share-groups file; after OK the shell sends the whole collection.
// A member the office's user list lacks (it came with the groups from another member), like a
// disabled one, is reported and removed from every group, logged. CShareGroupsDetailsDlg asks
// for a group name. GUI thread only.
#ifndef APP_USERS_SHARE_GROUPS_DLG_H
#define APP_USERS_SHARE_GROUPS_DLG_H

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <set>
#include <string>

#include "app/users/dialog_controls.h"
#include "app/users/dialog_support.h"
#include "app/users/users_tree_ctrl.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"
#include "platform/file_system_interface.h"

class QDialog;
class QMenu;
class vaulder_share_groups;
class vaulder_user_info;

namespace vaulder_app {

class UsersCentral;

class CShareGroupsDetailsDlg final : public vaulder_gui::VaulderDialog,
                                     public vaulder_gui::RegisteredDialog {
 public:
  CShareGroupsDetailsDlg(const std::string& name, std::set<std::string> other_names,
                         QWidget* parent = nullptr);
  void accept() override;  // OnOK

  const std::string& Name() const { return name_; }
  QLineEdit* Edit() const { return edit_; }
  // The last refusal's balloon as "<title>: <text>", empty when none.
  const std::string& LastRefusal() const { return last_refusal_; }

 protected:
  void OnInitDialog() override;

 private:
  std::string name_;
  std::set<std::string> other_names_;
  QLineEdit* edit_;
  std::string last_refusal_;
};

class CShareGroupsDlg final : public vaulder_gui::CResizeDialog,
                              public vaulder_gui::RegisteredDialog,
                              public EditorSeams {
 public:
  // `users`, `groups` and `central` are the caller's and outlive the dialog.
  CShareGroupsDlg(const std::string& office_name, vaulder_user_info& users,
                  vaulder_share_groups& groups, const std::string& own_user_name,
                  UsersCentral& central, QWidget* parent = nullptr,
                  platform::FileSystem& files = platform::GetLinuxFileSystem());
  ~CShareGroupsDlg() override;

  void accept() override;  // OnOK
  void reject() override;  // OnCancel

  bool IsModified() const { return modified_; }
  QListWidget* List() const { return list_; }
  CUsersTreeCtrl* Tree() const { return tree_; }
  // 1, 2, kControlHelp, kControlNew, kControlEdit, kControlDelete, kControlSetPermission,
  // kControlDetails, kControlFingerprintButton, kControlExportAllGroups, kControlImportGroups
  QPushButton* Button(int id) const { return FindControl(buttons_, id); }
  QRadioButton* Public() const { return public_; }    // kControlPublic
  QRadioButton* Private() const { return private_; }  // kControlPrivate
  QCheckBox* ShowFlat() const { return show_flat_; }
  QCheckBox* OnlyShares() const { return only_shares_; }

  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnExportAll();
  void OnImport();

 protected:
  void OnInitDialog() override;
  void customEvent(QEvent* event) override;

 private:
  void LoadGroups();
  void MarkModified();
  void StoreShownGroup();
  void OnRowChanged(int row);
  void UpdateControls();
  void OnTreeSelection();
  void OnSetPermission();
  void OnFlat();
  void OnOnlyShares();
  void Done(int result);

  std::string office_name_;
  vaulder_user_info& users_;
  vaulder_share_groups& groups_;
  std::string own_user_name_;
  UsersCentral& central_;
  platform::FileSystem& files_;
  bool modified_ = false;
  int shown_ = -1;  // the group the tree shows
  QListWidget* list_;
  CUsersTreeCtrl* tree_;
  QRadioButton* public_;
  QRadioButton* private_;
  QCheckBox* show_flat_;
  QCheckBox* only_shares_;
  ControlsById<QPushButton> buttons_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SHARE_GROUPS_DLG_H
