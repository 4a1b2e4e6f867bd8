/*
 * Lists a user's key sets and lets one new set be generated, either on request (mode 0) or because
 * the keys have expired (mode 1). Initialisation fills the list from the caller's record.
 * Generating works on a clone, runs the password-reset enrolment on it if the policy wants that,
 * and only then swaps the clone into the caller's pointer and reloads the list. The swap sets the
 * modified flag, without which OK does nothing.
 */
#include "app/users/security_manage_keys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/objects/key_set.h"
#include "engine/records/user.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr int kPasswordResetEnabled = 1;
constexpr int kEnrollmentNewKeys = 2;

}  // namespace

// `user` is kept as a reference to the caller's owning pointer, so that pointer must outlive the
// dialog and may own a different object afterwards.
CManageKeysDialog::CManageKeysDialog(int32_t mode, SecurityCentral& central,
                                     const COfficeOptions& policy, const ProtectedBuffer& password,
                                     std::unique_ptr<vaulder_user>& user, QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      vaulder_gui::RegisteredDialog(this, true),
      mode_(mode),
      central_(central),
      policy_(policy),
      password_(password),
      user_(user),
      list_(new QTreeWidget),
      generate_(new QPushButton("Generate New &Keys")),
      fingerprint_(new QPushButton("&Fingerprint...")),
      ok_(new QPushButton("OK")),
      level_(new QLineEdit) {
  setWindowTitle("Vaulder - Manage Keys");
  list_->setObjectName("1244");
  generate_->setObjectName("1025");
  fingerprint_->setObjectName("1163");
  level_->setObjectName("1426");
  level_->setReadOnly(true);
  auto* cancel = new QPushButton("Cancel");
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &CManageKeysDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CManageKeysDialog::reject);
  connect(generate_, &QPushButton::clicked, this, &CManageKeysDialog::OnGenerate);
  connect(fingerprint_, &QPushButton::clicked, this, &CManageKeysDialog::OnFingerprint);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnFingerprint(); });

  auto* level_row = new QHBoxLayout;
  level_row->addWidget(new QLabel("Cryptographic security level:"));
  level_row->addWidget(level_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(generate_);
  buttons->addWidget(fingerprint_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addWidget(HelpButton());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(level_row);
  layout->addLayout(buttons);
  resize(760, 300);
}

void CManageKeysDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  if (mode_ == 0) {
    // Only mode 0 asks for the password. On false the dialog has already been ended, so nothing
    // more is set up.
    if (!PassPasswordCheckFirst(*this, central_.Engine(), "CManageKeysDialog::OnInitDialog"))
      return;
  }
  list_->setColumnCount(6);
  list_->setHeaderLabels({"Key Number", "Creation Date", "Expiry Date", "Signing Key",
                          "Encryption Key", "Secret Key"});
  const int widths[] = {95, 135, 135, 120, 120, 110};
  for (int column = 0; column < 6; ++column) list_->setColumnWidth(column, widths[column]);
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  ok_->setEnabled(false);
  LoadList();
  level_->setText(
      QString::fromStdString(COfficeOptions::GetSecurityLevelName(policy_.SecurityLevel)));
  if (mode_ == 1) {
    EditorBox(this, "Your public keys have expired.  You must generate new keys at this time.",
              QMessageBox::Information);
  }
}

void CManageKeysDialog::LoadList() {
  list_->clear();
  // A user without key sets is a broken invariant; the loop below relies on at least one so that
  // `last` points to a row.
  if (user_ == nullptr || user_->get_key_set_count() == 0) {
    VAULDER_FATAL("CManageKeysDialog::LoadList");
  }
  const auto& key_sets = user_->get_key_sets();
  QTreeWidgetItem* last = nullptr;
  for (size_t i = 0; i < key_sets.size(); ++i) {
    const vaulder_key_set& key_set = *key_sets[i];
    // The last set in the record counts as the current one. With three sets, i = 2 gives 2 + 1 ==
    // 3 and the row is marked Active; earlier rows get blank cells.
    const bool current = i + 1 == key_sets.size();
    bool has_expiry = false;
    int64_t expiry = 0;
    key_set.get_expiry_date(policy_.KeyExpiryMonths, &has_expiry, &expiry);
    const QString active = current ? "Active" : "";
    // A lost signing key overrides the text in its own column only; the other two key columns
    // still follow the row's position.
    last = new QTreeWidgetItem(
        list_, {QString::number(key_set.get_key_index() + 1),
                vaulder_gui::DateText(key_set.get_creation_time()),
                has_expiry ? vaulder_gui::DateText(expiry) : QString("Does not expire"),
                key_set.is_signing_key_lost() ? QString("Lost") : active, active, active});
    // The zero-based index is stored beside the displayed number, which is one higher, so
    // OnFingerprint need not parse the text.
    last->setData(0, Qt::UserRole, key_set.get_key_index());
  }
  list_->setCurrentItem(last);
}

void CManageKeysDialog::OnGenerate() {
  if (mode_ == 0) {
    if (vaulder_gui::MessageBoxes().Show(
            this, "Vaulder",
            "If you generate a new key set at this time, the new signing key will not be signed "
            "by\nany other users, so you will have to re-establish trust with all of your "
            "peers.\n\nAre you sure you want to generate a new key set?",
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
      return;
    }
  } else if (mode_ == 1) {
    EditorBox(this,
              "After you generate a new key set the new signing key will not be signed by any "
              "other users, so you will have to re-establish trust with all of your peers.",
              QMessageBox::Information);
  } else {
    VAULDER_FATAL("CManageKeysDialog::OnGenerate");
  }
  // A failed generation or a cancelled enrolment returns early and discards this clone, leaving
  // the caller's record as it was.
  std::unique_ptr<vaulder_user> copy;
  {
    // The inner block ends the wait cursor before the enrolment dialog can open.
    WaitCursor wait;
    copy = user_->clone();
    if (!central_.Engine().make_user_key_set(*copy, copy->get_security_level(),
                                             policy_.KeyExpiryMonths)) {
      return;
    }
  }
  // Enrolment has to follow generation, because it works on the clone with its new keys, and
  // precede the swap. Any result but kIdOk, a kill included, drops those keys.
  if (policy_.PasswordResetMode == kPasswordResetEnabled &&
      SecurityDialogSeam().PasswordResetEnrollment(kEnrollmentNewKeys, *copy, password_, central_,
                                                   this) != kIdOk) {
    return;
  }
  // The old record is destroyed here, so raw pointers to it are no longer valid, and the caller
  // sees the new one before OK is pressed.
  user_ = std::move(copy);
  LoadList();
  // The first success also disables Generate, so one dialog yields one new set and the title gains
  // a single star.
  if (!modified_) {
    modified_ = true;
    setWindowTitle(windowTitle() + " *");
    ok_->setEnabled(true);
    generate_->setEnabled(false);
  }
}

void CManageKeysDialog::OnFingerprint() {
  QTreeWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  UsersDialogSeam().Fingerprint(central_.Users(), *user_, item->data(0, Qt::UserRole).toInt(),
                                this);
}

void CManageKeysDialog::accept() {
  // The flag is tested again because accept() can be called without going through the disabled OK
  // button.
  if (modified_) done(kIdOk);
}

void CManageKeysDialog::reject() {
  // Mode 1 asks because cancelling ends the login, and any answer but Yes keeps the dialog open.
  // Mode 0 closes without a question.
  if (mode_ == 1 &&
      vaulder_gui::MessageBoxes().Show(this, "Vaulder", kCancelEndsLoginText, QMessageBox::Question,
                                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  done(kIdCancel);
}

}  // namespace vaulder_app
