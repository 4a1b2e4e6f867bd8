/*
 * Loads a user record into a form, checks what was typed and writes back the fields that differ.
 * OnInitDialog fills the controls and fixes the ones that may not change; accept tests the fields
 * in turn, and Refuse points at the first that fails. UserDetailsRefusal puts matching demands on
 * a record that never went through the form, so a rule changed in accept has to be changed there
 * too. IsFolderName serves both.
 */
#include "app/users/user_details_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "app/users/users_dialogs.h"
#include "app/users/users_tree.h"
#include "engine/records/user.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/text_utilities.h"

namespace vaulder_app {
namespace {

std::string Trimmed(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

}  // namespace

// An empty name passes, so callers test for that first. For example "a,b" fails at the comma, and
// a name with a tab fails because 0x09 is below 0x20.
bool IsFolderName(const std::string& name) {
  if (name == "." || name == "..") return false;
  // The unsigned type matters: where char is signed, bytes of 0x80 and up would be negative, fall
  // below 0x20 and refuse every name with a non-ASCII letter.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("\\/:;,*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Returns the first reason found, in the order accept tests the fields. Whether the name is
// already in use is not tested, as there is no tree to ask.
std::string UserDetailsRefusal(const vaulder_user& user) {
  const std::string name = user.get_username();
  if (name.empty()) return "the user name is empty";
  // accept trims the name before it stores it, so a stored " bob" cannot have come from the form:
  // it trims to "bob" and differs.
  if (QString::fromStdString(name).trimmed().toStdString() != name) {
    return "the user name has blanks at an end";
  }
  if (!IsFolderName(name)) return "the user name cannot name a folder";
  if (QString::fromStdString(user.get_full_name()).trimmed().isEmpty()) {
    return "the full name is empty";
  }
  if (!vaulder_gui::IsValidEmailAddress(user.get_email())) return "the e-mail address is invalid";
  return "";
}

CUserManagerDetailsDlg::CUserManagerDetailsDlg(vaulder_user& user, const std::string& office_name,
                                               const UsersTree* tree, bool locked, bool view_only,
                                               QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      user_(user),
      office_name_(office_name),
      tree_(tree),
      locked_(locked),
      view_only_(view_only) {
  setWindowTitle("Vaulder - User Details");
  auto* grid = new QGridLayout;
  user_name_label_ = new QLabel("&Username*:");
  full_name_label_ = new QLabel("Full &Name*:");
  email_label_ = new QLabel("&Email*:");
  user_name_ = new QLineEdit;
  full_name_ = new QLineEdit;
  email_ = new QLineEdit;
  phone_ = new QLineEdit;
  description_ = new QLineEdit;
  auto* phone_label = new QLabel("&Phone:");
  auto* description_label = new QLabel("&Description:");
  const std::pair<QLabel*, QLineEdit*> rows[] = {{user_name_label_, user_name_},
                                                 {full_name_label_, full_name_},
                                                 {email_label_, email_},
                                                 {phone_label, phone_},
                                                 {description_label, description_}};
  int row = 0;
  for (auto [label, edit] : rows) {
    label->setBuddy(edit);
    edit->setMinimumWidth(260);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row++, 1);
  }
  disabled_ = new QCheckBox("Account Disa&bled");
  officer_ = new QCheckBox("&Security Officer");
  grid->addWidget(disabled_, row++, 1);
  grid->addWidget(officer_, row++, 1);
  auto* buttons = new QDialogButtonBox;
  ok_ = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  buttons->addButton("Help", QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [this] { vaulder_gui::RequestHelp(this); });
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CUserManagerDetailsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CUserManagerDetailsDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
}

void CUserManagerDetailsDlg::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  disabled_->setChecked(!user_.is_enabled());
  officer_->setChecked(user_.is_security_officer());
  full_name_->setText(QString::fromStdString(user_.get_full_name()));
  email_->setText(QString::fromStdString(user_.get_email()));
  phone_->setText(QString::fromStdString(user_.get_phone()));
  description_->setText(QString::fromStdString(user_.get_description()));
  user_name_->setText(QString::fromStdString(user_.get_username()));
  for (QLineEdit* edit : {user_name_, full_name_, email_, phone_, description_}) {
    vaulder_gui::SetFieldReadOnly(edit, view_only_);
  }
  // locked_ fixes just these two boxes, while view_only_ also makes the fields read-only and turns
  // OK off.
  disabled_->setEnabled(!view_only_ && !locked_);
  officer_->setEnabled(!view_only_ && !locked_);
  ok_->setEnabled(!view_only_);
  if (view_only_) {
    for (QLabel* label : {user_name_label_, full_name_label_, email_label_}) {
      label->setText(label->text().remove('*'));
    }
  }
  // A record that has a name keeps it. This must follow the loop above, which would make the field
  // editable again. The focus then starts at the full name; a new record starts at the user name.
  if (!user_.get_username().empty()) {
    vaulder_gui::SetFieldReadOnly(user_name_, true);
    full_name_->setFocus();
  } else {
    user_name_->setFocus();
  }
}

// Leaves the dialog open, since it never calls done. The value is false every time, and accept
// returns on its own after the call.
bool CUserManagerDetailsDlg::Refuse(QWidget* control, const char* title, const QString& text) {
  vaulder_gui::ShowBalloonTip(control, QString::fromLatin1(title), text, this,
                              style()->standardIcon(QStyle::SP_MessageBoxWarning));
  control->setFocus();
  return false;
}

void CUserManagerDetailsDlg::accept() {
  // OK is off in view-only mode, but accept can also be called directly, so nothing may be written
  // on that path either.
  if (view_only_) return reject();
  const std::string name = Trimmed(user_name_);
  if (name.empty()) {
    Refuse(user_name_, "Invalid User Name", "The user name cannot be empty");
    return;
  }
  if (!IsFolderName(name)) {
    Refuse(user_name_, "Invalid User Name",
           "A folder name cannot contain the following characters:\n\n    \\ / : ; , * ? \" < > |");
    return;
  }
  // A new record's stored name is empty, so any name typed counts as renamed. For an unchanged
  // name the tree must not be asked, as it could find the user's own entry.
  const bool renamed = name != user_.get_username();
  if (renamed && tree_ != nullptr && tree_->IsUserInTree(name)) {
    Refuse(user_name_, "Invalid User Name",
           "The user name is already in use\nNote that usernames cannot be re-used even if a user "
           "is deleted");
    return;
  }
  const std::string full_name = Trimmed(full_name_);
  if (full_name.empty()) {
    Refuse(full_name_, "Invalid Full Name", "The user's full name cannot be empty");
    return;
  }
  const std::string email = email_->text().toStdString();
  if (email.empty() || !vaulder_gui::IsValidEmailAddress(email)) {
    Refuse(email_, "Invalid Email", "The email address must be valid");
    return;
  }
  // All tests are passed, so nothing below can refuse and leave the record half written.
  bool changed = false;
  if (renamed) {
    user_.set_username(name);
    changed = true;
  }
  // Written without a comparison and left out of changed, so it alone does not turn the result
  // into kIdOk.
  user_.set_officename(office_name_);
  if (full_name != user_.get_full_name()) {
    user_.set_full_name(full_name);
    changed = true;
  }
  if (email != user_.get_email()) {
    user_.set_email(email);
    changed = true;
  }
  const std::string phone = phone_->text().toStdString();
  if (phone != user_.get_phone()) {
    user_.set_phone(phone);
    changed = true;
  }
  const std::string description = description_->text().toStdString();
  if (description != user_.get_description()) {
    user_.set_description(description);
    changed = true;
  }
  if (officer_->isChecked() != user_.is_security_officer()) {
    user_.set_security_officer(officer_->isChecked());
    changed = true;
  }
  // The box holds the opposite of the stored flag. Clearing it on a disabled account gives true !=
  // false, so set_enabled(true) runs and counts as a change.
  if (!disabled_->isChecked() != user_.is_enabled()) {
    user_.set_enabled(!disabled_->isChecked());
    changed = true;
  }
  done(changed ? kIdOk : kIdCancel);
}

void CUserManagerDetailsDlg::reject() { done(kIdCancel); }

}  // namespace vaulder_app
