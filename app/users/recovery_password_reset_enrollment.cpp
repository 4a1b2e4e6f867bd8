/*
 * Lets a user choose or replace the questions and answers for password reset and has the engine
 * store the outcome in the user's record. The constructor builds and connects the widgets;
 * OnInitDialog then loads what is stored and, as its last step, queues the change that sets
 * ready_. From then on OnChange can mark the dialog as modified, without which accept() does
 * nothing. The other flags steer the same methods: modify_lock_ hides changes caused by masking,
 * unreadable_ leaves only Cancel, and read_me_done_ decides what Enter does.
 */
#include "app/users/recovery_password_reset_enrollment.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_rules.h"
#include "app/users/security_seams.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr int kReadMePasswordReset = 15;

// Qt reports the main Return key and the keypad's Enter as different keys, so both are tested.
bool IsEnter(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

PasswordResetEnrollmentDialog::PasswordResetEnrollmentDialog(int32_t mode, vaulder_user& user,
                                                             const ProtectedBuffer& password,
                                                             SecurityCentral& central,
                                                             QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      vaulder_gui::RegisteredDialog(this, true),
      mode_(mode),
      user_(user),
      password_(password),
      central_(central),
      rows_(new QuestionAnswerRows),
      read_me_(new QPushButton("&Read Me...")),
      ok_(new QPushButton("OK")),
      cancel_(new QPushButton("Cancel")),
      pointer_(new QLabel) {
  setWindowTitle("Vaulder - Password Reset Enrollment");
  read_me_->setObjectName("1389");
  pointer_->setObjectName("1497");
  pointer_->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
  // As the default button OK would react to Enter; until the read-me was shown, eventFilter takes
  // that key first.
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &PasswordResetEnrollmentDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &PasswordResetEnrollmentDialog::reject);
  connect(read_me_, &QPushButton::clicked, this, &PasswordResetEnrollmentDialog::OnReadMe);
  rows_->on_change = [this] { OnChange(); };
  // Switching the mask displays the answers again, which raises change notices that are not the
  // user's edits. The lock makes OnChange ignore them. It does not nest: a second start while it
  // is held is fatal.
  rows_->on_mask = [this](bool starting) {
    if (starting) {
      if (modify_lock_) VAULDER_FATAL("PasswordResetEnrollmentDialog::LockModify");
      modify_lock_ = true;
      return;
    }
    // The edits' change notices of the re-display may still be queued: the lock ends after
    // them.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!modify_lock_) VAULDER_FATAL("PasswordResetEnrollmentDialog::OnUnlockModify");
          modify_lock_ = false;
        },
        Qt::QueuedConnection);
  };

  auto* intro = new QLabel(
      "Select a set of personal questions and secret answers that may be used to help you "
      "recover a forgotten password.");
  intro->setWordWrap(true);
  auto* advice = new QHBoxLayout;
  advice->addWidget(
      new QLabel("Please review the following advice before selecting your "
                 "questions:"));
  advice->addWidget(pointer_);
  advice->addWidget(read_me_);
  advice->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(HelpButton());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(advice);
  layout->addWidget(rows_);
  layout->addLayout(buttons);
  // Key events go to the child that has the focus, so the filter is needed on the children as
  // well. This comes last because the widgets become children of the dialog only through the
  // layout; one added later would not be covered.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void PasswordResetEnrollmentDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  if (mode_ < 0 || mode_ > 2) VAULDER_FATAL("PasswordResetEnrollmentDialog::OnInitDialog");
  bool enabled = false;
  if (mode_ == 0) {
    if (!PassPasswordCheckFirst(*this, central_.Engine(),
                                "PasswordResetEnrollmentDialog::OnInitDialog"))
      return;
    enabled = true;
  }
  rows_->Caps()->FollowCapsLock();
  ok_->setEnabled(false);
  // Closed before the load, so that the return for unreadable questions leaves the rows closed in
  // mode 0 too.
  rows_->SetRowsEnabled(false);

  std::vector<ObfuscatedString> stored_questions;
  std::vector<ObfuscatedString> stored_answers;
  if (user_.get_master_keys().is_password_reset_set()) {
    if (!central_.Engine().get_password_reset_questions_and_answers(user_, stored_questions,
                                                                    stored_answers)) {
      // Without the stored questions the user could only replace them blind: Cancel alone.
      vaulder::WriteLogLine(
          "PasswordResetEnrollmentDialog::OnInitDialog: the stored questions cannot be read");
      unreadable_ = true;
      read_me_->setEnabled(false);
      return;
    }
    // The record is the server's: a number the dialog cannot show is logged and the enrolment
    // starts empty.
    if (stored_questions.size() > kPasswordResetQuestionCount ||
        stored_answers.size() > kPasswordResetQuestionCount) {
      vaulder::WriteLogLine(
          "PasswordResetEnrollmentDialog::OnInitDialog: more than five stored questions or "
          "answers; starting empty");
      stored_questions.clear();
      stored_answers.clear();
    }
  }
  rows_->SetRowsEnabled(enabled);
  pointer_->setVisible(mode_ != 0);
  std::vector<std::string> office_questions;
  central_.GetOfficeOptions().GetPasswordResetQuestions(office_questions);
  for (const std::string& question : office_questions) {
    if (question.empty()) VAULDER_FATAL("PasswordResetEnrollmentDialog::OnInitDialog");
  }
  // When this fails, ready_ is never set, so later edits are ignored and OK stays disabled.
  if (!rows_->FillQuestions(central_.Session(), office_questions,
                            "PasswordResetEnrollmentDialog::OnInitDialog")) {
    return;
  }
  // Change notices raised by filling the rows do not count as edits, since ready_ is still false.
  for (size_t row = 0; row < stored_questions.size(); ++row) {
    rows_->SetQuestion(static_cast<int>(row), stored_questions[row]);
  }
  for (size_t row = 0; row < stored_answers.size(); ++row) {
    rows_->SetAnswer(static_cast<int>(row), stored_answers[row]);
  }
  if (mode_ == 1) {
    EditorBox(this,
              "A Security Officer has enabled the Password Reset feature.  You must enroll at "
              "this time.",
              QMessageBox::Information);
  } else if (mode_ == 2) {
    EditorBox(this, "Generating new keys requires that you re-enroll in Password Reset.",
              QMessageBox::Information);
  }
  // Queued so that change notices still waiting from the filling arrive while ready_ is false. Set
  // directly, it could let them mark an untouched dialog as modified.
  QMetaObject::invokeMethod(
      this,
      [this] {
        ready_ = true;
        read_me_->setFocus();
      },
      Qt::QueuedConnection);
}

// Returning true keeps Enter from the widget it was meant for, so it cannot press OK before the
// read-me was shown. This holds in mode 0 as well, where the rows are already open. With
// unreadable questions the key passes through.
bool PasswordResetEnrollmentDialog::eventFilter(QObject* watched, QEvent* event) {
  if (!read_me_done_ && !unreadable_ && IsEnter(event)) {
    OnReadMe();
    return true;
  }
  return vaulder_gui::VaulderDialog::eventFilter(watched, event);
}

// Acts once: modified_ is not reset, so the title gets a single star, and OK stays enabled even if
// the user restores the old text.
void PasswordResetEnrollmentDialog::OnChange() {
  if (!ready_ || modified_ || modify_lock_ || unreadable_) return;
  modified_ = true;
  setWindowTitle(windowTitle() + " *");
  ok_->setEnabled(true);
}

void PasswordResetEnrollmentDialog::OnReadMe() {
  // The popup registry closed the read-me, so it does not count as shown and the rows stay as they
  // were.
  if (central_.ShowReadMe(kReadMePasswordReset, central_.GetOfficeOptions(), this) ==
      vaulder_gui::kPopupKilled) {
    return;
  }
  rows_->SetRowsEnabled(true);
  rows_->Question(0)->setFocus();
  pointer_->hide();
  read_me_done_ = true;
}

void PasswordResetEnrollmentDialog::Refuse(QWidget* control, const std::string& title,
                                           const std::string& text) {
  vaulder_gui::ShowBalloonTip(control, QString::fromStdString(title), QString::fromStdString(text),
                              this, style()->standardIcon(QStyle::SP_MessageBoxWarning));
  control->setFocus();
}

void PasswordResetEnrollmentDialog::accept() {
  // The disabled OK button is not enough of a guard, because accept() is public and can be called
  // without it.
  if (!modified_ || unreadable_) return;
  WaitCursor wait;
  std::vector<ObfuscatedString> questions;
  std::vector<ObfuscatedString> answers;
  rows_->GetTexts(questions, answers);
  ObfuscatedString password;
  password.GetFromProtectedBuffer(password_);
  const QaFailure failure =
      CheckQuestionsAndAnswers(QaRules::kEnrollment, questions, answers, password);
  // Emptied before the result is looked at, so neither way out leaves the copy of the password
  // filled.
  password.Empty();
  if (failure.failed()) {
    // Only the copies are emptied; the edits keep their texts, so the user can correct the one
    // entry that was refused.
    for (ObfuscatedString& answer : answers) answer.Empty();
    Refuse(rows_->Control(failure.row, failure.on_answer), failure.title, failure.text);
    return;
  }
  bool changed = false;
  // The distribution is updated only after a successful split, since && stops at the first false.
  // If either call fails, the dialog stays open with its entries.
  const bool done_here =
      central_.Engine().split_encryption_master_key_for_password_reset(user_, questions, answers) &&
      central_.Engine().update_password_reset_distribution(user_, changed);
  for (ObfuscatedString& answer : answers) answer.Empty();
  if (done_here) done(kIdOk);
}

// Modes 1 and 2 ask even when nothing was changed, because cancelling has consequences beyond this
// dialog. Mode 0 asks only about unsaved changes, so with unreadable questions it closes at once.
void PasswordResetEnrollmentDialog::reject() {
  const char* question = nullptr;
  QMessageBox::Icon icon = QMessageBox::Question;
  if (mode_ == 1) {
    question = kCancelEndsLoginText;
    icon = QMessageBox::Warning;
  } else if (mode_ == 2) {
    question = "If you cancel, new keys will not be generated.\nAre you sure you want to cancel?";
  } else if (modified_) {
    question = "Are you sure you want to discard your changes?";
  }
  // Any reply other than Yes keeps the dialog open.
  if (question != nullptr &&
      vaulder_gui::MessageBoxes().Show(this, "Vaulder", question, icon,
                                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  done(kIdCancel);
}

}  // namespace vaulder_app
