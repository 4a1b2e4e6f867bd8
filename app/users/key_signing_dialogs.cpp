/*
 * Builds the key signing windows, turns their clicks into calls on the signing logic and brings
 * rows and buttons in line with the result. The two tree dialogs share a base that lays out the
 * tree and a column of buttons looked up by number; each fills its tree in OnInitDialog, after
 * construction. Sign Key leads to OnSignKey, on to KeySigning or OnDemandSigning, and kSigned
 * leads to refreshed rows and, where allowed, an open OK button. The key signing dialog changes
 * the caller's data at once, the on-demand one hands its copies over in accept.
 */
#include "app/users/key_signing_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>

#include "app/records/office_options.h"
#include "app/users/dialog_controls.h"
#include "app/users/dialog_support.h"
#include "app/users/fingerprint_dialog.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "engine/base/date_time_format.h"
#include "engine/base/fatal_error.h"
#include "engine/records/user.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/text_utilities.h"

namespace vaulder_app {
namespace {

constexpr char kDialogSettings[] = "Dialog Settings";
constexpr int kKeyTrustWarning = 11;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The office's name as the logged-in user's record holds it.
std::string OfficeNameOf(const vaulder_user_info& users, const std::string& own_name) {
  const vaulder_user* own = users.lookup(own_name, false);
  return own != nullptr ? own->get_officename() : std::string();
}

}  // namespace

// ---- Sign Key ---------------------------------------------------------------------------------

CKeySigningFingerprintDialog::CKeySigningFingerprintDialog(UsersCentral& central, vaulder_user& own,
                                                           vaulder_user& target, QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      central_(central),
      own_(own),
      target_(target) {
  setWindowTitle("Vaulder - Sign Key");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  for (const char* text :
       {"Key signing establishes your trust of another user's public key.  This trust is used to "
        "detect man-in-the-middle attacks which attempt to substitute fake public keys and "
        "intercept your shared documents or messages. ",
        "You should only sign a key that you have verified by reading the key fingerprint to the "
        "key's owner over the phone, or in person, to ensure a match.",
        "At the same time, the owner of this key should sign your key."}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    texts->addWidget(label);
  }
  top->addWidget(icon);
  top->addLayout(texts, 1);
  layout->addLayout(top);
  auto* form = new QFormLayout;
  // The rows appear in this order. Field and FillKeyFields work with the ids stored beside the
  // edits, so a row may move but must keep its id.
  const std::pair<int, const char*> rows[] = {
      {kControlUsername, "Username:"},      {kControlFullName, "Full name:"},
      {kControlOfficeName, "Office name:"}, {kControlKeyNumber, "Key Number:"},
      {kControlKeyType, "Key Type:"},       {kControlDateCreated, "Date Created:"},
      {kControlExpiryDate, "Expiry Date:"}, {kControlFingerprint, "Fingerprint:"}};
  for (auto [id, label] : rows) {
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    if (id != kControlFingerprint) edit->setFrame(false);
    form->addRow(label, edit);
    fields_.emplace_back(id, edit);
  }
  words_ = new QPlainTextEdit;
  words_->setReadOnly(true);
  words_->setFixedHeight(56);
  form->addRow("", words_);
  layout->addLayout(form);
  auto* transitive_text = new QLabel(
      "If you choose to allow transitive trust through this user's key, then any keys signed by "
      "this user's key are indirectly trusted by you.");
  transitive_text->setWordWrap(true);
  layout->addWidget(transitive_text);
  transitive_box_ = new QCheckBox("Allow transitive trust through this user's key");
  layout->addWidget(transitive_box_);
  auto* question = new QLabel(
      "Are you sure you want to sign this user's key?  Your signature will be shared with all "
      "other users, indicating that you trust this key.");
  question->setWordWrap(true);
  layout->addWidget(question);
  auto* buttons = new QDialogButtonBox;
  // ActionRole keeps this button from closing the dialog, so the user can look at the own
  // fingerprint and then still answer.
  my_fingerprint_ = buttons->addButton("My &Fingerprint...", QDialogButtonBox::ActionRole);
  buttons->addButton("Yes", QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton("No", QDialogButtonBox::RejectRole);
  buttons->addButton("Help", QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [this] { vaulder_gui::RequestHelp(this); });
  connect(buttons, &QDialogButtonBox::accepted, this, &CKeySigningFingerprintDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CKeySigningFingerprintDialog::reject);
  connect(my_fingerprint_, &QPushButton::clicked, this,
          [this] { UsersDialogSeam().Fingerprint(central_, own_, -1, this); });
  layout->addWidget(buttons);
  setMinimumWidth(520);
}

QLineEdit* CKeySigningFingerprintDialog::Field(int id) const { return FindControl(fields_, id); }

void CKeySigningFingerprintDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  Field(kControlUsername)->setText(Q(target_.get_username()));
  Field(kControlFullName)->setText(Q(target_.get_full_name()));
  Field(kControlOfficeName)->setText(Q(vaulder_gui::OfficeNameShown(target_.get_officename())));
  // Off and locked first, so that the early return below leaves no way to grant transitive trust.
  transitive_box_->setChecked(false);
  transitive_box_->setEnabled(false);
  const vaulder_key_set* key_set =
      FindKeySet(target_, -1, "CKeySigningFingerprintDialog::OnInitDialog");
  // Without a key set, or when FillKeyFields fails, the dialog stays open with the box locked; Yes
  // then still ends with kIdOk, but transitive() is false.
  if (key_set == nullptr || !FillKeyFields(central_, *key_set, fields_, words_)) return;
  // Transitive trust is offered for the keys of Security Officers only.
  const bool officer = target_.get_officer_view();
  // An officer's box starts ticked and can be cleared; for anyone else it is empty and locked, so
  // accept reads false.
  transitive_box_->setChecked(officer);
  transitive_box_->setEnabled(officer);
}

void CKeySigningFingerprintDialog::accept() {
  transitive_ = transitive_box_->isChecked();
  done(kIdOk);
}

void CKeySigningFingerprintDialog::reject() {
  // The box may still be ticked, as it is from the start for an officer, so it is not read here:
  // No gives false whatever it shows.
  transitive_ = false;
  done(kIdCancel);
}

// ---- Shared -----------------------------------------------------------------------------------

KeySigningDialogBase::KeySigningDialogBase(vaulder_user_info* users, const std::string& office_name,
                                           UsersCentral& central, const char* title,
                                           const char* text,
                                           const std::vector<std::pair<int, const char*>>& buttons,
                                           QWidget* parent)
    : CResizeDialog(parent), RegisteredDialog(this, true), central_(central) {
  setWindowTitle(title);
  tree_ = new CUsersTreeCtrl(users, office_name, &central, this);
  tree_->tree().settings().no_permissions_column = true;
  tree_->tree().settings().no_check_boxes = true;
  show_flat_ = new QCheckBox("Show flat list");
  auto* intro = new QLabel(text);
  intro->setWordWrap(true);
  auto* left = new QVBoxLayout;
  left->addWidget(intro);
  left->addWidget(tree_, 1);
  left->addWidget(show_flat_);
  auto* right = new QVBoxLayout;
  // The order of `buttons` is the order on screen from the top. The list must hold ids 1 and 2,
  // Details, Fingerprint and Sign Key, since the connects below use those buttons without a null
  // check.
  for (auto [id, label] : buttons) {
    auto* button = new QPushButton(label);
    buttons_.emplace_back(id, button);
    right->addWidget(button);
    // The gap sets the closing buttons and Help apart from those that act on users; in the
    // on-demand dialog it falls between Help and Remove.
    if (id == kControlHelp) right->addSpacing(12);
  }
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
  resize(600, 420);
  // The lambdas reach the derived accept, reject and OnSignKey, because they run on a click, when
  // the whole object exists.
  connect(Button(1), &QPushButton::clicked, this, [this] { accept(); });
  connect(Button(2), &QPushButton::clicked, this, [this] { reject(); });
  if (QPushButton* help = Button(kControlHelp)) {
    connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  }
  Button(1)->setDefault(true);
  connect(Button(kControlDetails), &QPushButton::clicked, this, [this] {
    UsersTreeNode* node = tree_->SelectedNode();
    if (node != nullptr && node->IsUser()) tree_->ShowUserDetails(node);
  });
  connect(Button(kControlFingerprintButton), &QPushButton::clicked, this,
          [this] { tree_->FingerprintSelected(); });
  connect(Button(kControlSignKey), &QPushButton::clicked, this, [this] { OnSignKey(); });
  connect(show_flat_, &QCheckBox::toggled, this, [this] { OnShowFlat(); });
  tree_->on_selection_changed = [this](UsersTreeNode*) { OnSelectionChanged(); };
}

QPushButton* KeySigningDialogBase::Button(int id) const { return FindControl(buttons_, id); }

// A command from the tree is used as the id of its button, so the two sets of numbers have to
// agree. Going through click keeps one path for both: a disabled button ignores it, and the
// command still counts as handled.
bool KeySigningDialogBase::OnUsersTreeCommand(int32_t command) {
  if (command == kCommandDetails || command == kCommandFingerprint || command == kCommandSignKey) {
    Button(command)->click();
    return true;
  }
  return false;
}

void KeySigningDialogBase::InitTree(bool flat) {
  // Signals are blocked because a change of the box would otherwise call OnShowFlat, which would
  // switch the view of a tree that has not been filled yet.
  show_flat_->blockSignals(true);
  show_flat_->setChecked(flat);
  show_flat_->blockSignals(false);
  tree_->tree().settings().flat = flat;
  tree_->InitColumns(false, false);
  tree_->FillTree("");
  // Asked after FillTree, when the rows exist. With `flat` false and no sections the box is
  // locked; with `flat` true it stays usable, so the user can go to the other view.
  show_flat_->setEnabled(flat || tree_->tree().HasSections());
}

void KeySigningDialogBase::OnShowFlat() {
  if (show_flat_->isChecked() == tree_->tree().settings().flat) return;
  tree_->SwitchFlatForHost(show_flat_->isChecked());
  AfterFlatSwitch();
  OnSelectionChanged();
}

void KeySigningDialogBase::OnSelectionChanged() {
  UsersTreeNode* node = tree_->SelectedNode();
  tree_->SetCurrentNode(node);
  // A row that is no user and an empty selection both give false, which locks the three buttons
  // that need a user.
  const bool user = node != nullptr && node->IsUser();
  for (int id : {kControlDetails, kControlFingerprintButton, kControlSignKey})
    Button(id)->setEnabled(user);
}

// ---- Key signing ------------------------------------------------------------------------------

CKeySigningDialog::CKeySigningDialog(vaulder_user_info* users, UsersCentral& central,
                                     const std::string& own_name, const std::string& office_name,
                                     SignatureArray& signatures, QWidget* parent)
    : KeySigningDialogBase(users, office_name, central, "Vaulder - Key Signing",
                           "To establish trust with a user, examine the user's fingerprint and "
                           "then sign the user's key.",
                           {{1, "OK"},
                            {2, "Cancel"},
                            {kControlHelp, "Help"},
                            {kControlDetails, "&Details..."},
                            {kControlFingerprintButton, "&Fingerprint..."},
                            {kControlSignKey, "&Sign Key..."}},
                           parent),
      signing_(*users, central, own_name, signatures) {
  // Kept without the star that OnSignKey appends after the first signature. signing_ works on the
  // same list as the tree, so a signed record shows its new trust once the rows are refreshed.
  title_ = windowTitle();
}

void CKeySigningDialog::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  InitTree(false);
  Button(1)->setEnabled(false);
  OnSelectionChanged();
  LoadPlacement(parentWidget(), kDialogSettings, "Key Signing Dialog");
}

void CKeySigningDialog::OnSignKey() {
  UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr || !node->IsUser()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Must be read before SignKey, which sets modified: only the first signature adds the star and
  // opens OK.
  const bool first = !signing_.modified();
  const SignOutcome outcome = signing_.SignKey(*node->user, this);
  if (outcome == SignOutcome::kSigned) {
    tree_->RefreshUserNodes();
    if (first) {
      setWindowTitle(title_ + "*");
      Button(1)->setEnabled(true);
    }
  }
  // Qt stacks override cursors, so each path after the set above has to end here; an early return
  // in between would leave the wait cursor on.
  QApplication::restoreOverrideCursor();
}

void CKeySigningDialog::accept() {
  SavePlacement(kDialogSettings, "Key Signing Dialog");
  done(kIdOk);
}

void CKeySigningDialog::reject() {
  // Asks only when something was signed; if DiscardChanges gives false, the dialog stays open.
  // Signatures already added to the caller's array are not taken back here, so the caller has to
  // go by kIdCancel.
  if (signing_.modified() && !DiscardChanges(this)) return;
  SavePlacement(kDialogSettings, "Key Signing Dialog");
  done(kIdCancel);
}

// ---- On demand --------------------------------------------------------------------------------

CKeySigningOnDemandDialog::CKeySigningOnDemandDialog(UsersCentral& central,
                                                     const vaulder_user_info& users,
                                                     bool allow_removal,
                                                     vaulder_object_share_list& share_list,
                                                     SignatureArray& signatures, QWidget* parent,
                                                     std::vector<std::string>* removed_names)
    : OnDemandSigningHolder{std::make_unique<OnDemandSigning>(
          central, users, allow_removal, share_list, signatures, removed_names)},
      KeySigningDialogBase(
          &signing_->untrusted(), OfficeNameOf(users, central.GetUserName()), central,
          "Vaulder - Untrusted Users",
          "The share list contains untrusted users.  If you share data with untrusted users, "
          "there is a risk that your data may be intercepted.  You may perform key signing at "
          "this time, cancel your sharing action,  ignore the risk, or remove the untrusted "
          "users.",
          {{1, "OK"},
           {2, "Cancel"},
           {kControlIgnore, "&Ignore"},
           {kControlHelp, "Help"},
           {kControlRemove, "&Remove"},
           {kControlRemoveAll, "Remove &All"},
           {kControlDetails, "&Details..."},
           {kControlFingerprintButton, "&Fingerprint..."},
           {kControlSignKey, "&Sign Key..."}},
          parent) {
  connect(Button(kControlIgnore), &QPushButton::clicked, this, [this] { OnIgnore(); });
  connect(Button(kControlRemove), &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(Button(kControlRemoveAll), &QPushButton::clicked, this, [this] { OnRemoveAll(); });
}

void CKeySigningOnDemandDialog::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  InitTree(true);
  Button(1)->setEnabled(signing_->OkEnabled());
  Button(kControlRemove)->setEnabled(signing_->allow_removal());
  Button(kControlRemoveAll)->setEnabled(signing_->allow_removal());
  // Follows the first child down to the first leaf, so a row is selected at the start. With no
  // rows, as when the office's list knows none of the untrusted names, the walk ends at the root
  // and nothing is selected.
  UsersTreeNode* node = tree_->tree().root();
  while (node != nullptr && node->HasChildren()) node = node->children.front().get();
  if (node != nullptr && node != tree_->tree().root()) tree_->SelectNode(node);
  // Sets Remove anew from the selected row, which replaces the state given above.
  OnSelectionChanged();
  LoadPlacement(parentWidget(), kDialogSettings, "Key Signing On Demand Dialog");
  central_.ShowWarningDialog(kKeyTrustWarning, this);
}

void CKeySigningOnDemandDialog::OnSelectionChanged() {
  UsersTreeNode* node = tree_->SelectedNode();
  tree_->SetCurrentNode(node);
  const bool user = node != nullptr && node->IsUser();
  for (int id : {kControlDetails, kControlFingerprintButton, kControlSignKey})
    Button(id)->setEnabled(user);
  // The row's trust is the copy in untrusted(). A member at level 1 can be removed; once signed
  // and at another level, the row stays but Remove is locked.
  Button(kControlRemove)
      ->setEnabled(user && signing_->allow_removal() && node->user->get_trust_path().level == 1);
}

void CKeySigningOnDemandDialog::OnSignKey() {
  UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr || !node->IsUser()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (signing_->SignKey(*node->user, this) == SignOutcome::kSigned) {
    tree_->RefreshUserNodes();
    // With two untrusted members, signing the first leaves the list's level at 1 and OK locked,
    // unless the signature brings trust to the other too; signing the second opens it.
    if (signing_->OkEnabled()) Button(1)->setEnabled(true);
    OnSelectionChanged();
  }
  QApplication::restoreOverrideCursor();
}

void CKeySigningOnDemandDialog::DropNode(const std::string& name) {
  UsersTreeNode* node = tree_->tree().FindUserNode(name);
  // A removed name may have no row, since users the office's list lacks were never put into
  // untrusted().
  if (node == nullptr) return;
  tree_->tree().RemoveNode(node);
  tree_->SetCurrentNode(tree_->SelectedNode());
}

void CKeySigningOnDemandDialog::OnRemove() {
  if (!Button(kControlRemove)->isEnabled()) return;
  UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr || !node->IsUser()) return;
  // A copy of the name, because DropNode takes away the node it was read from.
  const std::string name = node->user->get_username();
  if (!signing_->Remove(name, this)) return;
  DropNode(name);
  if (signing_->OkEnabled()) Button(1)->setEnabled(true);
  OnSelectionChanged();
}

void CKeySigningOnDemandDialog::OnRemoveAll() {
  if (!Button(kControlRemoveAll)->isEnabled()) return;
  const std::vector<std::string> names = signing_->RemoveAll(this);
  if (names.empty()) return;
  for (const std::string& name : names) DropNode(name);
  // Every name get_untrusted_users gave is out of the list now, so OK opens without asking
  // OkEnabled. An empty result has returned above, so a No leaves OK as it was.
  Button(1)->setEnabled(true);
  OnSelectionChanged();
}

void CKeySigningOnDemandDialog::AfterFlatSwitch() {
  // The new view is filled from untrusted(), which still has the removed users, so their rows have
  // to be dropped once more.
  for (const std::string& name : signing_->removed()) DropNode(name);
}

void CKeySigningOnDemandDialog::OnIgnore() {
  // Calls accept itself instead of clicking OK, which is locked while a member is untrusted.
  // Signatures made before are handed over as well.
  if (signing_->Ignore(this)) accept();
}

void CKeySigningOnDemandDialog::accept() {
  // Has to come before done, so the caller's lists are complete when the dialog's result arrives.
  signing_->Ok();
  SavePlacement(kDialogSettings, "Key Signing On Demand Dialog");
  done(kIdOk);
}

void CKeySigningOnDemandDialog::reject() {
  // No question here, even after signing: the records made are dropped, and the caller's share
  // list was never touched.
  signing_->Cancel();
  SavePlacement(kDialogSettings, "Key Signing On Demand Dialog");
  done(kIdCancel);
}

}  // namespace vaulder_app
