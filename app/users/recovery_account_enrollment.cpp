/*
 * Lets a user choose the agents who can later help to recover the account, and passes the choice
 * to the engine. DoAccountRecoveryEnrollment checks that enough usable members exist and runs the
 * dialog. OnInitDialog fills the tree and hands it the starting agents; from then on a change
 * notice from the tree restarts a short timer, whose Refresh recounts the ticks and sets the
 * labels and OK. modified_ decides about OK and the discard question, and initialising_ holds it
 * back during set-up. accept reads the ticks afresh, has untrusted agents signed and only then
 * calls the engine.
 */
#include "app/users/recovery_account_enrollment.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/records/user_trust_path.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

// Selects the text ShowReadMe opens from this dialog.
constexpr int kReadMeAccountRecovery = 16;
// LoadPlacement and both SavePlacement calls share this pair; a new name here drops the position
// users already have stored.
constexpr char kDialogSettings[] = "Dialog Settings";
constexpr char kPlacement[] = "Account Recovery Enrollment Dialog";

}  // namespace

// Builds the widgets and the list but ticks nothing: ticks and enabled states wait for
// OnInitDialog, after the password check. The references are kept for the life of the dialog, so
// the caller's objects must outlive it.
AccountRecoveryEnrollmentDialog::AccountRecoveryEnrollmentDialog(int32_t mode, vaulder_user& user,
                                                                 SecurityCentral& central,
                                                                 const vaulder_user_info& users,
                                                                 RecoverySignatures& signatures,
                                                                 QWidget* parent)
    : vaulder_gui::CResizeDialog(parent),
      vaulder_gui::RegisteredDialog(this, true),
      mode_(mode),
      user_(user),
      central_(central),
      users_(users),
      signatures_(signatures),
      others_(std::make_unique<vaulder_user_info>()),
      show_flat_(new QCheckBox("Show flat list")),
      only_shares_(new QCheckBox("Show selected shares only")),
      agents_(new QLabel),
      threshold_(new QLabel),
      count_(new QLabel),
      count_icon_(new QLabel),
      trust_icon_(new QLabel),
      trust_text_(new QLabel),
      pointer_(new QLabel),
      read_me_(new QPushButton("&Read Me...")),
      ok_(new QPushButton("OK")) {
  setWindowTitle("Vaulder - Account Recovery Enrollment");
  // Signatures left from an earlier run must not reach the caller as results of this one.
  signatures_.clear();
  const std::string own = user.get_username();
  // The user cannot be his own agent, so he is left out. The clones belong to others_, and the
  // tree works on them instead of the caller's records.
  for (const auto& other : users.get_users()) {
    if (other->get_username() != own) others_->add(other->clone());
  }
  // With nobody else in the office there is no one to choose. DoAccountRecoveryEnrollment turns
  // that case away with a message when the policy asks for at least one agent, so this guards a
  // dialog built without that check.
  if (others_->get_users().empty()) {
    VAULDER_FATAL("AccountRecoveryEnrollmentDialog::AccountRecoveryEnrollmentDialog");
  }
  tree_ = new CUsersTreeCtrl(others_.get(), central.GetOfficeName(), &central.Users(), this);
  tree_->setObjectName("1042");
  tree_->tree().settings().no_permissions_column = true;
  show_flat_->setObjectName("1394");
  only_shares_->setObjectName("1391");
  count_->setObjectName("1377");
  read_me_->setObjectName("1389");
  pointer_->setObjectName("1497");
  pointer_->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
  auto* details = new QPushButton("&Details...");
  auto* fingerprint = new QPushButton("&Fingerprint...");
  auto* cancel = new QPushButton("Cancel");
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &AccountRecoveryEnrollmentDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &AccountRecoveryEnrollmentDialog::reject);
  connect(read_me_, &QPushButton::clicked, this, &AccountRecoveryEnrollmentDialog::OnReadMe);
  connect(details, &QPushButton::clicked, this, [this] {
    // There may be no selected row, or one that is not a user, and neither has details to show.
    UsersTreeNode* node = tree_->SelectedNode();
    if (node != nullptr && node->IsUser()) tree_->ShowUserDetails(node);
  });
  connect(fingerprint, &QPushButton::clicked, this, [this] { tree_->FingerprintSelected(); });
  connect(show_flat_, &QCheckBox::toggled, this, [this](bool flat) {
    // The tree is switched only when its own state differs, so a box set to match the tree does
    // not switch it a second time.
    if (flat != tree_->tree().settings().flat) tree_->SwitchFlatForHost(flat);
  });
  connect(only_shares_, &QCheckBox::toggled, this, [this](bool only) {
    if (only != tree_->tree().only_shares()) tree_->SwitchOnlySharesForHost(only);
  });
  // A restart while the timer runs begins the 100 ms anew, so ten ticks in quick succession lead
  // to one Refresh after the last.
  refresh_timer_.setSingleShot(true);
  refresh_timer_.setInterval(100);
  connect(&refresh_timer_, &QTimer::timeout, this, &AccountRecoveryEnrollmentDialog::Refresh);

  auto* intro = new QLabel(
      "The Account Recovery feature enables a Security Officer to access your account, with the "
      "cooperation of your designated agents.  You may select any group of users to act as "
      "your agents.");
  intro->setWordWrap(true);
  auto* advice = new QHBoxLayout;
  advice->addWidget(
      new QLabel("Please review the following information before selecting your "
                 "agents:"));
  advice->addWidget(pointer_);
  advice->addWidget(read_me_);
  advice->addStretch(1);
  auto* counts = new QGridLayout;
  counts->addWidget(new QLabel("Total number of agents you must select:"), 0, 0);
  counts->addWidget(agents_, 0, 1);
  counts->addWidget(new QLabel("Number of agents required to recover your account:"), 1, 0);
  counts->addWidget(threshold_, 1, 1);
  counts->addWidget(new QLabel("Number of agents selected:"), 2, 0);
  auto* count_row = new QHBoxLayout;
  count_row->addWidget(count_icon_);
  count_row->addWidget(count_);
  count_row->addStretch(1);
  counts->addLayout(count_row, 2, 1);
  counts->addWidget(new QLabel("Trust Level:"), 3, 0);
  auto* trust_row = new QHBoxLayout;
  trust_row->addWidget(trust_icon_);
  trust_row->addWidget(trust_text_);
  trust_row->addStretch(1);
  counts->addLayout(trust_row, 3, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(details);
  side->addWidget(fingerprint);
  side->addStretch(1);
  side->addWidget(ok_);
  side->addWidget(cancel);
  side->addWidget(HelpButton());
  auto* middle = new QHBoxLayout;
  middle->addWidget(tree_, 1);
  middle->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(advice);
  layout->addLayout(counts);
  layout->addLayout(middle, 1);
  layout->addWidget(show_flat_);
  layout->addWidget(only_shares_);
  resize(620, 560);
  // This has to follow the layouts: widgets created without a parent become children of the dialog
  // only when its layout takes them, and findChildren would miss them before. Keys go to the child
  // that has the focus, so eventFilter sees them only through these filters.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

AccountRecoveryEnrollmentDialog::~AccountRecoveryEnrollmentDialog() {
  // The tree shows the dialog's own list: it goes first.
  delete tree_;
}

// Works in a fixed order: password, tree, starting agents, enabled states, then the modified mark.
// initialising_ is set meanwhile, so that filling the tree cannot mark the dialog as changed.
void AccountRecoveryEnrollmentDialog::OnInitDialog() {
  vaulder_gui::CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  if (initialising_) VAULDER_FATAL("AccountRecoveryEnrollmentDialog::LockModify");
  initialising_ = true;
  // Only mode 0 asks for the password. After a refusal the flag is released and the tree stays
  // unfilled.
  if (mode_ == 0 && !PassPasswordCheckFirst(*this, central_.Engine(),
                                            "AccountRecoveryEnrollmentDialog::OnInitDialog")) {
    initialising_ = false;
    return;
  }
  const COfficeOptions& policy = central_.GetOfficeOptions();
  tree_->InitColumns(false, false);
  tree_->FillTree(central_.GetUserName());
  // Ends up true only if the starting ticks come from the office's defaults. Such a proposal
  // counts as a change the user can confirm, while the agents he already has do not.
  preset_ = true;
  const auto& keys = user_.get_master_keys();
  if (keys.is_account_recovery_set()) {
    std::vector<std::string> agents;
    keys.get_account_recovery_agents(agents);
    vaulder_object_share_list current;
    for (const std::string& name : agents) current.set_manager(name);
    tree_->ReportDisabledUsers(current, false);
    // Recovery can be set with no agents listed; the defaults below are then still offered.
    if (!agents.empty()) preset_ = false;
  }
  if (preset_) {
    vaulder_object_share_list defaults;
    int32_t count = 0;
    for (const std::string& name : policy.DefaultRecoveryAgents) {
      // With the defaults me, sam and una for the user me, the loop passes over me and count ends
      // at 2. Were me the only default, count would stay 0 and preset_ would become false, since
      // nothing was proposed.
      if (name == user_.get_username()) continue;
      defaults.set_manager(name);
      ++count;
    }
    tree_->ReportDisabledUsers(defaults, false);
    if (count == 0) preset_ = false;
  }
  show_flat_->setEnabled(tree_->tree().HasSections());
  // Mode 1 locks the tree and its two boxes until OnReadMe releases them. Mode 0 counts the
  // read-me as done, so its tree is open from the start and eventFilter leaves Enter alone.
  if (mode_ == 1) {
    tree_->setEnabled(false);
    show_flat_->setEnabled(false);
    only_shares_->setEnabled(false);
  } else if (mode_ == 0) {
    read_me_done_ = true;
  } else {
    VAULDER_FATAL("AccountRecoveryEnrollmentDialog::OnInitDialog");
  }
  agents_->setText(QString::number(policy.RecoveryAgentCount));
  threshold_->setText(QString::number(policy.RecoveryThreshold));
  pointer_->setVisible(!read_me_done_);
  // The first count and trust level come through the timer too, without a change by the user.
  refresh_timer_.start();
  // Must be cleared before the call below, as MarkModified returns at once while it is set.
  initialising_ = false;
  if (read_me_done_ && preset_) {
    MarkModified();
  } else {
    ok_->setEnabled(false);
  }
  LoadPlacement(parentWidget(), kDialogSettings, kPlacement);
  if (mode_ == 1) {
    EditorBox(this,
              "A Security Officer has enabled the Account Recovery feature.  Please enroll at "
              "this time.",
              QMessageBox::Information);
  }
  read_me_->setFocus();
}

void AccountRecoveryEnrollmentDialog::customEvent(QEvent* event) {
  // Other custom events can arrive here too, so the type has to be checked before the cast.
  if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
      static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() == kMessageUsersTreeChanged) {
    refresh_timer_.start();
    return;
  }
  vaulder_gui::CResizeDialog::customEvent(event);
}

// Until the read-me has been seen, Enter in a child widget opens it instead of pressing the
// default button OK. Returning true stops the key there; other keys and events pass on.
bool AccountRecoveryEnrollmentDialog::eventFilter(QObject* watched, QEvent* event) {
  if (!read_me_done_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnReadMe();
      return true;
    }
  }
  return vaulder_gui::CResizeDialog::eventFilter(watched, event);
}

// Returns how many users are ticked now. names may be null when only the count matters, as in
// MarkModified.
int32_t AccountRecoveryEnrollmentDialog::Ticked(std::vector<std::string>* names) {
  vaulder_object_share_list list;
  tree_->GetShareList(list, names);
  return list.get_share_count();
}

void AccountRecoveryEnrollmentDialog::Refresh() {
  // Covers a direct call while the timer is running, which would otherwise bring a second Refresh
  // shortly after.
  refresh_timer_.stop();
  vaulder_object_share_list list;
  tree_->GetShareList(list);
  const int32_t ticked = list.get_share_count();
  // With no ticks there is no agent to judge: level 1 picks the icon, and the text reads Unknown
  // instead of that level's name.
  const int32_t level = ticked == 0 ? 1 : list.get_trust_level(users_);
  trust_icon_->setPixmap(UserImage(TrustImage(level)));
  trust_text_->setText(ticked == 0 ? QString("Unknown")
                                   : QString::fromStdString(vaulder::get_trust_level_text(level)));
  const int32_t wanted = central_.GetOfficeOptions().RecoveryAgentCount;
  count_->setText(QString("%1 of %2").arg(ticked).arg(wanted));
  count_icon_->setPixmap(style()
                             ->standardIcon(ticked == wanted ? QStyle::SP_DialogApplyButton
                                                             : QStyle::SP_MessageBoxWarning)
                             .pixmap(16, 16));
  // On the first refresh modified_ may still be false and OK goes off here, but MarkModified then
  // sets the mark and decides by the count alone. From then on OK follows the count: off at 1 of
  // 2, on at 2 of 2, off at 3 of 2.
  ok_->setEnabled(ticked == wanted && modified_);
  MarkModified();
}

// The body runs once per dialog, which keeps the star from being added to the title again. Nothing
// resets modified_, so undoing a tick still counts as a change.
void AccountRecoveryEnrollmentDialog::MarkModified() {
  if (modified_ || initialising_) return;
  modified_ = true;
  setWindowTitle(windowTitle() + " *");
  ok_->setEnabled(Ticked(nullptr) == central_.GetOfficeOptions().RecoveryAgentCount);
}

void AccountRecoveryEnrollmentDialog::OnReadMe() {
  // After a killed popup nothing is touched, and a read-me not yet seen stays unseen.
  if (central_.ShowReadMe(kReadMeAccountRecovery, central_.GetOfficeOptions(), this) ==
      vaulder_gui::kPopupKilled) {
    return;
  }
  // Only the first reading unlocks the tree. In mode 1 OnInitDialog left the office's default
  // agents unmarked, so they are marked as a change here.
  if (!read_me_done_) {
    tree_->setEnabled(true);
    show_flat_->setEnabled(tree_->tree().HasSections());
    only_shares_->setEnabled(true);
    if (preset_) MarkModified();
  }
  pointer_->hide();
  read_me_done_ = true;
}

void AccountRecoveryEnrollmentDialog::accept() {
  if (!modified_) return;
  WaitCursor wait;
  const COfficeOptions& policy = central_.GetOfficeOptions();
  // The policy as the server sent it: a threshold no enrolment can meet is the office's to mend.
  if (policy.RecoveryThreshold < 1 || policy.RecoveryThreshold > policy.RecoveryAgentCount) {
    EditorBox(this,
              QString("The office security policy asks for %1 of %2 agents, which no enrollment "
                      "can meet. A Security Officer of the office needs to set the policy again.")
                  .arg(policy.RecoveryThreshold)
                  .arg(policy.RecoveryAgentCount),
              QMessageBox::Warning);
    return;
  }
  vaulder_object_share_list list;
  std::vector<std::string> names;
  // The ticks are read from the tree again, since the label can lag behind by the timer's delay.
  // The list and the names come from one call and so describe the same choice.
  tree_->GetShareList(list, &names);
  if (list.get_share_count() != policy.RecoveryAgentCount) {
    EditorBox(this, QString("You must select exactly %1 users.").arg(policy.RecoveryAgentCount),
              QMessageBox::Warning);
    return;
  }
  // Level 1 sends the list through key signing first; other levels go straight to the engine. In
  // the test sam has level 3 and una 1, and the pair comes out as 1.
  if (list.get_trust_level(users_) == 1) {
    // Each round starts empty, so signatures from an earlier OK are not collected twice.
    signatures_.clear();
    const int result =
        SecurityDialogSeam().KeySigningOnDemand(central_, users_, list, signatures_, this);
    // A killed popup ends the method before a member is used again. A plain refusal discards what
    // was signed and leaves the dialog open with its ticks.
    if (result == vaulder_gui::kPopupKilled) return;
    if (result != kIdOk) {
      signatures_.clear();
      return;
    }
  }
  // If the engine fails, the dialog stays open and OK can be pressed again.
  if (!central_.Engine().enroll_in_account_recovery(user_, policy.RecoveryThreshold,
                                                    policy.RecoveryAgentCount, names)) {
    return;
  }
  SavePlacement(kDialogSettings, kPlacement);
  done(kIdOk);
}

void AccountRecoveryEnrollmentDialog::reject() {
  // An unchanged dialog closes without a question. If the user keeps his changes, the dialog stays
  // open and no placement is saved.
  if (modified_ && !DiscardChanges(this)) return;
  SavePlacement(kDialogSettings, kPlacement);
  done(kIdCancel);
}

int DoAccountRecoveryEnrollment(int32_t mode, vaulder_user& user, SecurityCentral& central,
                                const vaulder_user_info& users, RecoverySignatures& signatures,
                                QWidget* parent) {
  const COfficeOptions& policy = central.GetOfficeOptions();
  const int32_t possible =
      users.count_usable_users_except(user.get_username(), policy.KeyExpiryMonths);
  // An exact match is enough: with 3 possible agents a policy of 3 opens the dialog and a policy
  // of 4 ends here. Otherwise the user could be left with fewer usable agents than accept insists
  // on.
  if (possible < policy.RecoveryAgentCount) {
    EditorBox(parent,
              QString("Account Recovery needs %1 other users with valid keys to act as your "
                      "agents; this office has %2.")
                  .arg(policy.RecoveryAgentCount)
                  .arg(possible),
              QMessageBox::Information);
    return kIdCancel;
  }
  AccountRecoveryEnrollmentDialog dialog(mode, user, central, users, signatures, parent);
  return dialog.exec();
}

}  // namespace vaulder_app
