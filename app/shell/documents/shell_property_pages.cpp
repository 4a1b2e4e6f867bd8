/*
 * Connects the sharing and audit property pages to the users area. The sharing page asks
 * `ShellSharingServices` for a users tree and gets a `UsersTreeSharing`, which turns the page's
 * calls into calls on a `CUsersTreeCtrl` and reports selection changes back. Confirmations, key
 * signing and the signature viewer run as dialogs whose integer result goes back to the page,
 * translated only for the audit page. Both service classes work on a `UsersCentral` they hold by
 * reference.
 */
#include "app/shell/documents/shell_property_pages.h"

#include <QMenu>

#include "app/users/confirm_share_group_dlg.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/user.h"
#include "gui_components/popups/registered_popup.h"

namespace vaulder_app {
namespace {

// The users tree in share-list mode with permissions, as the sharing page drives it.
class UsersTreeSharing final : public SharingUsersTree {
 public:
  // The control gets the page as its Qt parent, so the page deletes it and this adapter keeps a
  // plain pointer. The handler below captures `this`, so the adapter has to exist whenever the
  // tree reports a selection change.
  UsersTreeSharing(vaulder_user_info& users, const std::string& office, UsersCentral& central,
                   QWidget* page)
      : tree_(new CUsersTreeCtrl(&users, office, &central, page)) {
    // The control's current node is set before the page is told, so the page's handler runs
    // against the new state. The page's handler is optional and skipped while unset.
    tree_->on_selection_changed = [this](UsersTreeNode* node) {
      tree_->SetCurrentNode(node);
      if (on_selection_changed) on_selection_changed();
    };
  }

  QWidget* Widget() override { return tree_; }
  void Fill(const std::string& own_user) override {
    tree_->InitColumns(false, true);
    tree_->FillTree(own_user);
  }
  bool ReportDisabledUsers(const vaulder_object_share_list& list, bool merge) override {
    return tree_->ReportDisabledUsers(list, merge);
  }
  void GetShareList(vaulder_object_share_list& list) override { tree_->GetShareList(list); }
  void SetReadOnly(bool read_only) override { tree_->tree().settings().read_only = read_only; }
  bool HasSectionLevel() override { return tree_->tree().HasSections(); }
  bool IsFlat() override { return tree_->tree().settings().flat; }
  bool IsOnlyShares() override { return tree_->tree().only_shares(); }
  void SwitchFlat(bool flat) override { tree_->SwitchFlatForHost(flat); }
  void SwitchOnlyShares(bool only) override { tree_->SwitchOnlySharesForHost(only); }
  bool HasSelection() override { return tree_->SelectedNode() != nullptr; }
  // False both for no selection and for a selected node that is not a user; `HasSelection` tells
  // the two apart.
  bool SelectedIsUser() override {
    UsersTreeNode* node = tree_->SelectedNode();
    return node != nullptr && node->IsUser();
  }
  void ShowPermissionMenu(const QPoint& at) override {
    UsersTreeNode* node = tree_->SelectedNode();
    if (node == nullptr) return;
    std::unique_ptr<QMenu> menu = CUsersTreeCtrl::MakeMenu(44, tree_);
    tree_->PrepareContextMenu(*menu, node);
    // `menu_runner`, when set, takes the place of `QMenu::exec` and gets the same prepared menu
    // and position. Either way a null action means nothing was chosen.
    QAction* chosen = tree_->menu_runner ? tree_->menu_runner(*menu, at) : menu->exec(at);
    // The command id travels in the action's data. `menu` lives until the method ends, so an
    // action it owns is still valid here.
    if (chosen != nullptr) tree_->OnCommand(chosen->data().toInt());
  }
  void ShowUserDetails() override {
    UsersTreeNode* node = tree_->SelectedNode();
    if (node != nullptr && node->IsUser()) tree_->ShowUserDetails(node);
  }
  void FingerprintSelected() override { tree_->FingerprintSelected(); }

  CUsersTreeCtrl* Control() const { return tree_; }

 private:
  CUsersTreeCtrl* tree_;  // owned by the page through the Qt parent
};

}  // namespace

ShellSharingServices::ShellSharingServices(UsersCentral& central, std::string office_name,
                                           FolderShareList folder_share_list)
    : central_(central),
      office_name_(std::move(office_name)),
      folder_share_list_(std::move(folder_share_list)) {}

std::unique_ptr<SharingUsersTree> ShellSharingServices::MakeUsersTree(vaulder_user_info& users,
                                                                      QWidget* page) {
  // Two owners: the caller owns the returned adapter, the page owns the widget inside it.
  // Destroying the adapter does not remove the widget.
  return std::make_unique<UsersTreeSharing>(users, office_name_, central_, page);
}

int ShellSharingServices::ConfirmShareGroup(QWidget* parent, const vaulder_share_groups& groups,
                                            int32_t index, vaulder_user_info& users,
                                            vaulder_object_share_list& confirmed) {
  return UsersDialogSeam().ConfirmShareGroup(groups, index, users, central_, parent, confirmed);
}

int ShellSharingServices::ConfirmFolderUsers(QWidget* parent, const vaulder_object_share_list& list,
                                             vaulder_user_info& users,
                                             vaulder_object_share_list& confirmed) {
  CConfirmShareGroupDlg dialog(list, users, central_, parent);
  const int result = dialog.exec();
  // Only OK writes to `confirmed`; after any other result it keeps what the caller passed in. The
  // copy has to happen here, before the dialog is destroyed.
  if (result == kIdOk) dialog.Confirmed().copy_to(confirmed);
  return result;
}

int ShellSharingServices::KeySigningOnDemand(QWidget* parent, vaulder_user_info& users,
                                             vaulder_object_share_list& list,
                                             KeySignatures& signatures) {
  CKeySigningOnDemandDialog dialog(central_, users, true, list, signatures, parent);
  return dialog.exec();
}

bool ShellSharingServices::GetFolderShareList(const std::vector<std::string>& path,
                                              vaulder_object_share_list& list) {
  // An empty function would throw when called, so it is tested first. Without one the answer is
  // false and `list` stays untouched.
  return folder_share_list_ && folder_share_list_(path, list);
}

std::string ShellSharingServices::GetCurrentUserName() { return central_.GetUserName(); }

void ShellSharingServices::DebugLog(const std::string& text) { central_.DebugLog(text); }

AuditPageHost::SignatureShown ShellAuditHost::ShowSignature(
    QWidget* parent, const std::string& text, const vaulder_digital_signature& signature) {
  std::unique_ptr<vaulder_user> signer;
  // A failed lookup and a lookup that succeeds without delivering a user are treated alike, since
  // the viewer below needs a real signer to dereference.
  if (!central_.Engine().get_user(signature.get_signer_name(), signer) || signer == nullptr) {
    return SignatureShown::kUnknownSigner;
  }
  // The object's signatures were checked by the engine when the object was stored; the
  // viewer verifies the one it shows against the signer's key.
  const int result = UsersDialogSeam().Signature(central_, text, *signer, signature, true, parent);
  // Only a killed popup is singled out. Every other result, OK or cancel alike, becomes `kShown`,
  // which therefore says nothing about whether the signature verified.
  return result == vaulder_gui::kPopupKilled ? SignatureShown::kKilled : SignatureShown::kShown;
}

}  // namespace vaulder_app
