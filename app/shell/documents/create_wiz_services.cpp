/*
 * Serves the create wizard's share page by wrapping a users tree control in an adapter and by
 * passing the confirmations, signing and warnings on to dialogs and seams. The adapter puts the
 * control inside a holder widget, because the tree posts its change message to its parent. From
 * there the message reaches the wizard's callback, while selection changes arrive through a
 * callback on the control itself. The adapter's constructor fills the tree, so it can be queried
 * at once, but no notice reaches the wizard until SetListeners has run.
 */
#include "app/shell/documents/create_wiz_services.h"

#include <QEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include "app/shell/prompt_seam.h"
#include "app/users/confirm_share_group_dlg.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/qt_platform/object_message_target.h"

namespace vaulder_app {

namespace {

// The control's parent: the tree posts its change notice (2025) there.
class UsersTreeHolder final : public QWidget {
 public:
  explicit UsersTreeHolder(QWidget* parent) : QWidget(parent) {}
  // Empty until SetListeners assigns it, so customEvent tests it before calling.
  std::function<void()> changed;

 protected:
  void customEvent(QEvent* event) override {
    // The event type is tested first because the cast to PostedMessageEvent is valid only for that
    // type. Events of other types and other messages go on to QWidget.
    if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
        static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() ==
            kMessageUsersTreeChanged) {
      // The message counts as handled even when no listener is set.
      if (changed) changed();
      return;
    }
    QWidget::customEvent(event);
  }
};

class UsersTreeAdapter final : public CreateWizUsersTree {
 public:
  // Builds holder, control and layout, then fills the tree. The settings have to be in place
  // before InitColumns and FillTree run, so keep that order when adding another one.
  UsersTreeAdapter(QWidget* parent, vaulder_user_info& users, UsersCentral& central,
                   const std::string& own_name, bool without_permissions)
      : holder_(new UsersTreeHolder(parent)) {
    std::string office_name;
    // The office name is taken from the first user; with an empty user list it stays an empty
    // string.
    if (!users.get_users().empty()) office_name = users.get_users().front()->get_officename();
    ctrl_ = new CUsersTreeCtrl(&users, office_name, &central, holder_);
    ctrl_->tree().settings().no_permissions_column = without_permissions;
    auto* layout = new QVBoxLayout(holder_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ctrl_);
    ctrl_->InitColumns(false, false);
    ctrl_->FillTree(own_name);
  }

  // Hands out the holder rather than the control, since the holder carries the layout and must
  // stay the control's parent to receive its messages.
  QWidget* Widget() override { return holder_; }
  bool IsEmpty() override { return ctrl_->tree().root()->children.empty(); }
  // A non-empty tree without sections has users at its top level, so its first item must be one.
  // An empty tree answers false.
  bool FirstItemIsUser() override { return !IsEmpty() && !ctrl_->tree().HasSections(); }
  void ApplyShareList(const vaulder_object_share_list& list, bool add_only) override {
    ctrl_->ReportDisabledUsers(list, add_only);
  }
  void GetShareList(vaulder_object_share_list& out) override { ctrl_->GetShareList(out); }
  void ShowFlatTree(bool flat) override {
    // The control offers a switch, so it is called only on a real difference: a second
    // ShowFlatTree(true) in a row does nothing.
    if (flat != ctrl_->tree().settings().flat) ctrl_->SwitchFlatForHost(flat);
  }
  void ShowOnlyShares(bool only) override {
    if (only != ctrl_->tree().only_shares()) ctrl_->SwitchOnlySharesForHost(only);
    // Set on each call, even when the only-shares state already matched and no switch took place.
    // IsReadOnly reports this same flag.
    ctrl_->tree().settings().read_only = only;
  }
  bool HasSelection() override { return ctrl_->SelectedNode() != nullptr; }
  bool SelectedIsUser() override {
    UsersTreeNode* node = ctrl_->SelectedNode();
    return node != nullptr && node->IsUser();
  }
  bool IsReadOnly() override { return ctrl_->tree().settings().read_only; }
  // Opens the permission menu for the selected node below the button and runs the chosen command
  // through the control. Without a selection nothing is shown.
  void PermissionMenu(QWidget* button) override {
    UsersTreeNode* node = ctrl_->SelectedNode();
    if (node == nullptr) return;
    // The menu lives until the method returns, so the chosen action can still be read after the
    // menu has closed.
    std::unique_ptr<QMenu> menu = CUsersTreeCtrl::MakeMenu(44, button);
    ctrl_->PrepareContextMenu(*menu, node);
    // The button's lower left corner in screen coordinates: for a button 24 pixels high, the local
    // point (0, 24) is mapped.
    const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
    // A menu_runner set on the control takes the place of the modal exec; either way a null action
    // means nothing was chosen.
    QAction* chosen = ctrl_->menu_runner ? ctrl_->menu_runner(*menu, at) : menu->exec(at);
    // Each action carries its command number in its data, which is what OnCommand expects.
    if (chosen != nullptr) ctrl_->OnCommand(chosen->data().toInt());
  }
  void Details() override {
    UsersTreeNode* node = ctrl_->SelectedNode();
    if (node != nullptr && node->IsUser()) ctrl_->ShowUserDetails(node);
  }
  void Fingerprint() override { ctrl_->FingerprintSelected(); }
  void SetListeners(std::function<void()> changed, std::function<void()> selection) override {
    holder_->changed = std::move(changed);
    // The callback captures this adapter, so the adapter has to stay alive for as long as the
    // control can report selections. A further SetListeners call replaces both listeners.
    ctrl_->on_selection_changed = [this, selection = std::move(selection)](UsersTreeNode* node) {
      // The current node is updated before the listener runs, so the listener finds the control
      // already on the new node.
      ctrl_->SetCurrentNode(node);
      if (selection) selection();
    };
  }

  CUsersTreeCtrl* Control() const { return ctrl_; }

 private:
  UsersTreeHolder* holder_;  // owned through the Qt parent
  // A child of holder_, so it is destroyed together with it and must not be deleted here.
  CUsersTreeCtrl* ctrl_;
};

}  // namespace

// The caller owns the returned adapter, while the widgets inside it belong to the given Qt parent.
std::unique_ptr<CreateWizUsersTree> ShellCreateWizServices::MakeUsersTree(
    QWidget* parent, vaulder_user_info& users, const std::string& own_name,
    bool without_permissions) {
  return std::make_unique<UsersTreeAdapter>(parent, users, users_, own_name, without_permissions);
}

int ShellCreateWizServices::ConfirmShareGroup(QWidget* owner, const vaulder_share_groups& groups,
                                              int32_t index, vaulder_user_info& users,
                                              vaulder_object_share_list& confirmed) {
  return UsersDialogSeam().ConfirmShareGroup(groups, index, users, users_, owner, confirmed);
}

// Runs the dialog modally and returns its result code. The confirmed list is written only on
// kIdOk, so after any other result the caller's list is unchanged.
int ShellCreateWizServices::ConfirmShareList(QWidget* owner, const vaulder_object_share_list& list,
                                             vaulder_user_info& users,
                                             vaulder_object_share_list& confirmed) {
  CConfirmShareGroupDlg dialog(list, users, users_, owner);
  const int result = dialog.exec();
  if (result == kIdOk) dialog.Confirmed().copy_to(confirmed);
  return result;
}

// The owner goes unused because the prompt seam's call takes no parent widget.
int ShellCreateWizServices::KeySigningOnDemand(QWidget*, vaulder_user_info& users,
                                               vaulder_object_share_list& share_list,
                                               CreateWizSignatures& signatures) {
  // Mode 1: the untrusted users may be taken off the list.
  return prompts_.KeySigningOnDemand(users, 1, share_list, signatures);
}

void ShellCreateWizServices::ShowSecureDeleteWarning(QWidget* owner) {
  users_.ShowWarningDialog(5, owner);
}

QPixmap ShellCreateWizServices::TrustImage(int32_t level) {
  // The namespace qualifier is needed: inside this method the plain name finds the member, which
  // would call itself instead of the free function that picks the image.
  return UserImage(vaulder_app::TrustImage(level));
}

}  // namespace vaulder_app
