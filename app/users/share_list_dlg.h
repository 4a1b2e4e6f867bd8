// CShareListDlg: chooses a set of users as a share list without permissions (message
// recipients, chat participants, default recovery agents). It shows the users tree without a
// Permissions column, can add a share group's confirmed members, and shows the trust level of
// the chosen set, refreshed once 100 ms after a burst of tree changes.
#ifndef APP_USERS_SHARE_LIST_DLG_H
#define APP_USERS_SHARE_LIST_DLG_H

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/users/users_tree_ctrl.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class vaulder_share_groups;

namespace vaulder_app {

class CShareListDlg final : public vaulder_gui::CResizeDialog,
                            public vaulder_gui::RegisteredDialog {
 public:
  // `share_list` (read at start, written by every OK press), `users`, `groups` and `central`
  // are the caller's. `restriction` (may be none) names the only users to offer;
  // `minimum` -1 for none.
  CShareListDlg(QWidget* parent, const std::string& caption, const std::string& prompt,
                vaulder_object_share_list& share_list, vaulder_user_info& users,
                const vaulder_share_groups& groups, UsersCentral& central,
                const std::vector<std::string>* restriction, int32_t minimum,
                const std::string& own_name);
  ~CShareListDlg() override;

  void accept() override;
  void reject() override;

  CUsersTreeCtrl* Tree() const { return tree_; }
  QComboBox* Groups() const { return groups_box_; }
  QCheckBox* ShowFlat() const { return show_flat_; }
  QCheckBox* OnlyShares() const { return only_shares_; }
  QLabel* TrustIcon() const { return trust_icon_; }
  QLabel* TrustText() const { return trust_text_; }
  QLabel* Prompt() const { return prompt_; }
  QPushButton* Button(int id) const;  // 1, 2, 1488, 32806, 32814, 57670
  // The trust display's timer (100 ms, single shot), what its expiry runs, and how often the
  // display was refreshed.
  QTimer& RefreshTimer() { return refresh_timer_; }
  void OnRefreshTimer() { RefreshTrust(); }
  int TrustRefreshCount() const { return trust_refreshes_; }
  // The dialog's user list: the restricted one, or the caller's.
  vaulder_user_info& Users() { return restricted_ != nullptr ? *restricted_ : users_; }

 protected:
  void OnInitDialog() override;
  void customEvent(QEvent* event) override;

 private:
  void RefreshTrust();
  void OnSelectionChanged();
  void OnConfirmAndAdd();
  void OnFlat();
  void OnOnlyShares();

  vaulder_object_share_list& share_list_;
  vaulder_user_info& users_;
  std::unique_ptr<vaulder_user_info> restricted_;
  const vaulder_share_groups& groups_;
  UsersCentral& central_;
  int32_t minimum_;
  std::string own_name_;
  std::string prompt_text_;
  CUsersTreeCtrl* tree_;
  QComboBox* groups_box_;
  QCheckBox* show_flat_;
  QCheckBox* only_shares_;
  QLabel* trust_icon_;
  QLabel* trust_text_;
  QLabel* prompt_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
  QTimer refresh_timer_;
  int trust_refreshes_ = 0;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SHARE_LIST_DLG_H
