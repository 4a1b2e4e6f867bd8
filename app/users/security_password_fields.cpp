/*
 * Judges a new password against the office policy while it is being typed. ReadHistory has to
 * succeed first: it fills the earlier passwords and their dates, which FailedRules hands to the
 * rule check, and history_read_ gates both checks. UpdateValidity turns the failed bits into list
 * rows, adds one for a differing confirmation, and takes its verdict from the list itself. Typing
 * reaches the owner through on_change, from where the change-password dialog calls UpdateValidity.
 */
#include "app/users/security_password_fields.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "app/records/office_options.h"
#include "app/records/passphrase_validity.h"
#include "app/users/dialog_support.h"
#include "app/users/security_rules.h"
#include "app/users/security_seams.h"
#include "engine/records/user.h"
#include "security_tools/spell/spell_checker.h"

namespace vaulder_app {

// Built on the first call and kept until the program ends, so all password fields share one
// checker and whatever it has loaded.
SpellChecker& SecurityDictionary() {
  static SpellChecker checker;
  return checker;
}

NewPasswordFields::NewPasswordFields(const vaulder_user& user, const COfficeOptions& policy,
                                     SecurityCentral& central, QWidget* parent)
    : QWidget(parent),
      user_(user),
      policy_(policy),
      central_(central),
      new_password_(new vaulder_gui::CSecureEditEx),
      confirmation_(new vaulder_gui::CSecureEditEx),
      unmask_(new QCheckBox("&Unmask")),
      caps_(new vaulder_gui::CcapsButton("Caps Lock")),
      list_(new QTreeWidget) {
  new_password_->setObjectName("1055");
  confirmation_->setObjectName("1440");
  unmask_->setObjectName("1113");
  caps_->setObjectName("1112");
  list_->setObjectName("1379");
  list_->setColumnCount(1);
  list_->setHeaderLabels({"Password Strength Criteria Not Met"});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->header()->setStretchLastSection(true);
  list_->setMinimumHeight(110);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("New Password:"), 0, 0);
  grid->addWidget(new_password_, 0, 1);
  grid->addWidget(unmask_, 0, 2);
  grid->addWidget(new QLabel("Confirm New Password:"), 1, 0);
  grid->addWidget(confirmation_, 1, 1);
  grid->addWidget(caps_, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(grid);
  layout->addWidget(new QLabel("Password Requirements:"));
  layout->addWidget(list_, 1);

  // on_change is tested at the time of the call, so the owner may set it after construction and
  // typing before that does no harm.
  const auto changed = [this] {
    if (on_change) on_change();
  };
  new_password_->SetChangeHandler(changed);
  confirmation_->SetChangeHandler(changed);
  QObject::connect(unmask_, &QCheckBox::toggled, this, [this](bool clear) {
    new_password_->SetUnmasked(clear);
    confirmation_->SetUnmasked(clear);
  });
}

bool NewPasswordFields::ReadHistory() {
  {
    WaitCursor wait;
    // Emptied first, so a repeated read does not mix with the entries of an earlier one.
    history_.clear();
    dates_.clear();
    // The two lists are parallel, a date for each password. Three passwords with two dates
    // therefore count as unread, although the engine reported success.
    history_read_ = central_.Engine().get_passphrase_history(user_, history_, dates_) &&
                    history_.size() == dates_.size();
    // Loaded here, under the wait cursor, so the first keystroke does not have to wait for it.
    if (history_read_ && policy_.DisallowDictionaryWords) SecurityDictionary().LoadDictionary();
  }
  if (!history_read_) {
    // Drops whatever a failed read left behind, and clears the list so that the unread row stands
    // alone.
    history_.clear();
    dates_.clear();
    list_->clear();
    AddRow(kHistoryUnreadRow);
  }
  return history_read_;
}

int NewPasswordFields::FailedRules() {
  // Not a set of rule bits, but nonzero, so a caller that tests for zero, as CheckNewPassword
  // does, sees a failure.
  if (!history_read_) return -1;
  ObfuscatedString password;
  new_password_->GetSecureText(password);
  return CheckPassphraseValidity(policy_, password, user_.get_username(), user_.get_full_name(),
                                 user_.get_officename(), user_.get_email(), user_.get_description(),
                                 user_.get_phone(), SecurityDictionary(), &history_, &dates_);
}

bool NewPasswordFields::UpdateValidity() {
  // Returns before the list is cleared, which keeps the row about the unread history visible.
  if (!history_read_) return false;
  QElapsedTimer timer;
  timer.start();
  // The verdict below counts rows, so none may remain from the previous keystroke.
  list_->clear();
  const int bits = FailedRules();
  std::vector<std::string> lines;
  GetPassphraseValidityErrors(bits, lines, policy_, user_.get_username(), user_.get_full_name(),
                              user_.get_officename(), user_.get_email(), user_.get_description(),
                              user_.get_phone());
  for (const std::string& line : lines) AddRow(QString::fromStdString(line));
  ObfuscatedString password;
  ObfuscatedString confirmation;
  GetTexts(password, confirmation);
  // Compare runs only on texts of equal length. Two empty edits count as matching and add no row
  // here; CheckNewPassword refuses the empty password at OK.
  if (password.GetLength() != confirmation.GetLength() ||
      ObfuscatedString::Compare(password, confirmation) != 0) {
    AddRow(kConfirmationRow);
  }
  // Logs the elapsed time alone, nothing of what was typed.
  central_.DebugLog("UpdatePassphraseValidity (per-keypress): " + std::to_string(timer.elapsed()) +
                    " ms");
  return list_->topLevelItemCount() == 0;
}

void NewPasswordFields::GetTexts(ObfuscatedString& password, ObfuscatedString& confirmation) const {
  new_password_->GetSecureText(password);
  confirmation_->GetSecureText(confirmation);
}

void NewPasswordFields::Clear() {
  new_password_->ClearText();
  confirmation_->ClearText();
}

// The Caps Lock button is left as it is.
void NewPasswordFields::SetEntryEnabled(bool enabled) {
  new_password_->setEnabled(enabled);
  confirmation_->setEnabled(enabled);
  unmask_->setEnabled(enabled);
  list_->setEnabled(enabled);
}

std::vector<std::string> NewPasswordFields::Rows() const {
  std::vector<std::string> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    rows.push_back(list_->topLevelItem(i)->text(0).toStdString());
  }
  return rows;
}

void NewPasswordFields::AddRow(const QString& text) {
  // Giving the list as parent appends the row and hands over its ownership, so clear() deletes it.
  auto* item = new QTreeWidgetItem(list_, {text});
  item->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxWarning));
}

}  // namespace vaulder_app
