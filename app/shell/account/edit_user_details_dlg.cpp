/*
 * Lets a user edit the details held in one record, in three stages. The constructor builds the
 * widgets and leaves them empty; OnInitDialog copies the record into them; accept checks the
 * edited text, compares it with the record and only then calls the setters. Text stays in the
 * widgets until that last step, so Cancel has nothing to undo. The dialog result tells the caller
 * whether the record was written.
 */
#include "app/shell/account/edit_user_details_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/records/user.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/help_request.h"

namespace vaulder_app {

CEditUserDetailsDlg::CEditUserDetailsDlg(vaulder_user& user, QWidget* frame)
    : vaulder_gui::VaulderDialog(frame), RegisteredDialog(this, true), user_(user) {
  setWindowTitle(QStringLiteral("Vaulder - Edit User Details"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  // The object name is the control id in decimal, so kFullName gives "1447". Tests compare the
  // focused widget's name with it, so a changed id changes the name as well.
  const auto named = [](QWidget* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
  };
  user_name_ = new QLabel(this);
  // A label guesses the format by default, so a user name that looks like markup would be rendered
  // as rich text rather than shown as it is.
  user_name_->setTextFormat(Qt::PlainText);
  named(user_name_, kUserName);
  full_name_ = new QLineEdit(this);
  named(full_name_, kFullName);
  email_ = new QLineEdit(this);
  named(email_, kEmail);
  phone_ = new QLineEdit(this);
  named(phone_, kPhone);
  description_ = new QPlainTextEdit(this);
  named(description_, kDescription);
  // Without this, Tab would insert a tab character into the description and keyboard users could
  // not move on to the buttons.
  description_->setTabChangesFocus(true);
  description_->setMinimumSize(320, 80);
  form->addRow(QStringLiteral("User name:"), user_name_);
  form->addRow(QStringLiteral("&Full name:"), full_name_);
  form->addRow(QStringLiteral("&Email address:"), email_);
  form->addRow(QStringLiteral("&Phone:"), phone_);
  form->addRow(QStringLiteral("&Description:"), description_);
  layout->addLayout(form);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
  named(help, kHelp);
  connect(buttons, &QDialogButtonBox::accepted, this, &CEditUserDetailsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CEditUserDetailsDlg::reject);
  // A button with the help role triggers neither accepted nor rejected, so it needs its own
  // connection, and pressing it leaves the dialog open.
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  layout->addWidget(buttons);
}

void CEditUserDetailsDlg::OnInitDialog() {
  // A dialog killed before it came up is already ending, so the fields are left unfilled.
  if (vaulder_gui::KilledOnInit(*this)) return;
  user_name_->setText(QString::fromStdString(user_.get_username()));
  full_name_->setText(QString::fromStdString(user_.get_full_name()));
  email_->setText(QString::fromStdString(user_.get_email()));
  phone_->setText(QString::fromStdString(user_.get_phone()));
  description_->setPlainText(QString::fromStdString(user_.get_description()));
}

void CEditUserDetailsDlg::accept() {
  // Trimming comes before the checks, so a name of three blanks counts as empty. Phone and
  // description are taken exactly as typed.
  const std::string full_name = full_name_->text().trimmed().toStdString();
  const std::string email = email_->text().trimmed().toStdString();
  const std::string phone = phone_->text().toStdString();
  const std::string description = description_->toPlainText().toStdString();
  const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  // The name is checked first, so with both fields empty only the name gets a balloon. Returning
  // without done() keeps the dialog open with everything typed still in it.
  if (full_name.empty()) {
    vaulder_gui::ShowBalloonTip(full_name_, QStringLiteral("Invalid Full Name"),
                                QStringLiteral("Your full name cannot be empty"), this, warning);
    full_name_->setFocus();
    return;
  }
  if (email.empty()) {
    vaulder_gui::ShowBalloonTip(email_, QStringLiteral("Invalid Email"),
                                QStringLiteral("Your email address must be valid"), this, warning);
    email_->setFocus();
    return;
  }
  // The trimmed text is what is compared: "   Amy Pond" over a stored "Amy Pond" is no change. A
  // stored name that itself has outer blanks does count as changed, as its trimmed form differs.
  if (full_name == user_.get_full_name() && email == user_.get_email() &&
      phone == user_.get_phone() && description == user_.get_description()) {
    done(Rejected);
    return;
  }
  // All four values are written even if one differs. No check follows, so the record is never left
  // half updated by a refusal.
  user_.set_full_name(full_name);
  user_.set_email(email);
  user_.set_phone(phone);
  user_.set_description(description);
  done(Accepted);
}

}  // namespace vaulder_app
