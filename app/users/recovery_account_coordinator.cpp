/*
 * Leads a Security Officer from choosing a user to either a recovered account with a temporary
 * password or a request to the agents who have not yet disclosed their splits.
 * DoAccountRecoveryCoordinatorWizard checks the officer's password, runs the wizard modally and
 * copies the results out only on kRecoveryFinish. The pages share state through the wizard's
 * public fields: the users page sets the target, the agents page derives from it the agents to ask
 * and whether recovery is possible, and that flag picks the page that follows. Pages must
 * therefore be entered in order, as each relies on what the one before has stored.
 */
#include "app/users/recovery_account_coordinator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"

namespace vaulder_app {
namespace {

constexpr char kCaption[] = "Vaulder - Account Recovery Coordinator Wizard";

// The label has no parent yet; adding it to a page's layout gives it one, and with it an owner.
QLabel* Text(const char* text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

std::unique_ptr<vaulder_user_info> AccountRecoveryTargets(const vaulder_user_info& users,
                                                          const std::string& officer,
                                                          int32_t expiry_months) {
  auto out = std::make_unique<vaulder_user_info>();
  // An officer missing from the list yields an empty result, not an error.
  const vaulder_user* coordinator = users.lookup(officer, false);
  if (coordinator == nullptr) return out;
  for (const auto& user : users.get_users()) {
    // The officer is passed over by name first, so he can never coordinate his own recovery even
    // if his sections cover him.
    if (user->get_username() == officer || !coordinator->is_security_officer_for(*user)) continue;
    // The count is tested first because the index count - 1 is valid only when there is at least
    // one key set. The last set is the one whose expiry decides; earlier sets are not looked at.
    if (user->get_key_set_count() == 0 ||
        user->get_key_set(user->get_key_set_count() - 1).is_expired(expiry_months) ||
        !user->get_master_keys().is_account_recovery_set()) {
      continue;
    }
    // Cloned so that the result owns its users and does not depend on the lifetime of the caller's
    // list.
    out->add(user->clone());
  }
  return out;
}

// ---- Agents ----

AccountRecoveryCoordinatorPageAgents::AccountRecoveryCoordinatorPageAgents(
    AccountRecoveryCoordinatorWizard& sheet)
    : sheet_(sheet),
      list_(new QTreeWidget),
      total_(new QLabel),
      required_(new QLabel),
      participating_(new QLabel) {
  list_->setObjectName("1384");
  list_->setColumnCount(3);
  list_->setHeaderLabels({"Username", "Full Name", "Split Disclosed"});
  list_->setRootIsDecorated(false);
  list_->setSortingEnabled(true);
  list_->sortByColumn(0, Qt::AscendingOrder);
  // Must follow setSortingEnabled(true), which makes the header clickable again. The rows stay in
  // username order because the officer cannot pick another column.
  list_->header()->setSectionsClickable(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto* counts = new QGridLayout;
  counts->addWidget(new QLabel("Total number of agents:"), 0, 0);
  counts->addWidget(total_, 0, 1);
  counts->addWidget(new QLabel("Number of participating agents required to recover:"), 1, 0);
  counts->addWidget(required_, 1, 1);
  counts->addWidget(new QLabel("Number of participating agents:"), 2, 0);
  counts->addWidget(participating_, 2, 1);
  counts->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Text("These users are the account recovery agents for the target user.  To "
           "complete the account recovery, a sufficient number of agents must "
           "agree to participate and disclose their key recovery cryptographic "
           "material."));
  layout->addWidget(list_, 1);
  layout->addLayout(counts);
}

// QWizard calls this each time the page is entered going forward, so after Back and a different
// choice everything below is worked out anew. It leaves agents_to_ask and recover in the wizard
// for the later steps.
void AccountRecoveryCoordinatorPageAgents::initializePage() {
  list_->clear();
  // Without this, agents of a target chosen earlier would remain among those to be asked.
  sheet_.agents_to_ask.clear();
  const vaulder_user* target = sheet_.users().lookup(sheet_.target_name, true);
  const auto& keys = target->get_master_keys();
  // The users page offers only enrolled users, so a target without an enrollment means that the
  // wizard's state is broken.
  if (!keys.is_account_recovery_set()) {
    VAULDER_FATAL("AccountRecoveryCoordinatorPageAgents::OnSetActive");
  }
  std::vector<std::string> agents;
  std::vector<bool> disclosed;
  // Fills two parallel vectors: disclosed[i] tells whether agents[i] has disclosed his split to
  // the current officer. Disclosures to other officers are not what is asked for here.
  target->get_account_recovery_disclosures(sheet_.central().GetUserName(), agents, disclosed);
  int32_t participating = 0;
  for (size_t i = 0; i < agents.size(); ++i) {
    const vaulder_user* agent = sheet_.users().lookup(agents[i], false);
    // An agent without a user record is not counted, even if his disclosed flag is set.
    const bool counted = agent != nullptr && disclosed[i];
    if (agent == nullptr) {
      vaulder::WriteLogLine("AccountRecoveryCoordinatorPageAgents::OnSetActive: agent " +
                            agents[i] + " is not in the user list");
    }
    // The list takes ownership of the item. As the list is sorted, the row may differ from i, so
    // do not use i to find the item again.
    new QTreeWidgetItem(
        list_, {QString::fromStdString(agents[i]),
                agent != nullptr ? QString::fromStdString(agent->get_full_name()) : QString(),
                counted ? QString("Disclosed") : QString()});
    // Each agent ends in one of three ways. With amy disclosed, ben not, and a third agent missing
    // from the user list, participating becomes 1, agents_to_ask becomes {ben}, and the third adds
    // to neither.
    if (counted) {
      ++participating;
    } else if (agent != nullptr) {
      sheet_.agents_to_ask.push_back(agents[i]);
    }
  }
  // Equal columns with 16 pixels held back: a viewport 616 wide gives (616 - 16) / 3 = 200 for
  // each.
  const int width = (list_->viewport()->width() - 16) / 3;
  for (int column = 0; column < 3; ++column) list_->setColumnWidth(column, width);
  // Taken from the enrollment, so agents missing from the user list are included in the total.
  total_->setText(QString::number(keys.get_account_recovery_agent_count()));
  required_->setText(QString::number(keys.get_account_recovery_threshold()));
  participating_->setText(QString::number(participating));
  // Meeting the threshold exactly is enough: 2 participating of 2 required recovers, 1 of 2 leads
  // to the request.
  sheet_.recover = participating >= keys.get_account_recovery_threshold();
}

// Replaces QWizard's default of going to the next higher id, which would pass through the request
// page even when recovery is possible. The answer is valid only after initializePage has set
// recover.
int AccountRecoveryCoordinatorPageAgents::nextId() const {
  return sheet_.recover ? AccountRecoveryCoordinatorWizard::kRecoverPage
                        : AccountRecoveryCoordinatorWizard::kRequestPage;
}

// ---- Request ----

AccountRecoveryCoordinatorPageRequest::AccountRecoveryCoordinatorPageRequest(
    AccountRecoveryCoordinatorWizard& sheet)
    : sheet_(sheet),
      send_(new QRadioButton("Send message")),
      dont_send_(new QRadioButton("Don't send message")) {
  send_->setObjectName("1388");
  dont_send_->setObjectName("1121");
  send_->setChecked(true);
  // By default QWizard offers Finish only where no page follows; kRecoverPage has a higher id, so
  // this page has to be marked final.
  setFinalPage(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Text("You need more agents to participate in order to recover this user's "
           "account.  A message will be sent to all non-participating agents "
           "requesting that they participate in this account recovery. "));
  layout->addWidget(send_);
  layout->addWidget(dont_send_);
  layout->addStretch(1);
}

// The two buttons share a parent and exclude each other, and one starts checked, so finding
// neither checked is treated as a broken state.
bool AccountRecoveryCoordinatorPageRequest::validatePage() {
  if (!send_->isChecked() && !dont_send_->isChecked()) {
    VAULDER_FATAL("AccountRecoveryCoordinatorPageRequest::OnWizardFinish");
  }
  sheet_.send = send_->isChecked();
  return true;
}

// ---- The wizard ----

AccountRecoveryCoordinatorWizard::AccountRecoveryCoordinatorWizard(const vaulder_user_info& users,
                                                                   SecurityCentral& central,
                                                                   QWidget* parent)
    : vaulder_gui::VaulderWizard(parent),
      vaulder_gui::RegisteredPropertySheet(this),
      users_(users),
      central_(central),
      users_page_(nullptr),
      agents_page_(nullptr),
      request_page_(nullptr),
      recover_page_(new TemporaryPasswordPage(
          "The user's account has been recovered.  The user's private signing keys are lost in "
          "the recovery process.  The user will be prompted to generate new keys at the start of "
          "the next session.  The user must enter the following temporary password to log in.",
          central, temporary_password_)) {
  // The result is dropped. This lookup passes true, as the code does where it relies on the user
  // being found; AccountRecoveryTargets would answer an unknown officer with just an empty list.
  users.lookup(central.GetUserName(), true);
  users_page_ = new RecoveryTargetPage(
      "As a Security Officer, you can coordinate account recovery for the users in this list.  "
      "To coordinate an account recovery, select a target user.",
      AccountRecoveryTargets(users, central.GetUserName(),
                             central.GetOfficeOptions().KeyExpiryMonths),
      central, "AccountRecoveryCoordinatorPageUsers::OnWizardNext",
      [this](const std::string& name) {
        // The name goes to both places together, so the password page and the results cannot speak
        // of different users. recover_page_ already exists here, being made in the initializer
        // list.
        target_name = name;
        recover_page_->SetTargetName(name);
      });
  agents_page_ = new AccountRecoveryCoordinatorPageAgents(*this);
  request_page_ = new AccountRecoveryCoordinatorPageRequest(*this);
  setWindowTitle(kCaption);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  recover_page_->setFinalPage(true);
  // The wizard takes ownership of the pages and starts at the lowest id, so kUsersPage has to stay
  // the smallest.
  setPage(kUsersPage, users_page_);
  setPage(kAgentsPage, agents_page_);
  setPage(kRequestPage, request_page_);
  setPage(kRecoverPage, recover_page_);
  resize(620, 460);
}

void AccountRecoveryCoordinatorWizard::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
}

// QWizard's done validates the current page before closing with a result other than Rejected,
// which is how the request page gets to store the officer's choice.
void AccountRecoveryCoordinatorWizard::accept() { done(kRecoveryFinish); }

void AccountRecoveryCoordinatorWizard::GetResults(ObfuscatedString& temporary_password,
                                                  std::string& target, bool& recover_out,
                                                  std::vector<std::string>& agents,
                                                  bool& send_out) {
  // Only the recovery path needs a password; after a request it is rightly empty.
  if (recover && temporary_password_.GetLength() == 0) {
    VAULDER_FATAL("AccountRecoveryCoordinatorWizard::GetResults");
  }
  temporary_password = temporary_password_;
  target = target_name;
  recover_out = recover;
  // Copied whatever the outcome. With 2 of 3 agents disclosed and 2 required, recover is true and
  // the third may still be named here, so callers must look at recover and send before using the
  // list.
  agents = agents_to_ask;
  send_out = send;
}

int DoAccountRecoveryCoordinatorWizard(ObfuscatedString& temporary_password, QWidget* parent,
                                       SecurityCentral& central, const vaulder_user_info& users,
                                       std::string& target_name, bool& recover,
                                       std::vector<std::string>& agents, bool& send) {
  // Cleared before the password check, so a cancel leaves no stale name, agent or password with
  // the caller. recover and send are written only on kRecoveryFinish.
  target_name.clear();
  agents.clear();
  temporary_password.Empty();
  const int check = SecurityDialogSeam().PasswordCheck(central.Engine(), parent);
  if (check != kIdOk) return check;
  AccountRecoveryCoordinatorWizard wizard(users, central, parent);
  const int result = wizard.exec();
  if (result == kRecoveryFinish) {
    wizard.GetResults(temporary_password, target_name, recover, agents, send);
  }
  return result;
}

}  // namespace vaulder_app
