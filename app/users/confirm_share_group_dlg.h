// CConfirmShareGroupDlg: the members of a share group (or the users of a document folder), one
// ticked row per eligible member with its permission; the user unticks rows and changes
// permissions, and OK returns the confirmed share list. A member is eligible when the office
// knows the user, the user is enabled, has a current key set that is neither a null key nor
// expired, and holds Reader, Author or Manager rights.
#ifndef APP_USERS_CONFIRM_SHARE_GROUP_DLG_H
#define APP_USERS_CONFIRM_SHARE_GROUP_DLG_H

#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>

#include "engine/records/share_list.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class QMenu;
class vaulder_share_groups;
class vaulder_user_info;

namespace vaulder_app {

class UsersCentral;

class CConfirmShareGroupDlg final : public vaulder_gui::CResizeDialog,
                                    public vaulder_gui::RegisteredDialog {
 public:
  // From group `index` of `groups` (not owned).
  CConfirmShareGroupDlg(const vaulder_share_groups& groups, int32_t index,
                        const vaulder_user_info& users, UsersCentral& central,
                        QWidget* parent = nullptr);
  // From a share list (copied): the users of a document folder.
  CConfirmShareGroupDlg(const vaulder_object_share_list& list, const vaulder_user_info& users,
                        UsersCentral& central, QWidget* parent = nullptr);

  void accept() override;
  void reject() override;

  // After OK: the confirmed members.
  const vaulder_object_share_list& Confirmed() const { return confirmed_; }

  QTreeWidget* List() const { return list_; }
  // 1, 2, kControlHelp, kControlVerify, kControlSetPermission, kControlSelectAll,
  // kControlSelectNone.
  QPushButton* Button(int id) const;
  // The permission menu (44) for the selected row at `at`; tests answer it.
  void ShowPermissionsMenu(const QPoint& at);
  std::function<QAction*(QMenu&, const QPoint&)> menu_runner;

 protected:
  void OnInitDialog() override;

 private:
  CConfirmShareGroupDlg(const vaulder_share_groups* groups, int32_t index,
                        const vaulder_object_share_list& list, const vaulder_user_info& users,
                        UsersCentral& central, QWidget* parent);
  bool IsEligible(const std::string& name) const;
  void OnVerify();
  void SetAll(bool ticked);
  // The placement and the column widths, kept for the next opening.
  void SaveLayout();

  const vaulder_share_groups* groups_;
  int32_t index_;
  vaulder_object_share_list source_;
  const vaulder_user_info& users_;
  UsersCentral& central_;
  vaulder_object_share_list confirmed_;
  QTreeWidget* list_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_CONFIRM_SHARE_GROUP_DLG_H
