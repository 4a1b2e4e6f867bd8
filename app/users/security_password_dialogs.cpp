/*
 * Asks the logged-in user to prove the own password again, or to replace it. Both dialogs start
 * their work in OnInitDialog, and their accept and reject close them through done with a kId
 * result. In the change dialog a keystroke travels from the fields through OnChange to the OK
 * button. Its accept reads the texts afresh and puts them through CheckNewPassword before the
 * engine is asked to set anything. Neither path can succeed until the fields have read the
 * password history.
 */
#include "app/users/security_password_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_rules.h"
#include "app/users/security_seams.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

// Taken from the widget's own style, so the balloons show the same warning sign as the rest of the
// desktop theme.
QIcon WarningIcon(QWidget& widget) {
  return widget.style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

}  // namespace

// ---- PasswordCheckDialog ----

PasswordCheckDialog::PasswordCheckDialog(UsersKeysPort& engine, QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      vaulder_gui::RegisteredDialog(this, true),
      engine_(engine),
      edit_(new vaulder_gui::CSecureEditEx),
      caps_(new vaulder_gui::CcapsButton("Caps Lock")),
      ok_(new QPushButton("OK")) {
  setWindowTitle("Vaulder - Password Check");
  edit_->setObjectName("1437");
  caps_->setObjectName("1112");
  auto* cancel = new QPushButton("Cancel");
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &PasswordCheckDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &PasswordCheckDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(edit_, 1);
  row->addWidget(caps_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addWidget(HelpButton());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("You must enter your password in order to continue:"));
  layout->addLayout(row);
  layout->addLayout(buttons);
}

void PasswordCheckDialog::OnInitDialog() {
  // Once the registry has closed the dialog, the rest of the start-up must not run on it.
  if (vaulder_gui::KilledOnInit(*this)) return;
  caps_->FollowCapsLock();
  edit_->setFocus();
}

void PasswordCheckDialog::accept() {
  // Two separate answers: `ran` says whether the engine could compare at all, `match` what it
  // found. Both start as false, so a failed call can never pass for a correct password.
  bool ran = false;
  bool match = false;
  {
    // The inner block ends the wait cursor and the typed copy of the password before a balloon or
    // the result follows.
    WaitCursor wait;
    ObfuscatedString typed;
    edit_->GetSecureText(typed);
    ran = engine_.check_current_user_passphrase(typed, match);
  }
  // Without a verdict the user is not told that the password is wrong; the dialog stays open with
  // the text still in the edit.
  if (!ran) return;
  if (match) {
    done(kIdOk);
    return;
  }
  vaulder_gui::ShowBalloonTip(edit_, "Incorrect Password", "Please enter the correct password",
                              this, WarningIcon(*this));
  edit_->ClearText();
  edit_->setFocus();
}

// Closes with the kId result the callers compare against.
void PasswordCheckDialog::reject() { done(kIdCancel); }

// ---- CChangePasswordDlg ----

CChangePasswordDlg::CChangePasswordDlg(int32_t mode, vaulder_user& user,
                                       const COfficeOptions& policy, const ClearBuffer* signature,
                                       SecurityCentral& central, QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      vaulder_gui::RegisteredDialog(this, true),
      mode_(mode),
      user_(user),
      policy_(policy),
      signature_(signature),
      central_(central),
      fields_(new NewPasswordFields(user, policy, central)),
      ok_(new QPushButton("OK")),
      read_me_(new QPushButton("&Read Me")),
      view_policy_(new QPushButton("&View Policy")) {
  setWindowTitle("Vaulder - Change Password");
  read_me_->setObjectName("1389");
  view_policy_->setObjectName("1176");
  auto* cancel = new QPushButton("Cancel");
  ok_->setDefault(true);
  // Stays off until OnChange finds no unmet criterion. When the history cannot be read, nothing
  // turns it on.
  ok_->setEnabled(false);
  connect(ok_, &QPushButton::clicked, this, &CChangePasswordDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CChangePasswordDlg::reject);
  connect(read_me_, &QPushButton::clicked, this,
          [this] { central_.ShowReadMe(14, policy_, this); });
  connect(view_policy_, &QPushButton::clicked, this,
          [this] { central_.ViewPolicy(policy_, signature_, true, this); });
  // The fields do not know the dialog; this callback is how typing reaches the OK button.
  fields_->on_change = [this] { OnChange(); };

  auto* side = new QVBoxLayout;
  side->addWidget(ok_);
  side->addWidget(cancel);
  side->addSpacing(12);
  side->addWidget(read_me_);
  side->addWidget(view_policy_);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(fields_, 1);
  layout->addLayout(side);
  resize(560, 300);
}

void CChangePasswordDlg::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  // Only 0, 1 and 2 are valid; a mode of 3, for example, is a programming error and stops here
  // before any engine work.
  if (mode_ < 0 || mode_ > 2) VAULDER_FATAL("CChangePasswordDlg::OnInitDialog");
  if (mode_ == 0) {
    // When the check is not passed the history is never read, and accept does nothing without it.
    if (!PassPasswordCheckFirst(*this, central_.Engine(), "CChangePasswordDlg::OnInitDialog"))
      return;
  }
  fields_->Caps()->FollowCapsLock();
  // The fields already show the reason in their list, so the expiry messages and the focus change
  // are skipped.
  if (!fields_->ReadHistory()) return;
  // Judges the still empty edits once, so the list of criteria is already filled while a mode
  // message is up.
  OnChange();
  if (mode_ == 1) {
    EditorBox(this, "Your password has expired.  You must change your password at this time.",
              QMessageBox::Information);
  } else if (mode_ == 2) {
    EditorBox(this,
              "Your password does not comply with the office security policy.  You must change "
              "your password at this time.",
              QMessageBox::Information);
  }
  fields_->NewPassword()->setFocus();
}

// UpdateValidity rebuilds the list as a side effect, so this one call refreshes both the rows and
// the button.
void CChangePasswordDlg::OnChange() { ok_->setEnabled(fields_->UpdateValidity()); }

// Empties both edits, so the next attempt has to be typed and confirmed from the start.
void CChangePasswordDlg::Refuse(const char* text) {
  vaulder_gui::ShowBalloonTip(fields_->NewPassword(), kInvalidPasswordTitle, text, this,
                              WarningIcon(*this));
  fields_->Clear();
  fields_->NewPassword()->setFocus();
}

void CChangePasswordDlg::accept() {
  // Without the history FailedRules answers -1, which would be reported as a policy failure the
  // user could not cure.
  if (!fields_->HistoryRead()) return;
  ObfuscatedString password;
  ObfuscatedString confirmation;
  fields_->GetTexts(password, confirmation);
  // The rules are run again on the text as it is now instead of relying on the button's state. The
  // final true makes the office policy binding in every mode.
  switch (CheckNewPassword(password, confirmation, fields_->FailedRules(), true)) {
    case NewPasswordCheck::kEmpty:
      Refuse(kPasswordEmptyText);
      return;
    case NewPasswordCheck::kMismatch:
      Refuse(kPasswordMismatchText);
      return;
    case NewPasswordCheck::kPolicy: {
      const auto answer = vaulder_gui::MessageBoxes().Show(
          this, "Vaulder",
          "The new password is invalid.\n\nDo you wish to view the Password Policy?",
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
      // An answer that is neither Yes nor No leaves the dialog as it was: no policy view, no
      // balloon, and the typed texts stay.
      if (answer != QMessageBox::Yes && answer != QMessageBox::No) return;
      if (answer == QMessageBox::Yes) central_.ViewPolicy(policy_, signature_, true, this);
      Refuse("Your new password must conform to the Password Policy");
      return;
    }
    case NewPasswordCheck::kAccepted:
      break;
  }
  bool set = false;
  {
    WaitCursor wait;
    // Owned here and alive until the block ends, so it outlasts the engine call that reads it.
    const std::unique_ptr<ClearBuffer> snapshot = policy_.GetPassphrasePolicySnapshotData();
    set = central_.Engine().set_user_passphrase(user_, policy_.PasswordExpiryDays, *snapshot,
                                                password);
  }
  // When the engine refuses, the dialog stays open with the texts in place, and the user can press
  // OK again or cancel.
  if (set) done(kIdOk);
}

void CChangePasswordDlg::reject() {
  // On request (mode 0) a cancel closes at once. In modes 1 and 2 it costs the login, so anything
  // but a clear Yes keeps the dialog open.
  if (mode_ != 0 &&
      vaulder_gui::MessageBoxes().Show(this, "Vaulder", kCancelEndsLoginText, QMessageBox::Warning,
                                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  done(kIdCancel);
}

}  // namespace vaulder_app
