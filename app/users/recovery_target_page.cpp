/*
 * Shows a given list of users as a tree on a wizard page and passes the name of the selected one
 * to a callback. Each selection change makes the wizard ask isComplete() again, which holds it
 * back until a user is selected; validatePage() then reports the name.
 */
#include "app/users/recovery_target_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/users/security_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"

namespace vaulder_app {

// The tree works on the list that listed_ owns, so listed_ has to be initialised before tree_.
RecoveryTargetPage::RecoveryTargetPage(const char* text, std::unique_ptr<vaulder_user_info> listed,
                                       SecurityCentral& central, const char* function,
                                       std::function<void(const std::string&)> chosen)
    : listed_(std::move(listed)),
      tree_(new CUsersTreeCtrl(listed_.get(), central.GetOfficeName(), &central.Users(), this)),
      show_flat_(new QCheckBox("Show flat list")),
      function_(function),
      chosen_(std::move(chosen)) {
  tree_->setObjectName("1042");
  show_flat_->setObjectName("1394");
  tree_->tree().settings().no_check_boxes = true;
  tree_->tree().settings().no_permissions_column = true;
  tree_->InitColumns(false, false);
  tree_->FillTree("");
  show_flat_->setEnabled(tree_->tree().HasSections());
  tree_->setEnabled(!listed_->get_users().empty());
  tree_->on_selection_changed = [this](UsersTreeNode*) { emit completeChanged(); };
  connect(show_flat_, &QCheckBox::toggled, this, [this](bool flat) {
    // Switches only when the tree is not already in the wanted form.
    if (flat != tree_->tree().settings().flat) tree_->SwitchFlatForHost(flat);
    emit completeChanged();
  });
  auto* intro = new QLabel(text);
  intro->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(tree_, 1);
  layout->addWidget(show_flat_);
}

RecoveryTargetPage::~RecoveryTargetPage() {
  // The tree shows the page's list: it goes first.
  delete tree_;
}

bool RecoveryTargetPage::isComplete() const {
  const UsersTreeNode* node = tree_->SelectedNode();
  // A selected node that is not a user, such as a section, does not complete the page.
  return node != nullptr && node->IsUser();
}

bool RecoveryTargetPage::validatePage() {
  if (!isComplete()) return false;
  const std::string name = tree_->SelectedNode()->user->get_username();
  if (name.empty()) VAULDER_FATAL(function_);
  chosen_(name);
  return true;
}

}  // namespace vaulder_app
