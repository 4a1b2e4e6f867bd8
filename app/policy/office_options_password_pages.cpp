/*
 * Builds two Qt pages of the policy editor, one for password rules and one for secure delete,
 * inactivity and command switches. The constructors create the controls and connect the clicks,
 * and `OnInitDialog()` then fills them from `policy_`. It must run once per page, since it appends
 * the items of the combo boxes. From there `Values()` turns the controls into a plain record,
 * which `Problem()` checks and `HarvestData()` copies into the policy. Limits and change tracking
 * stay in the page rules, so the code here deals with widgets and with which control enables
 * which.
 */
#include "app/policy/office_options_password_pages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include "app/policy/policy_controls.h"
#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"

namespace vaulder_app {
namespace {

// The validator just keeps out anything but a number of up to six digits. It doesn't stop the user
// from leaving the edit empty or out of range, so the real limits are checked by the page rules.
// The edit owns its validator.
QLineEdit* NumberEdit(int width = 60) {
  auto* edit = new QLineEdit;
  edit->setValidator(new QIntValidator(0, 999999, edit));
  edit->setMaximumWidth(width);
  return edit;
}

// A wrapped note under a check box. The left margin of 20 sets it in, so that it reads as
// belonging to the box above.
QLabel* Explanation(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setWordWrap(true);
  label->setContentsMargins(20, 0, 0, 4);
  return label;
}

// Linear search by control id, giving null for an id that was not registered. The pages use the
// result without testing it, so a box has to be in `boxes_` before its id is asked for.
template <class Box>
Box* Find(const std::vector<std::pair<int, Box*>>& boxes, int id) {
  for (const auto& [box_id, box] : boxes) {
    if (box_id == id) return box;
  }
  return nullptr;
}

// Ties a check box to the member of `MiscPageValues` it edits. The constructor, `OnInitDialog()`
// and `Values()` loop over the same table, so a box can't be filled from one member and read into
// another.
struct MiscSwitch {
  int id;
  const char* text;
  bool MiscPageValues::*member;
};
// The order here is the order on the page, down the first column and then the second. A new switch
// needs a row here and also its handling in `MiscPageValuesOf()` and `HarvestMiscPage()`. The
// inactivity switch is kept apart because it governs an edit of its own.
constexpr MiscSwitch kMiscSwitches[] = {
    {kPolicyForceEncryptedFolder, "Require an encrypted working folder",
     &MiscPageValues::force_efs},
    {kPolicyAllowSecureDeleteSkip, "Allow skipping of secure delete or work file protection",
     &MiscPageValues::allow_secure_delete_skip},
    {kPolicyAllowRememberPassword, "Allow \"Remember My Password\"",
     &MiscPageValues::allow_remember_password},
    {kPolicyDisplayLoginWarning, "Display Login Warning", &MiscPageValues::display_login_warning},
    {kPolicyAllowWarningSuppression, "Allow suppression of security warnings",
     &MiscPageValues::allow_warning_suppression},
    {kPolicyAllowExport, "Allow Export command", &MiscPageValues::allow_export},
    {kPolicyAllowArchive, "Allow Archive command", &MiscPageValues::allow_archive},
    {kPolicyAllowEmail, "Allow Email command", &MiscPageValues::allow_email},
    {kPolicyAllowPrint, "Allow Print command", &MiscPageValues::allow_print},
    {kPolicyAllowEmailNotification, "Allow Email Notification command",
     &MiscPageValues::allow_email_notification},
    {kPolicyAllowExportToOffice, "Allow Export to Office command",
     &MiscPageValues::allow_export_to_office},
    {kPolicyEnableMessages, "Enable Message functionality", &MiscPageValues::enable_messages},
    {kPolicyEnableChat, "Enable Chat functionality", &MiscPageValues::enable_chat},
    {kPolicyAutoEmailNotification, "Use automatic email notification by default",
     &MiscPageValues::auto_email_notification},
};

}  // namespace

// Creates the controls without values; the history list stays empty until `OnInitDialog()`.
// Widgets get the page as their parent through the layout, so nothing is deleted by hand.
COfficeOptionsPassphrasePage::COfficeOptionsPassphrasePage(PageSheet& sheet, COfficeOptions& policy)
    : COfficeOptionsPropertyPage(sheet, policy) {
  auto* layout = new QVBoxLayout(this);
  // Registers a new box in `boxes_` as well as with `Keep()`, since `Box()` looks nowhere else.
  // The connections at the end depend on this having run for their ids.
  auto box = [this](int id, const char* text) {
    auto* check = Keep(id, new QCheckBox(QString::fromUtf8(text)));
    boxes_.emplace_back(id, check);
    return check;
  };
  auto* expiry_row = new QHBoxLayout;
  expiry_row->addWidget(box(kPolicyPasswordExpiry, "Password expiry:"));
  expiry_days_ = Keep(kPolicyPasswordExpiryDays, NumberEdit());
  expiry_row->addWidget(expiry_days_);
  expiry_row->addWidget(new QLabel(QStringLiteral("days")));
  expiry_row->addStretch();
  layout->addLayout(expiry_row);

  auto* reuse_row = new QHBoxLayout;
  reuse_row->addWidget(box(kPolicyDisallowReuse, "Disallow reuse of previous passwords within:"));
  history_ = Keep(kPolicyPasswordHistory, new QComboBox);
  reuse_row->addWidget(history_);
  reuse_row->addStretch();
  layout->addLayout(reuse_row);
  layout->addWidget(
      Explanation("Check for substrings of previous passwords.  Minimum matching "
                  "substring length is 4.  Comparison is case-insensitive."));

  auto* length_row = new QHBoxLayout;
  length_row->addWidget(new QLabel(QStringLiteral("Minimum password length:")));
  min_length_ = Keep(kPolicyMinPasswordLength, NumberEdit());
  length_row->addWidget(min_length_);
  length_row->addStretch();
  layout->addLayout(length_row);

  layout->addWidget(box(kPolicyDisallowKnownValues, "Disallow known values"));
  layout->addWidget(
      Explanation("Check for substrings of username, full name, office name, etc.  "
                  "Minimum matching substring length is 4.  Comparison is "
                  "case-insensitive."));
  auto* dictionary_row = new QHBoxLayout;
  dictionary_row->addWidget(box(kPolicyDisallowDictionaryWords, "Disallow dictionary words"));
  dictionary_row->addWidget(box(kPolicyAllowPhrases, "but allow phrases"));
  dictionary_row->addStretch();
  layout->addLayout(dictionary_row);
  layout->addWidget(
      Explanation("Match dictionary words of length 3 or more.  Comparison is "
                  "case-insensitive.\nA phrase is a password with at least 3 "
                  "words."));
  layout->addWidget(box(kPolicyQualityChecks, "Do quality checks"));
  layout->addWidget(Explanation(
      "Require 3 of 4 character classes (digit, upper, lower, other).\nCheck for patterns "
      "('aaa', 'abc', 'abab') of length 3 or more.\nCheck that a majority of the characters are "
      "unique.\nCheck that a majority of the characters are high-entropy (lower or upper)."));
  layout->addWidget(box(kPolicyBidirectionalChecks, "Do bi-directional checks"));
  layout->addWidget(
      Explanation("Check for reverse known values, dictionary words, and previous passwords."));
  layout->addWidget(box(kPolicyForcePasswordUpgrade, "Force users to upgrade existing passwords"));
  // Kept in a member because the wizard hides this note together with its box.
  force_upgrade_text_ = Explanation(
      "Users required to select a new password when the password policy is changed and user's "
      "existing password does not conform to new policy.");
  layout->addWidget(force_upgrade_text_);
  layout->addStretch();

  // `clicked` is sent for the user's clicks but not for `setChecked()`. With `toggled` the
  // handlers would also run while the page is being filled and would overwrite the states they
  // remember.
  connect(Box(kPolicyPasswordExpiry), &QCheckBox::clicked, this, [this] { OnExpiryClicked(); });
  connect(Box(kPolicyDisallowDictionaryWords), &QCheckBox::clicked, this,
          [this] { OnDictionaryClicked(); });
  connect(Box(kPolicyDisallowReuse), &QCheckBox::clicked, this,
          [this] { history_->setEnabled(Box(kPolicyDisallowReuse)->isChecked()); });
}

QCheckBox* COfficeOptionsPassphrasePage::Box(int id) const { return Find(boxes_, id); }

// Shows the policy and sets up the enabled states that the click handlers maintain later.
// Combinations the page can't represent are fatal instead of being quietly altered.
void COfficeOptionsPassphrasePage::OnInitDialog() {
  constexpr const char* kFunction = "COfficeOptionsPassphrasePage::OnInitDialog";
  // Expiry requires a reuse history: the page ticks and locks the reuse box while expiry is on, so
  // it has no way to show one without the other.
  if (policy_.PasswordExpiryDays != -1 && policy_.PasswordHistoryMonths == -1) {
    VAULDER_FATAL(kFunction);
  }
  const bool expires = policy_.PasswordExpiryDays != -1;
  Box(kPolicyPasswordExpiry)->setChecked(expires);
  expiry_days_->setEnabled(expires);
  if (expires) expiry_days_->setText(QString::number(policy_.PasswordExpiryDays));
  Box(kPolicyDisallowReuse)->setEnabled(!expires);

  // The number of months travels as the item's data, so lookups and `SelectedHistory()` don't
  // depend on the text or position.
  for (const HistoryChoice& choice : kHistoryChoices) {
    history_->addItem(QString::fromUtf8(choice.text), choice.value);
  }
  const int32_t months = policy_.PasswordHistoryMonths;
  Box(kPolicyDisallowReuse)->setChecked(months != -1);
  // Index 0 serves both for no history and for the unlimited one. The first entry of
  // `kHistoryChoices` therefore has to be the unlimited value, or an unchanged page would write
  // back something else.
  int selected = 0;
  if (months != -1 && months != COfficeOptions::kUnlimitedHistory) {
    selected = history_->findData(months);
    if (selected < 0) VAULDER_FATAL(kFunction);
  }
  history_->setCurrentIndex(selected);
  history_->setEnabled(Box(kPolicyDisallowReuse)->isChecked());
  // Remembered for the moment expiry is unticked. A policy opened with expiry on has months other
  // than -1, so reuse then stays ticked.
  history_choice_ = months;

  // A length of 0 means none was set, and the edit stays empty. The page check refuses an empty
  // length, so the user has to enter one.
  if (policy_.MinPasswordLength != 0) {
    min_length_->setText(QString::number(policy_.MinPasswordLength));
  }
  // Phrases are an exception to the ban on dictionary words and mean nothing without it.
  if (policy_.AllowPhrases && !policy_.DisallowDictionaryWords) VAULDER_FATAL(kFunction);
  Box(kPolicyDisallowDictionaryWords)->setChecked(policy_.DisallowDictionaryWords);
  Box(kPolicyAllowPhrases)->setEnabled(policy_.DisallowDictionaryWords);
  Box(kPolicyAllowPhrases)->setChecked(policy_.AllowPhrases);
  phrases_state_ = policy_.AllowPhrases;
  Box(kPolicyDisallowKnownValues)->setChecked(policy_.DisallowKnownValues);
  Box(kPolicyQualityChecks)->setChecked(policy_.DoQualityChecks);
  Box(kPolicyBidirectionalChecks)->setChecked(policy_.DoBidirectionalChecks);
  if (IsWizard()) {
    // A new policy always makes users upgrade passwords that no longer conform.
    Box(kPolicyForcePasswordUpgrade)->setChecked(true);
    // Hiding and disabling don't alter the tick, and `Values()` reads it regardless, so the
    // wizard's policy is harvested with the upgrade forced.
    Box(kPolicyForcePasswordUpgrade)->setVisible(false);
    Box(kPolicyForcePasswordUpgrade)->setEnabled(false);
    force_upgrade_text_->setVisible(false);
  } else {
    Box(kPolicyForcePasswordUpgrade)->setChecked(policy_.ForcePasswordUpgrade);
  }
}

int32_t COfficeOptionsPassphrasePage::SelectedHistory() const {
  return history_->currentData().toInt();
}

// Ticking expiry forces reuse on and locks it; unticking restores the earlier tick. With reuse
// off, the first click remembers -1 and ticks the box, and the second one unticks it again. With
// 12 months selected, 12 is remembered and the box stays ticked.
void COfficeOptionsPassphrasePage::OnExpiryClicked() {
  QCheckBox* reuse = Box(kPolicyDisallowReuse);
  if (Box(kPolicyPasswordExpiry)->isChecked()) {
    expiry_days_->setEnabled(true);
    // Must come before the box is ticked below, or an unticked box would be remembered as ticked.
    history_choice_ = reuse->isChecked() ? SelectedHistory() : -1;
    reuse->setChecked(true);
    reuse->setEnabled(false);
  } else {
    expiry_days_->setEnabled(false);
    // The tick alone is restored. The list keeps the item selected last, even if that was changed
    // while expiry was on.
    reuse->setChecked(history_choice_ != -1);
    reuse->setEnabled(true);
  }
  history_->setEnabled(reuse->isChecked());
}

// Phrases can be chosen just while dictionary words are disallowed. The user's choice is put aside
// when the ban is lifted and comes back with it, and the cleared box keeps `Values()` from
// reporting phrases without the ban.
void COfficeOptionsPassphrasePage::OnDictionaryClicked() {
  QCheckBox* phrases = Box(kPolicyAllowPhrases);
  if (Box(kPolicyDisallowDictionaryWords)->isChecked()) {
    phrases->setChecked(phrases_state_);
    phrases->setEnabled(true);
  } else {
    // Saved before the box is cleared, otherwise the choice would be lost.
    phrases_state_ = phrases->isChecked();
    phrases->setChecked(false);
    phrases->setEnabled(false);
  }
}

// Reads the controls as they stand, disabled ones included, and leaves the number texts unparsed.
// A history choice is thus reported even with reuse off; `reuse` tells the harvest whether it
// counts.
PasswordPageValues COfficeOptionsPassphrasePage::Values() const {
  PasswordPageValues values;
  values.expiry = Box(kPolicyPasswordExpiry)->isChecked();
  values.expiry_days = expiry_days_->text().toStdString();
  values.reuse = Box(kPolicyDisallowReuse)->isChecked();
  values.history_choice = SelectedHistory();
  values.min_length = min_length_->text().toStdString();
  values.known_values = Box(kPolicyDisallowKnownValues)->isChecked();
  values.dictionary_words = Box(kPolicyDisallowDictionaryWords)->isChecked();
  values.phrases = Box(kPolicyAllowPhrases)->isChecked();
  values.quality = Box(kPolicyQualityChecks)->isChecked();
  values.bidirectional = Box(kPolicyBidirectionalChecks)->isChecked();
  values.force_upgrade = Box(kPolicyForcePasswordUpgrade)->isChecked();
  return values;
}

PageCheck COfficeOptionsPassphrasePage::Problem() const { return ValidatePasswordPage(Values()); }

// Reads the controls afresh, so what is stored is what they show now, not what an earlier
// `Problem()` call saw.
void COfficeOptionsPassphrasePage::HarvestData() { HarvestPasswordPage(Values(), policy_); }

// Lays out the secure delete row above a grid of switches. The inactivity row spans both grid
// columns, and the switches from the table start in the row below it.
COfficeOptionsMiscPage::COfficeOptionsMiscPage(PageSheet& sheet, COfficeOptions& policy)
    : COfficeOptionsPropertyPage(sheet, policy) {
  auto* layout = new QVBoxLayout(this);
  auto* procedure = new QGroupBox(QStringLiteral("Secure Delete Procedure"));
  auto* procedure_row = new QHBoxLayout(procedure);
  method_ = Keep(kPolicySecureDeleteMethod, new QComboBox);
  repetitions_ = Keep(kPolicySecureDeleteRepetitions, NumberEdit(50));
  procedure_row->addWidget(method_, 1);
  procedure_row->addWidget(repetitions_);
  procedure_row->addWidget(new QLabel(QStringLiteral("repetitions")));
  layout->addWidget(procedure);

  auto* features = new QGroupBox(QStringLiteral("Feature and Command Enabling"));
  auto* grid = new QGridLayout(features);
  auto* inactivity_row = new QHBoxLayout;
  auto* inactivity = Keep(kPolicyForceInactivity,
                          new QCheckBox(QStringLiteral("Force use of inactivity timeout lockout")));
  // Added by hand because this box is not in the table, yet `Box()` must find it.
  boxes_.emplace_back(kPolicyForceInactivity, inactivity);
  max_minutes_ = Keep(kPolicyMaxInactivityMinutes, NumberEdit(50));
  inactivity_row->addWidget(inactivity);
  inactivity_row->addWidget(new QLabel(QStringLiteral("Maximum:")));
  inactivity_row->addWidget(max_minutes_);
  inactivity_row->addWidget(new QLabel(QStringLiteral("minutes")));
  inactivity_row->addStretch();
  grid->addLayout(inactivity_row, 0, 0, 1, 2);
  int index = 0;
  for (const MiscSwitch& entry : kMiscSwitches) {
    auto* check = Keep(entry.id, new QCheckBox(QString::fromUtf8(entry.text)));
    boxes_.emplace_back(entry.id, check);
    // Seven switches to a column, below the inactivity row. Entry 9 lands in row 3 (1 + 9 % 7) of
    // column 1 (9 / 7). The fourteen entries fill two columns exactly, so a fifteenth would open a
    // third.
    grid->addWidget(check, 1 + index % 7, index / 7);
    ++index;
  }
  layout->addWidget(features);
  layout->addStretch();

  connect(inactivity, &QCheckBox::clicked, this, [this, inactivity] {
    max_minutes_->setEnabled(inactivity->isChecked());
    // Offers 60 minutes only when the edit is empty, so a number typed earlier survives switching
    // the box off and on.
    if (inactivity->isChecked() && max_minutes_->text().isEmpty()) {
      max_minutes_->setText(QStringLiteral("60"));
    }
  });
}

QCheckBox* COfficeOptionsMiscPage::Box(int id) const { return Find(boxes_, id); }

// Takes the values from `MiscPageValuesOf()`, which already holds the numbers as text. Harvesting
// an untouched page then gives back what the policy had and leaves `Changed` clear.
void COfficeOptionsMiscPage::OnInitDialog() {
  const MiscPageValues values = MiscPageValuesOf(policy_);
  // The second argument is the value stored in the policy. Selection goes through `findData()`, so
  // the items may be reordered but their numbers must stay.
  method_->addItem(QStringLiteral("DoD 5220.22-M (3 pass)"), 0);
  method_->addItem(QStringLiteral("Pseudorandom Data (1 pass)"), 1);
  method_->setCurrentIndex(method_->findData(values.method));
  repetitions_->setText(QString::fromStdString(values.repetitions));
  Box(kPolicyForceInactivity)->setChecked(values.force_inactivity);
  max_minutes_->setText(QString::fromStdString(values.max_minutes));
  max_minutes_->setEnabled(values.force_inactivity);
  for (const MiscSwitch& entry : kMiscSwitches) Box(entry.id)->setChecked(values.*entry.member);
}

MiscPageValues COfficeOptionsMiscPage::Values() const {
  MiscPageValues values;
  values.method = method_->currentData().toInt();
  values.repetitions = repetitions_->text().toStdString();
  values.force_inactivity = Box(kPolicyForceInactivity)->isChecked();
  values.max_minutes = max_minutes_->text().toStdString();
  // The mirror of the loop in `OnInitDialog()`, writing through the same member pointers.
  for (const MiscSwitch& entry : kMiscSwitches) values.*entry.member = Box(entry.id)->isChecked();
  return values;
}

PageCheck COfficeOptionsMiscPage::Problem() const { return ValidateMiscPage(Values()); }

void COfficeOptionsMiscPage::HarvestData() { HarvestMiscPage(Values(), policy_); }

}  // namespace vaulder_app
