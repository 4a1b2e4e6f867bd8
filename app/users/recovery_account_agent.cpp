/*
 * Runs the two-page wizard in which a recovery agent picks a target user and endorses officers as
 * coordinators for that user. The pages share their state through the wizard: the first writes
 * target_name, the second reads it to build its officer list and writes endorsed,
 * previously_endorsed and signatures. DoAccountRecoveryAgentWizard puts a password check in front
 * and copies the results out only when the wizard ends with kRecoveryFinish. The second page
 * depends on a target being chosen first, and it rebuilds its tree on entry.
 */
#include "app/users/recovery_account_agent.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/records/office_options.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/qt_platform/object_message_target.h"

namespace vaulder_app {
namespace {

constexpr char kAgentCaption[] = "Vaulder - Account Recovery Agent Wizard";

QLabel* Wrap(const char* text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// Takes a copy, so the caller's order is kept. Case is ignored only for ordering; comparing two
// sorted vectors with == remains exact.
std::vector<std::string> SortedNoCase(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  return names;
}

}  // namespace

// The result holds clones, so it does not depend on the lifetime of the list passed in. Users
// without an account recovery set are skipped before the agent is looked up.
std::unique_ptr<vaulder_user_info> AgentTargets(const vaulder_user_info& users,
                                                const std::string& agent) {
  auto out = std::make_unique<vaulder_user_info>();
  for (const auto& user : users.get_users()) {
    const auto& keys = user->get_master_keys();
    int32_t key_index = 0;
    if (keys.is_account_recovery_set() && keys.is_account_recovery_agent(agent, &key_index)) {
      out->add(user->clone());
    }
  }
  return out;
}

// ---- Coordinators ----

AccountRecoveryAgentPageCoordinators::AccountRecoveryAgentPageCoordinators(
    AccountRecoveryAgentWizard& sheet)
    : sheet_(sheet),
      listed_(std::make_unique<vaulder_user_info>()),
      show_flat_(new QCheckBox("Show flat list")) {
  // Only a placeholder over the empty list, so that the layout has a widget to hold.
  // initializePage replaces it once the target is known.
  tree_ = new CUsersTreeCtrl(listed_.get(), sheet.central().GetOfficeName(),
                             &sheet.central().Users(), this);
  tree_->setObjectName("1042");
  show_flat_->setObjectName("1394");
  tree_->tree().settings().no_permissions_column = true;
  // The lambda reads tree_ at the time of the click, so it also works on the tree that
  // initializePage puts in later. The comparison avoids switching a tree that is already in the
  // wanted mode.
  connect(show_flat_, &QCheckBox::toggled, this, [this](bool flat) {
    if (flat != tree_->tree().settings().flat) tree_->SwitchFlatForHost(flat);
  });
  setFinalPage(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Wrap("Select the Security Officer(s) which you endorse as account recovery "
           "coordinators for the target user.  Your key recovery cryptographic "
           "material will be disclosed to the selected Security Officers."));
  layout->addWidget(tree_, 1);
  layout->addWidget(show_flat_);
}

// The tree was built over the raw pointer of listed_. Left to Qt, it would be deleted as a child
// in the base destructor, after listed_ is already gone.
AccountRecoveryAgentPageCoordinators::~AccountRecoveryAgentPageCoordinators() { delete tree_; }

void AccountRecoveryAgentPageCoordinators::initializePage() {
  // The user may have gone back and chosen another target, so nothing from an earlier visit may
  // survive.
  sheet_.endorsed.clear();
  sheet_.previously_endorsed.clear();
  changed_ = false;
  emit completeChanged();
  // The lookup is dereferenced unchecked. It relies on target_name coming from the first page,
  // whose entries are clones of users in this same list.
  const vaulder_user& target = *sheet_.users().lookup(sheet_.target_name, true);
  const std::string agent = sheet_.central().GetUserName();
  const int32_t months = sheet_.central().GetOfficeOptions().KeyExpiryMonths;
  auto listed = std::make_unique<vaulder_user_info>();
  vaulder_object_share_list before;
  for (const auto& officer : sheet_.users().get_users()) {
    const std::string name = officer->get_username();
    // Neither the target nor the agent can be a coordinator here. The others must be officers for
    // this target, be enabled and hold a key usable under the office's expiry setting.
    if (name == target.get_username() || name == agent ||
        !officer->is_security_officer_for(target) || !officer->has_usable_key(months) ||
        !officer->is_enabled()) {
      continue;
    }
    // AgentTargets admits only users with a recovery set, so reaching this means that rule was
    // broken.
    if (!target.get_master_keys().is_account_recovery_set()) {
      VAULDER_FATAL("vaulder_user::is_account_recovery_disclosed");
    }
    int32_t key_index = 0;
    // An officer who already holds a split disclosed by this agent goes into previously_endorsed,
    // the baseline that validatePage compares the ticks with.
    if (target.get_master_keys().get_disclosed_account_recovery_split(name, agent, &key_index)) {
      before.set_manager(name);
      sheet_.previously_endorsed.push_back(name);
    }
    listed->add(officer->clone());
  }
  // The tree shows the new list: rebuilt over it, without change notices.
  // The new tree takes the old one's place in the layout that holds it (the page's own, or
  // the one a scroll area took over when the window did not fit the screen).
  CUsersTreeCtrl* const old_tree = tree_;
  QWidget* const holder = old_tree->parentWidget();
  tree_ = new CUsersTreeCtrl(listed.get(), sheet_.central().GetOfficeName(),
                             &sheet_.central().Users(), holder);
  tree_->setObjectName("1042");
  tree_->tree().settings().no_permissions_column = true;
  // replaceWidget hands back the old layout item, which the caller must delete. The old widget
  // itself is not deleted by it.
  delete holder->layout()->replaceWidget(old_tree, tree_);
  // This has to precede the move below, which destroys the list the old tree was built over. The
  // new tree's pointer stays valid, because moving a unique_ptr does not move the object.
  delete old_tree;
  listed_ = std::move(listed);
  tree_->InitColumns(false, false);
  tree_->FillTree("");
  tree_->ReportDisabledUsers(before, false);
  show_flat_->setEnabled(tree_->tree().HasSections());
  tree_->setEnabled(!listed_->get_users().empty());
}

void AccountRecoveryAgentPageCoordinators::customEvent(QEvent* event) {
  // The type test must come first, since the cast is valid only for a posted message event.
  if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
      static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() == kMessageUsersTreeChanged) {
    changed_ = true;
    emit completeChanged();
    return;
  }
  QWizardPage::customEvent(event);
}

bool AccountRecoveryAgentPageCoordinators::validatePage() {
  sheet_.endorsed.clear();
  vaulder_object_share_list ticked;
  std::vector<std::string> names;
  tree_->GetShareList(ticked, &names);
  // Both sides are sorted, so only membership counts: {una, sam} before and {sam, una} now are
  // equal and end the wizard as cancelled.
  if (SortedNoCase(names) == SortedNoCase(sheet_.previously_endorsed)) {
    // Nothing changed: the wizard ends as cancelled, without validating again.
    static_cast<QDialog&>(sheet_).QDialog::done(kIdCancel);
    // Returning false keeps Finish from reaching accept(), which would replace the cancel with
    // kRecoveryFinish.
    return false;
  }
  sheet_.endorsed = names;
  // Level 1 means that someone among the ticked officers is untrusted, so their keys have to be
  // dealt with before anything is disclosed to them. With no ticks there is nobody to check.
  if (!names.empty() && ticked.get_trust_level(sheet_.users()) == 1) {
    sheet_.signatures.clear();
    const int result = SecurityDialogSeam().KeySigningOnDemand(sheet_.central(), sheet_.users(),
                                                               ticked, sheet_.signatures, this);
    // The page stays open and Finish can be tried again, starting from an empty signature array.
    if (result != kIdOk) {
      sheet_.signatures.clear();
      return false;
    }
  }
  return true;
}

// ---- The wizard ----

AccountRecoveryAgentWizard::AccountRecoveryAgentWizard(SecurityCentral& central,
                                                       const vaulder_user_info& users,
                                                       QWidget* parent)
    : vaulder_gui::VaulderWizard(parent),
      vaulder_gui::RegisteredPropertySheet(this),
      central_(central),
      users_(users) {
  users_page_ = new RecoveryTargetPage(
      "You are an account recovery agent for the users in this list.  To participate in an "
      "account recovery, select a target user.",
      AgentTargets(users, central.GetUserName()), central,
      "AccountRecoveryAgentPageUsers::OnWizardNext",
      [this](const std::string& name) { target_name = name; });
  coordinators_page_ = new AccountRecoveryAgentPageCoordinators(*this);
  setWindowTitle(kAgentCaption);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  addPage(users_page_);
  addPage(coordinators_page_);
  resize(560, 460);
}

void AccountRecoveryAgentWizard::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
}

// Gives Finish its own result code, the one on which the results are fetched.
void AccountRecoveryAgentWizard::accept() { done(kRecoveryFinish); }

void AccountRecoveryAgentWizard::GetResults(std::vector<std::string>& endorsed_out,
                                            std::string& target,
                                            std::vector<std::string>& previously,
                                            RecoverySignatures& signatures_out) {
  // Requires a chosen target and an empty output vector. The signatures are moved out, so a second
  // call would not deliver them again.
  if (target_name.empty() || !endorsed_out.empty()) {
    VAULDER_FATAL("AccountRecoveryAgentWizard::GetResults");
  }
  endorsed_out = endorsed;
  target = target_name;
  previously = previously_endorsed;
  signatures_out = std::move(signatures);
}

int DoAccountRecoveryAgentWizard(SecurityCentral& central, std::vector<std::string>& endorsed,
                                 const vaulder_user_info& users, QWidget* parent,
                                 std::string& target_name, std::vector<std::string>& previously,
                                 RecoverySignatures& signatures) {
  // Cleared before the password check, so a refused password or a cancelled wizard leaves both
  // empty. Clearing endorsed also meets the condition in GetResults.
  target_name.clear();
  endorsed.clear();
  const int check = SecurityDialogSeam().PasswordCheck(central.Engine(), parent);
  if (check != kIdOk) return check;
  AccountRecoveryAgentWizard wizard(central, users, parent);
  const int result = wizard.exec();
  if (result == kRecoveryFinish) wizard.GetResults(endorsed, target_name, previously, signatures);
  return result;
}

}  // namespace vaulder_app
