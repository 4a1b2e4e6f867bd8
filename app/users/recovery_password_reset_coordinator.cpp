/*
 * Takes a Security Officer through resetting another user's password: one dialog picks the user,
 * then a wizard checks the answers to his questions and shows a temporary password.
 * DoPasswordResetCoordinatorWizard owns the questions and answers and lends them to the wizard,
 * whose first page fills both, while the last page fills the caller's password. The engine
 * recovers the user's key only after the wizard has closed with kRecoveryFinish, so that call
 * needs all three values intact.
 */
#include "app/users/recovery_password_reset_coordinator.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "app/users/dialog_support.h"
#include "app/users/recovery_rules.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_qa_rows.h"
#include "app/users/security_rules.h"
#include "app/users/security_seams.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr char kWizardCaption[] = "Vaulder - Password Reset Coordinator Wizard";
constexpr char kDialogSettings[] = "Dialog Settings";
constexpr char kTargetPlacement[] = "Password Reset Coordinator Target Selection";

// The label has no parent yet; the layout it is added to hands it to the page or dialog.
QLabel* Wrapped(const char* text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// ---- Target selection ----

PasswordResetCoordinatorTargetSelectionDialog::PasswordResetCoordinatorTargetSelectionDialog(
    const vaulder_user_info& users, QWidget* parent, std::string& target_name,
    SecurityCentral& central)
    : vaulder_gui::CResizeDialog(parent),
      vaulder_gui::RegisteredDialog(this, true),
      users_(users),
      target_name_(target_name),
      central_(central),
      listed_(std::make_unique<vaulder_user_info>()),
      show_flat_(new QCheckBox("Show flat list")),
      ok_(new QPushButton("OK")) {
  setWindowTitle("Vaulder - Password Reset Coordinator");
  show_flat_->setObjectName("1394");
  // listed_ is still empty here. The tree keeps working on this same object, which OnInitDialog
  // fills before it calls FillTree.
  tree_ = new CUsersTreeCtrl(listed_.get(), central_.GetOfficeName(), &central_.Users(), this);
  tree_->setObjectName("1042");
  // One user is wanted, so the choice is the selected row and not a set of ticks.
  tree_->tree().settings().no_check_boxes = true;
  tree_->tree().settings().no_permissions_column = true;
  auto* cancel = new QPushButton("Cancel");
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &PasswordResetCoordinatorTargetSelectionDialog::accept);
  connect(cancel, &QPushButton::clicked, this,
          &PasswordResetCoordinatorTargetSelectionDialog::reject);
  connect(show_flat_, &QCheckBox::toggled, this, [this](bool flat) {
    if (flat != tree_->tree().settings().flat) tree_->SwitchFlatForHost(flat);
  });
  // Keeps OK in step with the selection, which can also move to a row that is not a user.
  tree_->on_selection_changed = [this](UsersTreeNode*) { OnSelectionChanged(); };
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(show_flat_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addWidget(HelpButton());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Wrapped("Below are the users for whom Password Reset is possible.\nSelect "
              "the user whose password is to be reset:"));
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  resize(520, 420);
}

PasswordResetCoordinatorTargetSelectionDialog::~PasswordResetCoordinatorTargetSelectionDialog() {
  // The tree shows the listed users: it goes first.
  delete tree_;
}

void PasswordResetCoordinatorTargetSelectionDialog::OnInitDialog() {
  vaulder_gui::CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  // Nothing is listed before the officer has passed the password check.
  if (!PassPasswordCheckFirst(*this, central_.Engine(),
                              "PasswordResetCoordinatorTargetSelectionDialog::OnInitDialog")) {
    return;
  }
  const std::string officer = central_.GetUserName();
  users_.lookup(officer, true);
  // The list lives in a variable: a range over the temporary's member would outlive it.
  const std::unique_ptr<vaulder_user_info> targets = PasswordResetTargets(users_, officer);
  // targets ends with this method while the tree goes on showing its rows, so listed_ gets copies
  // of its own.
  for (const auto& user : targets->get_users()) listed_->add(user->clone());
  tree_->InitColumns(false, false);
  tree_->FillTree("");
  show_flat_->setEnabled(tree_->tree().HasSections());
  // A freshly filled tree has no choice to confirm; OnSelectionChanged enables the button once a
  // user is selected.
  ok_->setEnabled(false);
  LoadPlacement(parentWidget(), kDialogSettings, kTargetPlacement);
}

void PasswordResetCoordinatorTargetSelectionDialog::OnSelectionChanged() {
  const UsersTreeNode* node = tree_->SelectedNode();
  ok_->setEnabled(node != nullptr && node->IsUser());
}

// Tests the selection again, because this slot can be called without the button. The caller's
// target_name_ is written only on success, so after a cancel it still holds what it held before.
void PasswordResetCoordinatorTargetSelectionDialog::accept() {
  const UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr || !node->IsUser()) return;
  const std::string name = node->user->get_username();
  // An empty name would leave the caller with OK but no target, so it is treated as a programming
  // error.
  if (name.empty()) VAULDER_FATAL("PasswordResetCoordinatorTargetSelectionDialog::OnOK");
  target_name_ = name;
  SavePlacement(kDialogSettings, kTargetPlacement);
  done(kIdOk);
}

void PasswordResetCoordinatorTargetSelectionDialog::reject() {
  SavePlacement(kDialogSettings, kTargetPlacement);
  done(kIdCancel);
}

// ---- The temporary password ----

TemporaryPasswordPage::TemporaryPasswordPage(const char* text, SecurityCentral& central,
                                             ObfuscatedString& password)
    : central_(central),
      password_(password),
      user_name_(new QLabel),
      password_edit_(new vaulder_gui::CSecureEditEx) {
  user_name_->setObjectName("1054");
  password_edit_->setObjectName("1437");
  // The officer reads it out to the user.
  password_edit_->ShowForReadingOut();
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Username:"), 0, 0);
  grid->addWidget(user_name_, 0, 1);
  grid->addWidget(new QLabel("Password:"), 1, 0);
  grid->addWidget(password_edit_, 1, 1);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Wrapped(text));
  layout->addLayout(grid);
  layout->addStretch(1);
}

// Clears the text still shown in the box. The password itself belongs to the caller and stays
// there for the recovery.
TemporaryPasswordPage::~TemporaryPasswordPage() { password_edit_->ClearText(); }

void TemporaryPasswordPage::initializePage() {
  // The user's keys are recovered under this password: there is no going back from here, and
  // the only way on is Finish.
  if (QWizard* sheet = wizard()) {
    sheet->setOption(QWizard::NoBackButtonOnLastPage, true);
    sheet->setOption(QWizard::NoCancelButtonOnLastPage, true);
  }
  user_name_->setText(QString::fromStdString(target_name_));
  // One password per page: entering the page again must not replace the one the officer may have
  // read out.
  if (drawn_) return;
  drawn_ = true;
  WaitCursor wait;
  // password_ is the caller's string, so the value shown here is the same one the recovery later
  // uses.
  if (central_.Engine().make_temporary_passphrase(password_)) {
    password_edit_->SetSecureText(password_);
  }
}

// ---- Questions ----

PasswordResetCoordinatorPageQuestions::PasswordResetCoordinatorPageQuestions(
    PasswordResetCoordinatorWizard& sheet)
    : sheet_(sheet),
      mask_(new QPushButton("&Mask")),
      caps_(new vaulder_gui::CcapsButton("Caps Lock")) {
  setProperty("caption", QString(kWizardCaption));
  mask_->setObjectName("1113");
  mask_->setCheckable(true);
  caps_->setObjectName("1112");
  auto* grid = new QGridLayout;
  for (int row = 0; row < kPasswordResetQuestionCount; ++row) {
    questions_[row] = new QLineEdit;
    // The officer may read and copy the questions but not change them, as they are sent back to
    // the engine with the answers.
    questions_[row]->setReadOnly(true);
    questions_[row]->setObjectName(QString::number(kQuestionBoxIds[row]));
    answers_[row] = new vaulder_gui::CSecureEditEx;
    answers_[row]->setObjectName(QString::number(kAnswerBoxIds[row]));
    // Matches the Mask button, which starts unchecked; the toggled handler below keeps the two
    // opposite from then on.
    answers_[row]->SetUnmasked(true);
    grid->addWidget(new QLabel(QString("%1.").arg(row + 1)), row, 0);
    grid->addWidget(questions_[row], row, 1);
    grid->addWidget(answers_[row], row, 2);
  }
  QHBoxLayout* boxes = MaskAndCapsRow(*grid, mask_, caps_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Wrapped("To reset the password, the user must privately review and provide "
              "the correct answers to these questions."));
  layout->addLayout(grid);
  layout->addLayout(boxes);
  layout->addStretch(1);
  connect(mask_, &QPushButton::toggled, this, [this](bool masked) {
    for (auto* answer : answers_) answer->SetUnmasked(!masked);
  });
}

// Loads the questions once, even if the wizard enters the page again, so that answers already
// typed stay beside their questions. usable_ stays false on both early returns, and validatePage
// then refuses to go on.
void PasswordResetCoordinatorPageQuestions::initializePage() {
  if (initialised_) return;
  initialised_ = true;
  caps_->FollowCapsLock();
  std::vector<ObfuscatedString> questions;
  if (!sheet_.central().Engine().get_password_reset_questions(sheet_.target(), questions)) return;
  // The material is the target's record as the server holds it: a count the page cannot show
  // leaves only Cancel.
  if (questions.size() != kPasswordResetQuestionCount) {
    vaulder::WriteLogLine(
        "PasswordResetCoordinatorPageQuestions::OnInitDialog: the target's material holds " +
        std::to_string(questions.size()) + " questions");
    return;
  }
  for (int row = 0; row < kPasswordResetQuestionCount; ++row) {
    std::string text;
    for (int32_t i = 0; i < questions[row].GetLength(); ++i)
      text.push_back(questions[row].GetAt(i));
    questions_[row]->setText(QString::fromStdString(text));
    // A long question can be wider than its box; the tooltip shows it whole.
    questions_[row]->setToolTip(questions_[row]->text());
  }
  // Moved only after the loop has read the texts. The sheet's copy serves both the check in
  // validatePage and the recovery.
  sheet_.questions() = std::move(questions);
  usable_ = true;
  // QWizard asks again whether the page is complete when it gets this signal, so usable_ has to be
  // set before.
  emit completeChanged();
}

// QWizard calls this on Next and stays on the page when it returns false. The answers are
// collected in row order, so each has the same index as its question.
bool PasswordResetCoordinatorPageQuestions::validatePage() {
  if (!usable_) return false;
  WaitCursor wait;
  std::vector<ObfuscatedString>& answers = sheet_.answers();
  // Wipes what an earlier try left before the vector lets go of it. Without the clear, a second
  // try would append its answers behind the wrong ones.
  for (ObfuscatedString& answer : answers) answer.Empty();
  answers.clear();
  for (int row = 0; row < kPasswordResetQuestionCount; ++row) {
    ObfuscatedString answer;
    answers_[row]->GetSecureText(answer);
    // Stops at the first empty box, before the engine is asked. The answers gathered so far stay
    // in the sheet until the next try wipes them.
    if (answer.GetLength() == 0) {
      vaulder_gui::ShowBalloonTip(answers_[row], "Invalid Answer", "All answers must be filled in.",
                                  this, style()->standardIcon(QStyle::SP_MessageBoxWarning));
      answers_[row]->setFocus();
      return false;
    }
    answers.push_back(std::move(answer));
  }
  // Two results are kept apart: a false return means the check could not be made, while correct
  // tells whether the answers matched. Only a mismatch brings the message below.
  bool correct = false;
  if (!sheet_.central().Engine().check_password_reset_questions_and_answers(
          sheet_.target(), sheet_.questions(), answers, correct)) {
    return false;
  }
  if (!correct) {
    EditorBox(this, "One or more of the answers entered are incorrect.", QMessageBox::Warning);
    return false;
  }
  // The accepted answers stay in the sheet, because the recovery needs them again.
  return true;
}

// ---- The wizard ----

PasswordResetCoordinatorWizard::PasswordResetCoordinatorWizard(
    std::vector<ObfuscatedString>& questions, std::vector<ObfuscatedString>& answers,
    ObfuscatedString& temporary_password, vaulder_user& target, SecurityCentral& central,
    QWidget* parent)
    : vaulder_gui::VaulderWizard(parent),
      vaulder_gui::RegisteredPropertySheet(this),
      questions_(questions),
      answers_(answers),
      target_(target),
      central_(central),
      questions_page_(new PasswordResetCoordinatorPageQuestions(*this)),
      final_page_(new TemporaryPasswordPage(
          "The user's password has been reset.  The user's private signing keys are lost in the "
          "recovery process.  The user will be prompted to generate new keys at the start of the "
          "next session.  The user must enter the following temporary password to log in.",
          central, temporary_password)) {
  setWindowTitle(kWizardCaption);
  setOption(QWizard::NoBackButtonOnLastPage, true);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  final_page_->setFinalPage(true);
  // The name has to be set before the last page opens, since its initializePage copies it into the
  // label.
  final_page_->SetTargetName(target.get_username());
  // The order of adding is the order of the pages: the password page can be reached only through a
  // successful validatePage.
  addPage(questions_page_);
  addPage(final_page_);
  resize(620, 380);
}

void PasswordResetCoordinatorWizard::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
}

// Ends with kRecoveryFinish in place of the standard accepted code, and that is the value
// DoPasswordResetCoordinatorWizard tests for.
void PasswordResetCoordinatorWizard::accept() { done(kRecoveryFinish); }

// Returns kRecoveryFinish only if the wizard was finished and the engine then recovered the key; a
// failed recovery becomes kIdCancel. Any other wizard result is passed on unchanged.
int DoPasswordResetCoordinatorWizard(ObfuscatedString& temporary_password, QWidget* parent,
                                     SecurityCentral& central, vaulder_user& target) {
  // Declared outside the block because the wizard holds references to them and the recovery still
  // needs them afterwards. The block destroys the wizard, and with it the shown password, before
  // the engine is called.
  std::vector<ObfuscatedString> questions;
  std::vector<ObfuscatedString> answers;
  int result = 0;
  {
    PasswordResetCoordinatorWizard wizard(questions, answers, temporary_password, target, central,
                                          parent);
    result = wizard.exec();
  }
  if (result == kRecoveryFinish) {
    // A key must not be recovered under an empty password, so finishing without one is fatal.
    if (temporary_password.GetLength() == 0) VAULDER_FATAL("DoPasswordResetCoordinatorWizard");
    WaitCursor wait;
    result = central.Engine().recover_user_encryption_master_key_by_password_reset(
                 target, questions, answers, temporary_password)
                 ? kRecoveryFinish
                 : kIdCancel;
  }
  // Runs after a cancel and after a failed recovery as well. The temporary password is left to the
  // caller.
  for (ObfuscatedString& answer : answers) answer.Empty();
  return result;
}

}  // namespace vaulder_app
