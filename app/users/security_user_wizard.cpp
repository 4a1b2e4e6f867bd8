/*
 * Runs a modal wizard in which a user replaces a temporary password and, when office policy
 * enables password reset, chooses questions and answers for recovering it. DoUserSecurityWizard
 * creates the buffer for the password and lends it to the sheet, together with the caller's
 * question and answer lists. The entry pages write to these when Next is pressed, and the
 * questions page reads back the password stored by the page before it. One-time setup sits in
 * initializePage, while OnSetActive, driven by the sheet's page-change signal, resets a page on
 * each visit. Both entry pages stay incomplete until their Read Me has been shown.
 */
#include "app/users/security_user_wizard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_rules.h"
#include "app/users/security_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/records/user.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr int kReadMePassword = 14;
constexpr int kReadMeQuestions = 15;
// Compared for equality with PasswordResetMode, so a mode of 2 leaves the questions page out just
// as 0 does.
constexpr int kPasswordResetEnabled = 1;
// The completion page's link to the maker's support pages.
constexpr char kSupportLink[] = "https://www.orrinvale.com/vaulder/support";

// The event type must be tested first, because the cast to QKeyEvent is valid only for key events.
// Qt reports the main Return key and the keypad Enter key as different codes, so both are checked.
bool IsEnterKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The label starts without a parent; the page takes ownership once the layout holding it is
// installed there.
QLabel* Text(const char* text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// The page is used only for its style's arrow icon. It does not become the label's parent here;
// that happens when the label's row joins the page layout.
QLabel* MakePointer(QWidget& page) {
  auto* label = new QLabel;
  label->setObjectName("1497");
  label->setPixmap(page.style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
  return label;
}

// Reaches only widgets that are already descendants of the page, so constructors call it last,
// after the rows have joined the page layout and their widgets have been reparented. A widget
// added later would bypass the page's eventFilter.
void FilterChildren(QWidget& page) {
  for (QWidget* child : page.findChildren<QWidget*>()) child->installEventFilter(&page);
}

}  // namespace

CUserSecurityPage::CUserSecurityPage(CUserSecurityDlg& sheet, uint16_t bitmap, const char* caption)
    : sheet_(sheet) {
  bitmap_number = bitmap;
  // Kept as a property so that the sheet can copy it to the window title when this page becomes
  // current.
  setProperty("caption", QString(caption));
}

// ---- First ----

CUserSecurityPageFirst::CUserSecurityPageFirst(CUserSecurityDlg& sheet)
    : CUserSecurityPage(sheet, 75, "Vaulder - User Security Wizard") {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Text("This wizard will guide you through the process of securing your Vaulder account."));
  layout->addStretch(1);
}

// ---- Password ----

CUserSecurityPagePassword::CUserSecurityPagePassword(CUserSecurityDlg& sheet)
    : CUserSecurityPage(sheet, 82, "Vaulder - User Security Wizard - Password"),
      fields_(new NewPasswordFields(sheet.user(), sheet.policy(), sheet.central())),
      read_me_(new QPushButton("&Read Me...")),
      view_policy_(new QPushButton("&View Policy...")),
      pointer_(MakePointer(*this)) {
  read_me_->setObjectName("1075");
  view_policy_->setObjectName("1176");
  auto* read_me_row = new QHBoxLayout;
  read_me_row->addWidget(Text("Please review the following advice before selecting your password:"),
                         1);
  read_me_row->addWidget(pointer_);
  read_me_row->addWidget(read_me_);
  auto* policy_row = new QHBoxLayout;
  policy_row->addWidget(Text("Click here to review the password security policy selected by "
                             "your Root Security Officer:"),
                        1);
  policy_row->addWidget(view_policy_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Text("Select a new, secret password to replace your temporary password.  "
           "This new password is not revealed to the Vaulder server or any other "
           "user."));
  layout->addLayout(read_me_row);
  layout->addLayout(policy_row);
  layout->addWidget(fields_, 1);
  connect(read_me_, &QPushButton::clicked, this, &CUserSecurityPagePassword::OnReadMe);
  connect(view_policy_, &QPushButton::clicked, this, [this] { sheet_.ShowPolicy(true, this); });
  // Edits are judged only once the Read Me has been shown; until then the page is incomplete
  // whatever the fields hold.
  fields_->on_change = [this] {
    if (read_me_done_) Check();
  };
  FilterChildren(*this);
}

void CUserSecurityPagePassword::initializePage() {
  // QWizard calls this again when the user goes Back and then Next, so the guard keeps the history
  // from being read twice and the fields from being disabled again after the Read Me has unlocked
  // them.
  if (initialised_) return;
  initialised_ = true;
  fields_->Caps()->FollowCapsLock();
  fields_->ReadHistory();
  fields_->SetEntryEnabled(false);
}

// Clears the entry on every visit, so a user who comes back to this page must type the password
// again. Before the Read Me has been shown, focus goes to its button, since the fields are still
// disabled.
void CUserSecurityPagePassword::OnSetActive() {
  fields_->Clear();
  if (read_me_done_) {
    Check();
  } else {
    acceptable_ = false;
    emit completeChanged();
    read_me_->setFocus();
  }
}

void CUserSecurityPagePassword::OnReadMe() {
  // A killed popup does not count as read: the page stays locked and the pointer stays visible.
  if (sheet_.central().ShowReadMe(kReadMePassword, sheet_.policy(), this) ==
      vaulder_gui::kPopupKilled) {
    return;
  }
  const bool first = !read_me_done_;
  read_me_done_ = true;
  pointer_->hide();
  // If the password history could not be read, the fields stay disabled even after the Read Me,
  // and validatePage refuses to move on.
  if (fields_->HistoryRead()) fields_->SetEntryEnabled(true);
  // Only the first reading needs a check, because edits made before it were not judged. Later
  // readings leave the current verdict in place.
  if (first) Check();
  emit completeChanged();
  fields_->NewPassword()->setFocus();
}

void CUserSecurityPagePassword::Check() {
  acceptable_ = fields_->UpdateValidity();
  emit completeChanged();
}

// QWizard asks again whenever completeChanged is emitted and enables Next from the result, so any
// change to either flag must be followed by that signal.
bool CUserSecurityPagePassword::isComplete() const { return read_me_done_ && acceptable_; }

// Explains the refusal in a balloon on the new password field, then clears the entry so that the
// user starts over.
void CUserSecurityPagePassword::Refuse(const char* text) {
  vaulder_gui::ShowBalloonTip(fields_->NewPassword(), kInvalidPasswordTitle, text, this,
                              style()->standardIcon(QStyle::SP_MessageBoxWarning));
  fields_->Clear();
  fields_->NewPassword()->setFocus();
}

// QWizard calls this on Next, and false keeps the user on the page. The password reaches the
// sheet's buffer only after every check has passed.
bool CUserSecurityPagePassword::validatePage() {
  if (!read_me_done_ || !fields_->HistoryRead()) return false;
  ObfuscatedString password;
  ObfuscatedString confirmation;
  fields_->GetTexts(password, confirmation);
  const bool configured = sheet_.policy().Configured;
  // Without a configured policy the failed rules are passed as 0, so whatever FailedRules would
  // report plays no part in the verdict.
  switch (CheckNewPassword(password, confirmation, configured ? fields_->FailedRules() : 0,
                           configured)) {
    case NewPasswordCheck::kEmpty:
      Refuse(kPasswordEmptyText);
      return false;
    case NewPasswordCheck::kMismatch:
      Refuse(kPasswordMismatchText);
      return false;
    case NewPasswordCheck::kPolicy: {
      const auto answer = vaulder_gui::MessageBoxes().Show(
          this, "Vaulder", "The password is invalid.\n\nDo you wish to view the Password Policy?",
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
      // An answer that is neither Yes nor No leaves the page as it is, with no balloon and the
      // typed text kept. Yes and No both end in Refuse; Yes shows the policy first.
      if (answer != QMessageBox::Yes && answer != QMessageBox::No) return false;
      if (answer == QMessageBox::Yes) sheet_.ShowPolicy(true, this);
      Refuse("Your password must conform to the Password Policy");
      return false;
    }
    case NewPasswordCheck::kAccepted:
      break;
  }
  password.SetToProtectedBuffer(sheet_.new_password());
  return true;
}

// Sees key presses before the page's child widgets do. Until the Read Me has been shown, Enter
// opens it, whichever child has focus; after that, Enter is swallowed while the password is
// unacceptable, so it cannot trigger a button. Returning true stops the event there.
bool CUserSecurityPagePassword::eventFilter(QObject* watched, QEvent* event) {
  if (IsEnterKey(event)) {
    if (!read_me_done_) {
      OnReadMe();
      return true;
    }
    if (!acceptable_) return true;
  }
  return CUserSecurityPage::eventFilter(watched, event);
}

// ---- Questions ----

CUserSecurityPageQA::CUserSecurityPageQA(CUserSecurityDlg& sheet)
    : CUserSecurityPage(sheet, 82, "Vaulder - User Security Wizard - Password Reset"),
      rows_(new QuestionAnswerRows),
      read_me_(new QPushButton("&Read Me...")),
      pointer_(MakePointer(*this)) {
  read_me_->setObjectName("1075");
  auto* read_me_row = new QHBoxLayout;
  read_me_row->addWidget(
      Text("Please review the following advice before selecting your questions:"), 1);
  read_me_row->addWidget(pointer_);
  read_me_row->addWidget(read_me_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      Text("Select a set of personal questions and secret answers that may be used "
           "to help you recover a forgotten password."));
  layout->addLayout(read_me_row);
  layout->addWidget(rows_);
  layout->addStretch(1);
  connect(read_me_, &QPushButton::clicked, this, &CUserSecurityPageQA::OnReadMe);
  FilterChildren(*this);
}

void CUserSecurityPageQA::initializePage() {
  // Filling the question lists and disabling the rows must happen once only; a repeat on re-entry
  // would lock rows that the Read Me had already enabled.
  if (initialised_) return;
  initialised_ = true;
  rows_->Caps()->FollowCapsLock();
  rows_->SetRowsEnabled(false);
  std::vector<std::string> questions;
  sheet_.policy().GetPasswordResetQuestions(questions);
  rows_->FillQuestions(sheet_.central().Session(), questions, "CUserSecurityPageQA::OnInitDialog");
}

// Questions and answers are cleared on every visit, including a return with Back, and must be
// entered again.
void CUserSecurityPageQA::OnSetActive() {
  rows_->ClearRows();
  emit completeChanged();
  if (!read_me_done_) read_me_->setFocus();
}

void CUserSecurityPageQA::OnReadMe() {
  if (sheet_.central().ShowReadMe(kReadMeQuestions, sheet_.policy(), this) ==
      vaulder_gui::kPopupKilled) {
    return;
  }
  read_me_done_ = true;
  pointer_->hide();
  rows_->SetRowsEnabled(true);
  emit completeChanged();
  rows_->Question(0)->setFocus();
}

// Unlike the password page, this one does not judge its contents while the user types. Next is
// available once the Read Me has been shown, and blank or unsuitable rows are caught in
// validatePage.
bool CUserSecurityPageQA::isComplete() const { return read_me_done_; }

bool CUserSecurityPageQA::validatePage() {
  if (!read_me_done_) return false;
  // Emptied before each attempt so that entries from an earlier pass, kept when the user went
  // Back, do not mix with the new ones.
  sheet_.questions().clear();
  sheet_.answers().clear();
  std::vector<ObfuscatedString> questions;
  std::vector<ObfuscatedString> answers;
  rows_->GetTexts(questions, answers);
  ObfuscatedString password;
  // Relies on page order: the password page has already stored the accepted password in this
  // buffer.
  password.GetFromProtectedBuffer(sheet_.new_password());
  const QaFailure failure = CheckQuestionsAndAnswers(QaRules::kWizard, questions, answers, password,
                                                     &sheet_.questions(), &sheet_.answers());
  // The local copies of the password and answers are wiped before the result is looked at, so both
  // the success and the failure path leave them empty.
  password.Empty();
  for (ObfuscatedString& answer : answers) answer.Empty();
  if (!failure.failed()) return true;
  // The failure names a row and which side of it is at fault, so the balloon and the focus land on
  // the exact question or answer to correct.
  QWidget* control = rows_->Control(failure.row, failure.on_answer);
  vaulder_gui::ShowBalloonTip(control, QString::fromStdString(failure.title),
                              QString::fromStdString(failure.text), this,
                              style()->standardIcon(QStyle::SP_MessageBoxWarning));
  control->setFocus();
  return false;
}

bool CUserSecurityPageQA::eventFilter(QObject* watched, QEvent* event) {
  // Enter is intercepted only until the Read Me has been shown; afterwards it takes its normal
  // course, since validatePage does the checking.
  if (!read_me_done_ && IsEnterKey(event)) {
    OnReadMe();
    return true;
  }
  return CUserSecurityPage::eventFilter(watched, event);
}

// ---- Completion ----

CUserSecurityPageWelcome::CUserSecurityPageWelcome(CUserSecurityDlg& sheet)
    : CUserSecurityPage(sheet, 74, "Vaulder - User Security Wizard - Complete"),
      view_policy_(new QPushButton("View &Policy...")) {
  view_policy_->setObjectName("1176");
  auto* link = new QLabel(QString("<a href=\"%1\">%1</a>").arg(kSupportLink));
  link->setObjectName("1059");
  link->setOpenExternalLinks(true);
  auto* policy_row = new QHBoxLayout;
  policy_row->addWidget(
      Text("Please review the office security policy as defined by your Root Security Officer:"),
      1);
  policy_row->addWidget(view_policy_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text("You have successfully secured your Vaulder account."));
  layout->addWidget(
      Text("New digital signature and encryption key pairs have been generated for "
           "you.  Your private keys are encrypted using keys derived from your "
           "password and are not revealed to the Vaulder server or to any other "
           "user."));
  layout->addLayout(policy_row);
  layout->addWidget(Text("For general help or further information, please consult our web site:"));
  layout->addWidget(link);
  layout->addStretch(1);
  // Passes false for password_only, where the password page passes true.
  connect(view_policy_, &QPushButton::clicked, this, [this] { sheet_.ShowPolicy(false, this); });
}

// ---- The sheet ----

CUserSecurityDlg::CUserSecurityDlg(bool flag, vaulder_user& user, const COfficeOptions& policy,
                                   const ClearBuffer* signature, SecurityCentral& central,
                                   ProtectedBuffer& new_password,
                                   std::vector<ObfuscatedString>& questions,
                                   std::vector<ObfuscatedString>& answers, QWidget* parent)
    : CbmpPropertySheetFixedSize(QString(), parent),
      vaulder_gui::RegisteredPropertySheet(this),
      flag_(flag),
      user_(user),
      policy_(policy),
      signature_(signature),
      central_(central),
      new_password_(new_password),
      questions_(questions),
      answers_(answers),
      first_(new CUserSecurityPageFirst(*this)),
      password_(new CUserSecurityPagePassword(*this)),
      welcome_(nullptr) {
  setOption(QWizard::NoBackButtonOnStartPage, true);
  // QWizard numbers pages in the order they are added and by default visits them in that order, so
  // the calls below set the sequence. The questions page must come after the password page, whose
  // result it reads.
  addPage(first_);
  addPage(password_);
  // With mode 1 the wizard has four pages. With any other mode it has three, and the question and
  // answer lists stay empty as DoUserSecurityWizard left them.
  if (policy_.PasswordResetMode == kPasswordResetEnabled) {
    qa_ = new CUserSecurityPageQA(*this);
    addPage(qa_);
  }
  welcome_ = new CUserSecurityPageWelcome(*this);
  addPage(welcome_);
  // Qt emits this after initializePage has run for a page entered with Next, so OnSetActive can
  // count on the one-time setup. currentPage is null when the wizard has no current page, hence
  // the check.
  connect(this, &QWizard::currentIdChanged, this, [this](int) {
    auto* page = dynamic_cast<CUserSecurityPage*>(currentPage());
    if (page == nullptr) return;
    setWindowTitle(page->property("caption").toString());
    page->OnSetActive();
  });
  setWindowTitle(first_->property("caption").toString());
}

void CUserSecurityDlg::OnInitDialog() {
  CbmpPropertySheetFixedSize::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
}

// Shared by the password and completion pages, which pass themselves as parent. An office without
// a configured policy gets a notice instead of the viewer.
void CUserSecurityDlg::ShowPolicy(bool password_only, QWidget* parent) {
  if (policy_.Configured) {
    central_.ViewPolicy(policy_, signature_, password_only, parent);
  } else {
    EditorBox(parent, "There is no security policy set for this office yet.",
              QMessageBox::Information);
  }
}

// Finish ends the dialog with the wizard's own result code instead of QDialog::Accepted;
// DoUserSecurityWizard tests for that code before handing over the password.
void CUserSecurityDlg::accept() { done(kSecurityWizardFinish); }

// Cancel, Escape and closing the window all arrive here. Any answer other than Yes keeps the
// wizard open.
void CUserSecurityDlg::reject() {
  if (vaulder_gui::MessageBoxes().Show(this, "Vaulder", kCancelEndsLoginText, QMessageBox::Warning,
                                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  CbmpPropertySheetFixedSize::reject();
}

// Returns the dialog's result code. The new password is written only on kSecurityWizardFinish,
// whereas the question and answer lists are shared with the pages while the wizard runs and may
// hold entries even after a cancel, so callers should use them only with that result.
int DoUserSecurityWizard(bool flag, vaulder_user& user, const COfficeOptions& policy,
                         const ClearBuffer* signature, SecurityCentral& central, QWidget* parent,
                         ObfuscatedString& new_password, std::vector<ObfuscatedString>& questions,
                         std::vector<ObfuscatedString>& answers) {
  // Declared before the sheet so that it outlives it, since the sheet and its pages hold only a
  // reference.
  ProtectedBuffer buffer;
  questions.clear();
  answers.clear();
  CUserSecurityDlg sheet(flag, user, policy, signature, central, buffer, questions, answers,
                         parent);
  const int result = sheet.exec();
  if (result == kSecurityWizardFinish) new_password.GetFromProtectedBuffer(buffer);
  return result;
}

}  // namespace vaulder_app
