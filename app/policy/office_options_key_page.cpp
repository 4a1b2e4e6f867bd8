/*
 * Shows the key expiry, password reset and account recovery settings of an office policy and
 * collects the user's edits. OnInitDialog copies the policy into the widgets, the handlers then
 * work on widgets and flags rather than on the policy, and Values() takes a snapshot that
 * Problem() checks and HarvestData() writes back. Flags carry what the widgets can't show, such as
 * whether the questions are the built-in ones and whether the agents list could be read. One of
 * them, editing_rows_, is set while code fills question rows, because Qt reports such changes
 * through the same signal as the user's edits.
 */
#include "app/policy/office_options_key_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/policy/policy_controls.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/sorted_array.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

// Item data role for the last accepted text of a question row. OnQuestionEdited needs it to undo a
// refused entry, since by then the visible text is already overwritten.
constexpr int kOldText = Qt::UserRole + 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QTreeWidget* MakeList(const QStringList& columns) {
  auto* list = new QTreeWidget;
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->header()->setSectionsClickable(false);
  return list;
}

}  // namespace

// Check boxes are connected to clicked, which Qt emits for clicks but not for setChecked(), so
// OnInitDialog has to set the dependent controls itself. The total's valueChanged also fires on
// setValue(), hence the IsInitialising() test in OnTotalChanged.
COfficeOptionsKeyPage::COfficeOptionsKeyPage(PageSheet& sheet, COfficeOptions& policy,
                                             PolicyServices& services)
    : COfficeOptionsPropertyPage(sheet, policy), services_(services) {
  auto* layout = new QVBoxLayout(this);
  auto* expiry_row = new QHBoxLayout;
  expiry_ = Keep(kPolicyKeyExpiry, new QCheckBox(QStringLiteral("Key Expiry:")));
  expiry_months_ = Keep(kPolicyKeyExpiryMonths, new QLineEdit);
  // Only keeps the entry numeric and short. 0 or 75 can still be typed; the real limit of 1 to 60
  // is applied by ValidateKeyPage.
  expiry_months_->setValidator(new QIntValidator(0, 999999, expiry_months_));
  expiry_months_->setMaximumWidth(60);
  expiry_row->addWidget(expiry_);
  expiry_row->addWidget(expiry_months_);
  expiry_row->addWidget(new QLabel(QStringLiteral("months")));
  expiry_row->addStretch();
  layout->addLayout(expiry_row);

  reset_ = Keep(kPolicyPasswordReset, new QCheckBox(QStringLiteral("Enable Password Reset")));
  layout->addWidget(reset_);
  layout->addWidget(new QLabel(QStringLiteral("Suggested questions:")));
  auto* questions_row = new QHBoxLayout;
  questions_ = MakeList({QStringLiteral("Question")});
  questions_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  questions_row->addWidget(questions_, 1);
  auto* question_buttons = new QVBoxLayout;
  for (const auto& [id, text] : {std::pair{kPolicyAddQuestion, "&Add..."},
                                 {kPolicyEditQuestion, "&Edit..."},
                                 {kPolicyRemoveQuestion, "&Remove"},
                                 {kPolicyResetQuestions, "Re&set All"}}) {
    auto* button = Keep(id, new QPushButton(QString::fromUtf8(text)));
    buttons_.emplace_back(id, button);
    question_buttons->addWidget(button);
  }
  question_buttons->addStretch();
  questions_row->addLayout(question_buttons);
  layout->addLayout(questions_row, 1);

  recovery_ =
      Keep(kPolicyAccountRecovery, new QCheckBox(QStringLiteral("Enable Account Recovery")));
  layout->addWidget(recovery_);
  auto* numbers = new QGridLayout;
  total_ = Keep(kPolicyTotalAgents, new QSpinBox);
  threshold_ = Keep(kPolicyThresholdAgents, new QSpinBox);
  for (QSpinBox* spin : {total_, threshold_}) spin->setMinimumWidth(70);
  numbers->addWidget(new QLabel(QStringLiteral("Total Number of Recovery Agents:")), 0, 0);
  numbers->addWidget(total_, 0, 1);
  numbers->addWidget(new QLabel(QStringLiteral("Threshold Number of Recovery Agents:")), 1, 0);
  numbers->addWidget(threshold_, 1, 1);
  numbers->setColumnStretch(2, 1);
  layout->addLayout(numbers);
  layout->addWidget(new QLabel(QStringLiteral("Default Recovery Agents:")));
  auto* agents_row = new QHBoxLayout;
  agents_ = MakeList({QStringLiteral("User Name"), QStringLiteral("Full Name"),
                      QStringLiteral("Security Officer")});
  // Agent rows move to their place by user name as they are inserted, so a row's index doesn't
  // follow the order of the AddAgentRow calls.
  agents_->setSortingEnabled(true);
  agents_->sortByColumn(0, Qt::AscendingOrder);
  agents_row->addWidget(agents_, 1);
  auto* agents_button =
      Keep(kPolicyAddRemoveAgents, new QPushButton(QStringLiteral("A&dd/Remove...")));
  buttons_.emplace_back(kPolicyAddRemoveAgents, agents_button);
  auto* agents_buttons = new QVBoxLayout;
  agents_buttons->addWidget(agents_button);
  agents_buttons->addStretch();
  agents_row->addLayout(agents_buttons);
  layout->addLayout(agents_row, 1);

  connect(expiry_, &QCheckBox::clicked, this,
          [this] { expiry_months_->setEnabled(expiry_->isChecked()); });
  connect(reset_, &QCheckBox::clicked, this, [this] { OnPasswordResetClicked(); });
  connect(questions_, &QTreeWidget::itemSelectionChanged, this,
          [this] { OnQuestionSelectionChanged(); });
  connect(questions_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { OnQuestionEdited(item, column); });
  connect(Button(kPolicyAddQuestion), &QPushButton::clicked, this, [this] { OnAddQuestion(); });
  connect(Button(kPolicyEditQuestion), &QPushButton::clicked, this, [this] { OnEditQuestion(); });
  connect(Button(kPolicyRemoveQuestion), &QPushButton::clicked, this,
          [this] { OnRemoveQuestion(); });
  connect(Button(kPolicyResetQuestions), &QPushButton::clicked, this,
          [this] { OnResetQuestions(); });
  connect(recovery_, &QCheckBox::clicked, this, [this] { OnRecoveryClicked(); });
  connect(total_, &QSpinBox::valueChanged, this, [this](int total) { OnTotalChanged(total); });
  connect(agents_button, &QPushButton::clicked, this, [this] { OnAddRemoveAgents(); });
}

// Returns null for an id the constructor didn't put in buttons_. Callers in this class use the
// result without a test, so an id they pass must be registered there first.
QPushButton* COfficeOptionsKeyPage::Button(int id) const {
  for (const auto& [button_id, button] : buttons_) {
    if (button_id == id) return button;
  }
  return nullptr;
}

void COfficeOptionsKeyPage::OnInitDialog() {
  // -1 stands for keys that don't expire and is shown as an unticked box with an empty, disabled
  // field.
  const bool expires = policy_.KeyExpiryMonths != -1;
  expiry_->setChecked(expires);
  expiry_months_->setText(expires ? QString::number(policy_.KeyExpiryMonths) : QString());
  expiry_months_->setEnabled(expires);
  // The threshold spin gets the agent count as its maximum and would silently clip a larger
  // threshold, so an inconsistent policy stops here instead.
  if (policy_.RecoveryThreshold > policy_.RecoveryAgentCount) {
    VAULDER_FATAL("COfficeOptionsKeyPage::OnInitDialog");
  }
  reset_->setChecked(policy_.PasswordResetMode == 1);
  std::vector<std::string> questions;
  policy_.GetPasswordResetQuestions(questions);
  editing_rows_ = true;
  for (const std::string& question : questions) AddQuestionRow(question);
  editing_rows_ = false;
  OnPasswordResetClicked();

  const bool recovery = policy_.AccountRecoveryMode == 1;
  recovery_->setChecked(recovery);
  // Ranges go before values, as a spin box clips a value to its current range: with Qt's default
  // maximum of 99, a total of 150 would become 99.
  total_->setRange(2, 255);
  if (recovery) {
    total_->setValue(policy_.RecoveryAgentCount);
    // Set here directly because OnTotalChanged does nothing while the page is initialising. With 5
    // agents and a threshold of 3 the spin runs from 2 to 5 and shows 3.
    threshold_->setRange(2, policy_.RecoveryAgentCount);
    threshold_->setValue(policy_.RecoveryThreshold);
  } else {
    total_->setValue(2);
    threshold_->setRange(2, 2);
    threshold_->setValue(2);
  }
  total_->setEnabled(recovery);
  threshold_->setEnabled(recovery);
  Button(kPolicyAddRemoveAgents)->setEnabled(recovery);

  std::unique_ptr<vaulder_user_info> users;
  if (!services_.GetUserInfo(users)) {
    // Values() passes this flag on, so HarvestKeyPage leaves the stored agents alone while
    // recovery is on. A later confirmed choice in OnAddRemoveAgents sets it back.
    agents_known_ = false;
    return;
  }
  std::vector<std::string> names = policy_.DefaultRecoveryAgents;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return vaulder::CompareStringsNoCase(&a, &b) < 0;
  });
  for (const std::string& name : names) {
    const vaulder_user* user = users->lookup(name, false);
    if (user != nullptr && Qualifies(*user)) {
      AddAgentRow(*user);
      continue;
    }
    // The flag is still false only for the first agent left out, so three dropped agents give one
    // message.
    if (!agents_left_out_) {
      vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          QStringLiteral("One or more users in the default recovery agents list have been "
                         "disabled or have insufficient keys.\nThese users will be removed from "
                         "the list."),
          QMessageBox::Warning, QMessageBox::Ok);
    }
    agents_left_out_ = true;
  }
}

void COfficeOptionsKeyPage::OnInitialisationEnded() {
  if (agents_left_out_) MarkPageChanged();
}

// The key test uses the expiry stored in the policy, not the one typed on this page, so an edited
// expiry has no effect on agents until it is harvested.
bool COfficeOptionsKeyPage::Qualifies(const vaulder_user& user) const {
  return user.is_enabled() && user.get_key_set_count() > 0 &&
         user.has_usable_key(policy_.KeyExpiryMonths);
}

// Expects the caller to have set editing_rows_, as setting data on a row already in the tree emits
// itemChanged. The text is stored twice so that the first edit has an old text to compare with.
void COfficeOptionsKeyPage::AddQuestionRow(const std::string& text) {
  auto* row = new QTreeWidgetItem(questions_, QStringList{Q(text)});
  row->setData(0, kOldText, Q(text));
  row->setFlags(row->flags() | Qt::ItemIsEditable);
}

void COfficeOptionsKeyPage::AddAgentRow(const vaulder_user& user) {
  new QTreeWidgetItem(agents_, QStringList{Q(user.get_username()), Q(user.get_full_name()),
                                           user.is_security_officer() ? QStringLiteral("Yes")
                                                                      : QStringLiteral("No")});
}

// Switching on first enables all four buttons; OnQuestionSelectionChanged then disables Edit and
// Remove again if no row is selected.
void COfficeOptionsKeyPage::OnPasswordResetClicked() {
  const bool on = reset_->isChecked();
  questions_->setEnabled(on);
  for (int id :
       {kPolicyAddQuestion, kPolicyEditQuestion, kPolicyRemoveQuestion, kPolicyResetQuestions})
    Button(id)->setEnabled(on);
  if (on) OnQuestionSelectionChanged();
}

void COfficeOptionsKeyPage::OnQuestionSelectionChanged() {
  const bool selected = !questions_->selectedItems().isEmpty() && reset_->isChecked();
  Button(kPolicyEditQuestion)->setEnabled(selected);
  Button(kPolicyRemoveQuestion)->setEnabled(selected);
}

void COfficeOptionsKeyPage::OnAddQuestion() {
  editing_rows_ = true;
  AddQuestionRow("New Question");
  editing_rows_ = false;
  QTreeWidgetItem* row = questions_->topLevelItem(questions_->topLevelItemCount() - 1);
  questions_->setFocus();
  questions_->setCurrentItem(row);
  questions_->editItem(row, 0);
  // The rows may no longer match the built-in questions, so the harvest has to store them as a
  // custom list.
  reset_to_built_in_ = false;
}

// Only opens the editor; the typed text comes back later through itemChanged to OnQuestionEdited.
void COfficeOptionsKeyPage::OnEditQuestion() {
  const QList<QTreeWidgetItem*> selected = questions_->selectedItems();
  if (selected.isEmpty() || !reset_->isChecked()) return;
  questions_->setFocus();
  questions_->editItem(selected.first(), 0);
}

void COfficeOptionsKeyPage::OnRemoveQuestion() {
  const QList<QTreeWidgetItem*> selected = questions_->selectedItems();
  if (selected.isEmpty()) return;
  // Deleting the item also takes it out of the tree. The pointer in selected dangles from here on
  // and must not be used again.
  delete selected.first();
  reset_to_built_in_ = false;
  OnQuestionSelectionChanged();
}

void COfficeOptionsKeyPage::OnResetQuestions() {
  if (vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          QStringLiteral("Are you sure you want to reset to the default questions?"),
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  // The defaults become rows for display only. The flag set below makes the harvest store an empty
  // custom list instead of these texts, until an added, removed or edited question clears it.
  std::vector<std::string> questions;
  COfficeOptions::GetDefaultPasswordResetQuestions(questions);
  editing_rows_ = true;
  questions_->clear();
  for (const std::string& question : questions) AddQuestionRow(question);
  editing_rows_ = false;
  reset_to_built_in_ = true;
  OnQuestionSelectionChanged();
}

void COfficeOptionsKeyPage::OnQuestionEdited(QTreeWidgetItem* item, int column) {
  if (editing_rows_) return;
  if (item == nullptr || column != 0)
    VAULDER_FATAL("COfficeOptionsKeyPage::OnEndLabelEditQuestionsList");
  const QString typed = item->text(0);
  const QString old_text = item->data(0, kOldText).toString();
  const QString trimmed = typed.trimmed();
  // Blank or unchanged text is refused without a message: with the old text "Pet?", an entry of "
  // Pet? " trims to the same and the row returns to "Pet?".
  bool accepted = !trimmed.isEmpty() && trimmed != old_text;
  if (accepted) {
    for (int i = 0; i < questions_->topLevelItemCount(); ++i) {
      QTreeWidgetItem* other = questions_->topLevelItem(i);
      if (other != item && other->text(0) == trimmed) {
        vaulder_gui::MessageBoxes().Show(this, QStringLiteral("Vaulder"),
                                         QStringLiteral("This question already exists."),
                                         QMessageBox::Warning, QMessageBox::Ok);
        accepted = false;
        break;
      }
    }
  }
  // Both setData() and setText() emit itemChanged again; the flag makes that nested call return at
  // once.
  editing_rows_ = true;
  if (accepted) {
    item->setData(0, kOldText, typed);
  } else {
    item->setText(0, old_text);
  }
  editing_rows_ = false;
  if (!accepted) return;
  reset_to_built_in_ = false;
  MarkPageChanged();
}

// The numbers and agents keep their values, so ticking the box again brings them back;
// HarvestKeyPage ignores them while it is unticked.
void COfficeOptionsKeyPage::OnRecoveryClicked() {
  const bool on = recovery_->isChecked();
  total_->setEnabled(on);
  threshold_->setEnabled(on);
  Button(kPolicyAddRemoveAgents)->setEnabled(on);
}

// Lowering the total from 6 to 4 turns a threshold of 5 into 4; raising it again widens the range
// but leaves the threshold at 4.
void COfficeOptionsKeyPage::OnTotalChanged(int total) {
  if (IsInitialising()) return;
  // The spin's new maximum lowers a threshold above it to the total.
  threshold_->setRange(2, std::max(2, total));
}

void COfficeOptionsKeyPage::OnAddRemoveAgents() {
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  if (!services_.GetUserInfo(users) || !services_.GetShareGroups(groups)) return;
  vaulder_object_share_list share_list;
  for (int i = 0; i < agents_->topLevelItemCount(); ++i) {
    const std::string name = agents_->topLevelItem(i)->text(0).toStdString();
    // The user list has been read anew, so rows are checked again and users who stopped qualifying
    // aren't passed to the picker.
    const vaulder_user* user = users->lookup(name, false);
    if (user != nullptr && Qualifies(*user)) {
      share_list.set_permissions(name, vaulder_object_share_list::kReader);
    }
  }
  const int result = services_.PickShareList("Default Recovery Agents",
                                             "Select the default recovery agents:", share_list,
                                             *users, *groups, 0, this);
  if (result != 1) return;
  agents_->clear();
  int32_t position = share_list.get_first_share_position();
  // A position of -1 ends the walk. The permissions are fetched only because the call returns
  // them: being in the list is what counts.
  while (position != -1) {
    std::string name;
    uint32_t permissions = 0;
    share_list.get_next_share(&position, &name, &permissions);
    if (const vaulder_user* user = users->lookup(name, false)) AddAgentRow(*user);
  }
  // The rows are now a confirmed choice, so they may replace the stored agents even if the first
  // read of the user list failed.
  agents_known_ = true;
  MarkPageChanged();
}

// Numbers are handed over as text because ValidateKeyPage parses text, which keeps an empty months
// field distinct from 0. Disabled controls are read too; the receiver decides by the check boxes
// what counts.
KeyPageValues COfficeOptionsKeyPage::Values() const {
  KeyPageValues values;
  values.expiry = expiry_->isChecked();
  values.expiry_months = expiry_months_->text().toStdString();
  values.password_reset = reset_->isChecked();
  for (int i = 0; i < questions_->topLevelItemCount(); ++i) {
    values.questions.push_back(questions_->topLevelItem(i)->text(0).toStdString());
  }
  values.reset_to_built_in = reset_to_built_in_;
  values.account_recovery = recovery_->isChecked();
  values.total_agents = std::to_string(total_->value());
  values.threshold_agents = std::to_string(threshold_->value());
  for (int i = 0; i < agents_->topLevelItemCount(); ++i) {
    values.agents.push_back(agents_->topLevelItem(i)->text(0).toStdString());
  }
  values.agents_known = agents_known_;
  return values;
}

PageCheck COfficeOptionsKeyPage::Problem() const { return ValidateKeyPage(Values()); }

// HarvestKeyPage repeats the check and ends in a fatal error on bad values, so Problem() has to
// come back empty first.
void COfficeOptionsKeyPage::HarvestData() { HarvestKeyPage(Values(), policy_); }

}  // namespace vaulder_app
