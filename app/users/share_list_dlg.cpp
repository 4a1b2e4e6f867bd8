/*
 * Moves a share list through a users tree: OnInitDialog puts the caller's list into the tree, the
 * user edits it there, and accept reads it back. The constructor only builds and connects the
 * controls, so the filling waits for OnInitDialog. Tree changes come in as posted messages that
 * start a timer, and its expiry recomputes the trust level from what the tree then holds. Users()
 * is the source of records for both the tree and the trust level, which keeps a restricted dialog
 * consistent.
 */
#include "app/users/share_list_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/users/dialog_controls.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/records/share_groups.h"
#include "engine/records/user_trust_path.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr char kDialogSettings[] = "Dialog Settings";
constexpr char kPlacement[] = "Message Share List Dialog";

}  // namespace

CShareListDlg::CShareListDlg(QWidget* parent, const std::string& caption, const std::string& prompt,
                             vaulder_object_share_list& share_list, vaulder_user_info& users,
                             const vaulder_share_groups& groups, UsersCentral& central,
                             const std::vector<std::string>* restriction, int32_t minimum,
                             const std::string& own_name)
    : CResizeDialog(parent),
      RegisteredDialog(this, true),
      share_list_(share_list),
      users_(users),
      groups_(groups),
      central_(central),
      minimum_(minimum),
      own_name_(own_name),
      prompt_text_(prompt) {
  // Without a restriction restricted_ stays null and Users() yields the caller's list. This has to
  // be settled before the tree is built below, because the tree is given the address of Users().
  if (restriction != nullptr) {
    // The dialog's own list of the named users, copies of the caller's records.
    restricted_ = std::make_unique<vaulder_user_info>();
    for (const std::string& name : *restriction) {
      restricted_->add(users_.lookup(name, true)->clone());
    }
    if (restricted_->get_users().empty()) VAULDER_FATAL("CShareListDlg::CShareListDlg");
  }
  setWindowTitle(QString::fromStdString(caption));
  std::string office_name;
  if (!Users().get_users().empty()) office_name = Users().get_users().front()->get_officename();
  prompt_ = new QLabel;
  groups_box_ = new QComboBox;
  tree_ = new CUsersTreeCtrl(&Users(), office_name, &central_, this);
  tree_->tree().settings().no_permissions_column = true;
  show_flat_ = new QCheckBox("Show flat list");
  only_shares_ = new QCheckBox("Show selected shares only (read-only)");
  trust_icon_ = new QLabel;
  trust_icon_->setFixedSize(16, 16);
  trust_text_ = new QLabel;
  auto* left = new QGridLayout;
  left->addWidget(prompt_, 0, 0, 1, 3);
  left->addWidget(groups_box_, 1, 0, 1, 3);
  left->addWidget(tree_, 2, 0, 1, 3);
  left->addWidget(new QLabel("Trust Level:"), 3, 0);
  left->addWidget(trust_icon_, 3, 1);
  left->addWidget(trust_text_, 3, 2);
  left->setColumnStretch(2, 1);
  left->setRowStretch(2, 1);
  left->addWidget(show_flat_, 4, 0, 1, 3);
  left->addWidget(only_shares_, 5, 0, 1, 3);
  auto* right = new QVBoxLayout;
  right->addSpacing(prompt_->sizeHint().height());
  const std::pair<int, const char*> buttons[] = {{1488, "&Confirm and Add..."},
                                                 {1, "OK"},
                                                 {2, "Cancel"},
                                                 {57670, "Help"},
                                                 {32806, "&Details..."},
                                                 {32814, "&Fingerprint..."}};
  for (auto [id, label] : buttons) {
    auto* button = new QPushButton(label);
    buttons_.emplace_back(id, button);
    right->addWidget(button);
    if (id == 1488 || id == 57670) right->addSpacing(12);
  }
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
  resize(560, 460);
  Button(1)->setDefault(true);
  // Starting a running timer begins its 100 ms again, so changes at 0, 40 and 80 ms give one
  // refresh at about 180 ms.
  refresh_timer_.setSingleShot(true);
  refresh_timer_.setInterval(100);
  connect(&refresh_timer_, &QTimer::timeout, this, [this] { RefreshTrust(); });
  connect(Button(1), &QPushButton::clicked, this, [this] { accept(); });
  connect(Button(2), &QPushButton::clicked, this, [this] { reject(); });
  if (QPushButton* help = Button(57670)) {
    connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  }
  connect(Button(1488), &QPushButton::clicked, this, [this] { OnConfirmAndAdd(); });
  connect(Button(32806), &QPushButton::clicked, this, [this] {
    UsersTreeNode* node = tree_->SelectedNode();
    if (node != nullptr && node->IsUser()) tree_->ShowUserDetails(node);
  });
  connect(Button(32814), &QPushButton::clicked, this, [this] { tree_->FingerprintSelected(); });
  connect(groups_box_, &QComboBox::currentIndexChanged, this,
          [this] { Button(1488)->setEnabled(groups_box_->currentIndex() >= 0); });
  connect(show_flat_, &QCheckBox::toggled, this, [this] { OnFlat(); });
  connect(only_shares_, &QCheckBox::toggled, this, [this] { OnOnlyShares(); });
  tree_->on_selection_changed = [this](UsersTreeNode*) { OnSelectionChanged(); };
}

CShareListDlg::~CShareListDlg() = default;

QPushButton* CShareListDlg::Button(int id) const { return FindControl(buttons_, id); }

void CShareListDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  prompt_->setText(QString::fromStdString(prompt_text_));
  // With signals on, a change here could run OnFlat or OnOnlyShares before the tree has columns
  // and rows.
  show_flat_->blockSignals(true);
  only_shares_->blockSignals(true);
  show_flat_->setChecked(false);
  only_shares_->setChecked(false);
  show_flat_->blockSignals(false);
  only_shares_->blockSignals(false);
  if (!groups_.is_set()) VAULDER_FATAL("vaulder_share_groups::get_share_group");
  groups_box_->blockSignals(true);
  // Each item carries its index in get_groups() as data, which OnConfirmAndAdd reads back to name
  // the group.
  for (size_t i = 0; i < groups_.get_groups().size(); ++i) {
    groups_box_->addItem(QString::fromStdString(groups_.get_groups()[i]->get_name()),
                         static_cast<int>(i));
  }
  // QComboBox makes the first added item current, so the choice is cleared to make the user pick a
  // group; the confirm button stays off until then.
  groups_box_->setCurrentIndex(-1);
  groups_box_->blockSignals(false);
  tree_->InitColumns(false, false);
  tree_->FillTree(own_name_);
  // Here the caller's shares enter the tree, which is why the columns and rows come first.
  tree_->ReportDisabledUsers(share_list_, false);
  show_flat_->setEnabled(tree_->tree().HasSections());
  OnSelectionChanged();
  Button(1488)->setEnabled(false);
  RefreshTrust();
  LoadPlacement(parentWidget(), kDialogSettings, kPlacement);
}

void CShareListDlg::customEvent(QEvent* event) {
  if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
      static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() == kMessageUsersTreeChanged) {
    refresh_timer_.start();  // a burst of changes costs one refresh
    return;
  }
  CResizeDialog::customEvent(event);
}

// Works on a scratch list, so the caller's share_list_ stays as it is while the user is still
// choosing. Stopping the timer first drops a pending refresh, since this one covers it.
void CShareListDlg::RefreshTrust() {
  refresh_timer_.stop();
  ++trust_refreshes_;
  vaulder_object_share_list scratch;
  tree_->GetShareList(scratch);
  const int32_t level = scratch.get_trust_level(Users());
  trust_icon_->setPixmap(UserImage(TrustImage(level)));
  trust_text_->setText(QString::fromStdString(vaulder::get_trust_level_text(level)));
}

// Details and fingerprint apply to a user only: no selection, or a node that is not a user, turns
// both buttons off.
void CShareListDlg::OnSelectionChanged() {
  UsersTreeNode* node = tree_->SelectedNode();
  tree_->SetCurrentNode(node);
  const bool user = node != nullptr && node->IsUser();
  Button(32806)->setEnabled(user);
  Button(32814)->setEnabled(user);
}

// Adds a group's members to the tree, not to share_list_; the caller gets them only through a
// later OK. Any result but kIdOk leaves the tree as it was.
void CShareListDlg::OnConfirmAndAdd() {
  if (groups_box_->currentIndex() < 0) return;
  const int32_t index = groups_box_->currentData().toInt();
  vaulder_object_share_list confirmed;
  if (UsersDialogSeam().ConfirmShareGroup(groups_, index, Users(), central_, this, confirmed) !=
      kIdOk) {
    return;
  }
  // The tree leaves the shares-only view, which is read-only, before the members go in. The signal
  // is blocked because the box, the read_only setting and the tree's view are all reset by hand
  // here, without OnOnlyShares.
  only_shares_->blockSignals(true);
  only_shares_->setChecked(false);
  only_shares_->blockSignals(false);
  tree_->tree().settings().read_only = false;
  tree_->ShowOnlyShares(false);
  tree_->ReportDisabledUsers(confirmed, true);
}

void CShareListDlg::OnFlat() {
  if (show_flat_->isChecked() == tree_->tree().settings().flat) return;
  tree_->SwitchFlatForHost(show_flat_->isChecked());
  OnSelectionChanged();
}

void CShareListDlg::OnOnlyShares() {
  // When box and tree already agree there is nothing to switch. Otherwise read_only follows the
  // box, so the shares-only view can be looked at but not edited.
  if (only_shares_->isChecked() == tree_->tree().only_shares()) return;
  tree_->SwitchOnlySharesForHost(only_shares_->isChecked());
  tree_->tree().settings().read_only = only_shares_->isChecked();
  OnSelectionChanged();
}

// Writes share_list_ before the minimum is tested, so its content is final only when the result is
// kIdOk. With a minimum of 2 and one share, 1 < 2 shows "You must select at least 2 users." and
// the dialog stays open; with -1 an empty list passes too.
void CShareListDlg::accept() {
  tree_->GetShareList(share_list_);
  if (minimum_ != -1 && share_list_.get_share_count() < minimum_) {
    const std::string text =
        minimum_ == 1 ? std::string("You must select at least one user.")
                      : "You must select at least " + std::to_string(minimum_) + " users.";
    vaulder_gui::MessageBoxes().Show(this, "Vaulder", QString::fromStdString(text),
                                     QMessageBox::NoIcon, QMessageBox::Ok);
    return;
  }
  SavePlacement(kDialogSettings, kPlacement);
  done(kIdOk);
}

void CShareListDlg::reject() {
  SavePlacement(kDialogSettings, kPlacement);
  done(kIdCancel);
}

}  // namespace vaulder_app
