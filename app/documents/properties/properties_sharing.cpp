/*
 * Lets the user choose who shares a document and shows how far that choice can be trusted. The
 * tree holds the working selection; it is read into a fresh share list whenever it must be rated
 * or saved, and accept() copies that list to the caller's parameters. Changes in the tree arrive
 * as posted messages, are gathered by a short timer and then mark the page modified and refresh
 * the trust level. Confirmed groups and folder users are fed into the same tree. The dialog ends
 * with 1 when the share list was replaced and with 2 when it was not.
 */
#include "app/documents/properties/properties_sharing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_group.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/records/user_trust_path.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/path/folder_name_validator.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {
namespace {

constexpr char kSharingPlacement[] = "Sharing Dialog";
// Whoever posts the tree's change message must use this same number, or customEvent passes it on
// to the base class.
constexpr uint32_t kUsersTreeChanged = 2025;

}  // namespace

// Paints a shield in red for 1, amber for 2 and green for 3; any other level gives a null icon.
QIcon TrustLevelIcon(int32_t level) {
  QColor colour;
  switch (level) {
    case 1:
      colour = QColor(200, 50, 40);
      break;
    case 2:
      colour = QColor(220, 170, 30);
      break;
    case 3:
      colour = QColor(40, 150, 60);
      break;
    default:
      return {};
  }
  QPixmap image(16, 16);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shield;
  shield.moveTo(8, 1);
  shield.lineTo(14, 3.5);
  shield.cubicTo(14, 9, 11.5, 12.5, 8, 15);
  shield.cubicTo(4.5, 12.5, 2, 9, 2, 3.5);
  shield.closeSubpath();
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(colour);
  p.drawPath(shield);
  return QIcon(image);
}

CDocSecurityDlg::CDocSecurityDlg(SharingDialogParams& params)
    : CDocResizeDialog(params.parent), RegisteredDialog(this, true), params_(params) {
  setWindowTitle(QStringLiteral("Vaulder - Document Sharing"));
  MakeBanner(QStringLiteral("Document sharing"));
  MakeButtons();
  tree_ = params_.services->MakeUsersTree(*params_.users, this);
  groups_ = new QComboBox(this);
  folder_ = new QLabel(this);
  folder_->setTextFormat(Qt::PlainText);
  folder_->setMinimumWidth(40);
  flat_ = new QCheckBox(QStringLiteral("Show flat list"), this);
  only_shares_ = new QCheckBox(QStringLiteral("Show selected shares only (read-only)"), this);
  trust_icon_ = new QLabel(this);
  trust_icon_->setFixedSize(16, 16);
  trust_text_ = new QLabel(this);
  const std::pair<int, const char*> commands[] = {{kAddGroup, "&Confirm and Add..."},
                                                  {kAddFolder, "Confirm and &Add..."},
                                                  {kPermission, "&Permission..."},
                                                  {kDetails, "&Details..."},
                                                  {kFingerprint, "&Fingerprint..."}};
  // Must run before the layouts below, because Button() finds nothing until the table is filled.
  for (auto [id, label] : commands) {
    buttons_.emplace_back(id, new QPushButton(QString::fromLatin1(label), this));
  }
  auto* group_box = new QGroupBox(QStringLiteral("Users in Share Group"), this);
  auto* group_layout = new QHBoxLayout(group_box);
  group_layout->addWidget(groups_, 1);
  group_layout->addWidget(Button(kAddGroup));
  auto* folder_box = new QGroupBox(QStringLiteral("Users in Document Folder"), this);
  auto* folder_layout = new QHBoxLayout(folder_box);
  folder_layout->addWidget(folder_, 1);
  folder_layout->addWidget(Button(kAddFolder));
  auto* trust = new QHBoxLayout;
  trust->addWidget(new QLabel(QStringLiteral("Trust Level:"), this));
  trust->addWidget(trust_icon_);
  trust->addWidget(trust_text_, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(
      new QLabel(QStringLiteral("Select users you want to share this document with:"), this));
  left->addWidget(group_box);
  left->addWidget(folder_box);
  left->addLayout(trust);
  left->addWidget(tree_->Widget(), 1);
  left->addWidget(flat_);
  left->addWidget(only_shares_);
  auto* right = new QVBoxLayout;
  right->addWidget(OkButton());
  right->addWidget(CancelButton());
  right->addWidget(HelpButton());
  right->addSpacing(12);
  for (int id : {kPermission, kDetails, kFingerprint}) right->addWidget(Button(id));
  right->addStretch(1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(10, 6, 10, 10);
  body->addLayout(left, 1);
  body->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Banner());
  layout->addLayout(body, 1);
  resize(600, 600);

  // Each change restarts the 100 ms wait, so changes at 0, 40 and 80 ms lead to a single rating at
  // about 180 ms.
  timer_.setSingleShot(true);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { OnChangeTimer(); });
  connect(Button(kAddGroup), &QPushButton::clicked, this, [this] { OnAddShareGroup(); });
  connect(Button(kAddFolder), &QPushButton::clicked, this, [this] { OnAddFolderGroup(); });
  connect(Button(kPermission), &QPushButton::clicked, this, [this] {
    QPushButton* button = Button(kPermission);
    tree_->ShowPermissionMenu(button->mapToGlobal(button->rect().topRight()));
  });
  connect(Button(kDetails), &QPushButton::clicked, this, [this] { tree_->ShowUserDetails(); });
  connect(Button(kFingerprint), &QPushButton::clicked, this,
          [this] { tree_->FingerprintSelected(); });
  // Needs no read-only check: FillTree disables the combo box on a read-only page, so the user
  // can't activate an entry there.
  connect(groups_, &QComboBox::activated, this,
          [this] { Button(kAddGroup)->setEnabled(groups_->currentIndex() >= 0); });
  // clicked fires for the user only, not for setChecked. Code that ticks or clears these boxes
  // must therefore call OnFlat or OnOnlyShares itself.
  connect(flat_, &QCheckBox::clicked, this, [this] { OnFlat(); });
  connect(only_shares_, &QCheckBox::clicked, this, [this] { OnOnlyShares(); });
  tree_->on_selection_changed = [this] { UpdateButtons(); };
}

CDocSecurityDlg::~CDocSecurityDlg() = default;

// Gives null for an unknown id, and callers use the result unchecked, so each id they pass needs
// an entry in the constructor's command table.
QPushButton* CDocSecurityDlg::Button(int id) const {
  for (const auto& [key, button] : buttons_) {
    if (key == id) return button;
  }
  return nullptr;
}

void CDocSecurityDlg::OnInitDialog() {
  CDocResizeDialog::OnInitDialog();
  // A dialog killed during initialisation stops here, before groups, tree and placement are
  // loaded.
  if (vaulder_gui::KilledOnInit(*this)) return;
  flat_->setChecked(false);
  // A read-only page opens showing just the selected shares.
  only_shares_->setChecked(params_.read_only);
  // Groups come from the server: one whose signature is missing is left out, logged.
  const vaulder_share_groups* groups = params_.groups;
  if (groups != nullptr && groups->is_set()) {
    for (size_t i = 0; i < groups->get_groups().size(); ++i) {
      const auto index = static_cast<int32_t>(i);
      if (!groups->get_share_group_signature(index).is_set()) {
        vaulder::WriteLogLine("CDocSecurityDlg::OnInitDialog: share group " +
                              groups->get_groups()[i]->get_name() + " does not verify, left out");
        continue;
      }
      // The group's own index travels as item data because skipped groups shift the rows: if group
      // 1 of 0, 1 and 2 is left out, rows 0 and 1 carry indices 0 and 2.
      groups_->addItem(QString::fromStdString(groups->get_groups()[i]->get_name()), index);
      group_indices_.push_back(index);
    }
  } else if (groups != nullptr) {
    vaulder::WriteLogLine("CDocSecurityDlg::OnInitDialog: the share groups are not set");
  }
  // Nothing is preselected, so the add button stays disabled until the user picks a group.
  groups_->setCurrentIndex(-1);
  if (params_.folder.empty()) {
    folder_->clear();
    // OnAddFolderGroup treats an empty folder as fatal, so its button must not be reachable here.
    Button(kAddFolder)->setEnabled(false);
  } else {
    folder_->setText(QString::fromStdString(vaulder_gui::ShownFolderPath(params_.folder)));
  }
  FillTree();
  flat_->setEnabled(tree_->HasSectionLevel());
  // These calls bring the freshly filled tree into line with the two check boxes, which were set
  // without a click.
  OnFlat();
  OnOnlyShares();
  UpdateButtons();
  Button(kAddGroup)->setEnabled(!params_.read_only && groups_->currentIndex() >= 0);
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kSharingPlacement);
}

void CDocSecurityDlg::FillTree() {
  // Carried out of the block below because MarkModified does nothing while the suppress scope is
  // alive.
  bool remove_disabled = false;
  {
    SuppressScope suppress(*this);
    QElapsedTimer clock;
    clock.start();
    if (params_.read_only) {
      groups_->setEnabled(false);
      Button(kAddGroup)->setEnabled(false);
      Button(kAddFolder)->setEnabled(false);
      Button(kPermission)->setEnabled(false);
      tree_->SetReadOnly(true);
    }
    tree_->Fill(params_.services->GetCurrentUserName());
    remove_disabled = tree_->ReportDisabledUsers(*params_.share_list, false);
    ShowTrustLevel();
    params_.services->DebugLog("Tree load = " + std::to_string(clock.elapsed()) + "ms");
  }
  if (remove_disabled) MarkModified();
}

void CDocSecurityDlg::customEvent(QEvent* event) {
  // The cast is valid only once the event type has matched, so the order of the two tests matters.
  if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
      static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() == kUsersTreeChanged) {
    timer_.start();  // a burst of changes is rated once
    return;
  }
  CDocResizeDialog::customEvent(event);
}

void CDocSecurityDlg::OnChangeTimer() {
  timer_.stop();
  MarkModified();
  ShowTrustLevel();
}

// Rates what is selected in the tree right now, including unsaved choices, not the list the dialog
// was opened with.
void CDocSecurityDlg::ShowTrustLevel() {
  vaulder_object_share_list list;
  tree_->GetShareList(list);
  const int32_t level = list.get_trust_level(*params_.users);
  if (level >= 1 && level <= 3) trust_icon_->setPixmap(TrustLevelIcon(level).pixmap(16, 16));
  trust_text_->setText(QString::fromStdString(vaulder::get_trust_level_text(level)));
}

// Details and fingerprint need a selected user and stay available on a read-only page. Permission
// accepts any selected item, but only while the page and the current view allow editing. Called
// again after every change of view as well as of selection.
void CDocSecurityDlg::UpdateButtons() {
  const bool user = tree_->SelectedIsUser();
  Button(kDetails)->setEnabled(user);
  Button(kFingerprint)->setEnabled(user);
  Button(kPermission)
      ->setEnabled(tree_->HasSelection() && !params_.read_only && !tree_->IsOnlyShares());
}

void CDocSecurityDlg::OnFlat() {
  if (flat_->isChecked() == tree_->IsFlat()) return;
  tree_->SwitchFlat(flat_->isChecked());
  UpdateButtons();
}

void CDocSecurityDlg::OnOnlyShares() {
  const bool only = only_shares_->isChecked();
  if (only != tree_->IsOnlyShares()) tree_->SwitchOnlyShares(only);
  // Either reason is enough, so clearing the box on a read-only page doesn't make the tree
  // editable.
  tree_->SetReadOnly(only || params_.read_only);
  UpdateButtons();
}

void CDocSecurityDlg::OnAddShareGroup() {
  if (groups_->currentIndex() < 0 || params_.groups == nullptr) return;
  vaulder_object_share_list confirmed;
  // Only the result 1 counts as confirmed; anything else leaves the tree and the modified state as
  // they were.
  if (params_.services->ConfirmShareGroup(this, *params_.groups, groups_->currentData().toInt(),
                                          *params_.users, confirmed) != 1) {
    return;
  }
  // The shares-only view keeps the tree read-only, so it is left before the confirmed users go in.
  only_shares_->setChecked(false);
  OnOnlyShares();
  tree_->ReportDisabledUsers(confirmed, true);
  // An empty confirmation brings no new users and so isn't counted as an edit.
  if (confirmed.get_share_count() > 0) MarkModified();
  ShowTrustLevel();
}

void CDocSecurityDlg::OnAddFolderGroup() {
  if (params_.folder.empty()) VAULDER_FATAL("CDocSecurityDlg::OnAddFolderGroup");
  vaulder_object_share_list list;
  {
    vaulder_gui::WaitCursor wait;
    if (!params_.services->GetFolderShareList(params_.folder, list)) return;
  }
  const std::string own = params_.services->GetCurrentUserName();
  // The current user is taken out before counting, so a folder holding just that user gives 0 and
  // the message below, while one further member gives 1 and goes on to confirmation.
  list.remove(own);
  if (list.get_share_count() == 0) {
    ShowPageMessage(this, QStringLiteral("There are no users to add."), QMessageBox::Information);
    return;
  }
  vaulder_object_share_list confirmed;
  if (params_.services->ConfirmFolderUsers(this, list, *params_.users, confirmed) != 1) return;
  only_shares_->setChecked(false);
  OnOnlyShares();
  // The current user was left out of the list to confirm and is named here as manager before the
  // tree receives it.
  confirmed.set_manager(own);
  tree_->ReportDisabledUsers(confirmed, true);
  MarkModified();
  ShowTrustLevel();
}

void CDocSecurityDlg::SaveLayout() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kSharingPlacement);
}

// Ends in one of three ways: an unchanged list closes with 2, a list that needs no signing or was
// signed closes with 1, and an unfinished signing leaves the dialog open with its edits.
void CDocSecurityDlg::accept() {
  if (!isVisible() || !IsModified()) return;
  vaulder_object_share_list list;
  tree_->GetShareList(list);
  // The modified flag only says that something was touched; a user added and removed again leaves
  // equal lists, so the contents decide.
  if (list.equals(*params_.share_list)) {
    ShowPageMessage(this,
                    QStringLiteral("The share lists are identical, so no changes will be "
                                   "uploaded to the server."),
                    QMessageBox::Information);
    SaveLayout();
    done(2);
    return;
  }
  // Only level 1, the one shown with the red shield, goes through key signing before it is stored.
  if (list.get_trust_level(*params_.users) != 1) {
    list.copy_to(*params_.share_list);
    SaveLayout();
    done(1);
    return;
  }
  // Remembers who supplied the signatures, so that an unsuccessful signing discards only a set
  // made here and keeps one that was already present.
  const bool created = params_.signatures == nullptr;
  if (created) {
    params_.signatures = std::make_unique<KeySignatures>();
  }
  const int result =
      params_.services->KeySigningOnDemand(this, *params_.users, list, *params_.signatures);
  // When the popup was killed, nothing further is touched: no list, no placement, no signatures,
  // and no done() from here.
  if (result == vaulder_gui::kPopupKilled) return;
  if (result == 1) {
    list.copy_to(*params_.share_list);
    SaveLayout();
    done(1);
    return;
  }
  if (created) params_.signatures.reset();
}

// Declining the question keeps the dialog open. Otherwise the placement is saved even though the
// edits are dropped, and the code 2 is the same one accept() gives for an unchanged list.
void CDocSecurityDlg::reject() {
  if (!ConfirmDiscard()) return;
  SaveLayout();
  done(2);
}

}  // namespace vaulder_app
