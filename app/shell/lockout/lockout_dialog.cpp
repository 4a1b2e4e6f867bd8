/*
 * Holds a locked session behind a password prompt and reports through the dialog result how the
 * lock ended. The constructor builds the widgets; OnInitDialog fills in the names and starts a
 * poll that closes the dialog once the session is gone. OK has the session compare the typed
 * password, Quit and Esc ask before ending, and minimising closes the dialog with a result of its
 * own. These handlers finish through done() with a kLockout value, which is what the caller of
 * exec() acts on. The session is held by reference and must outlive the dialog.
 */
#include "app/shell/lockout/lockout_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "app/shell/lockout/inactivity_lockout.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/secure_edit/secure_edit_ex.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

// With 0 the note stays empty; 1 gives "1 document still locked." and 2 gives "2 documents still
// locked." The note brings its own blank line, so an empty one leaves no gap before "Are you
// sure".
QString LockoutQuitQuestion(size_t locked_documents) {
  QString note;
  if (locked_documents > 0) {
    note = QStringLiteral("Note that you have %1 document%2 still locked.\n\n")
               .arg(locked_documents)
               .arg(locked_documents == 1 ? QString() : QStringLiteral("s"));
  }
  return QStringLiteral(
             "Quitting the application in this manner may result in loss of data.\n\n%1Are you "
             "sure you wish to quit?")
      .arg(note);
}

// The names are only stored here; the labels stay empty until OnInitDialog sets them.
LockoutDialog::LockoutDialog(QWidget* frame, LockoutSession& session, const QString& user_name,
                             const QString& office_name)
    : vaulder_gui::VaulderDialog(frame),
      RegisteredDialog(this, false),
      session_(session),
      user_name_text_(user_name),
      office_name_text_(office_name) {
  setWindowTitle(QStringLiteral("Vaulder - Inactivity Lockout"));
  // The minimise box: minimising the dialog minimises the main window with it.
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("This Vaulder session has been locked. Enter your password to resume it."),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* grid = new QGridLayout();
  // Puts the label in column 0 and its widget in column 1 of the row. The two name rows have no
  // mnemonic, so the buddy matters only for the password.
  const auto field = [&](int row, const QString& text, QWidget* widget) {
    auto* label = new QLabel(text, this);
    label->setBuddy(widget);  // the mnemonic of "&Password:" focuses the edit
    grid->addWidget(label, row, 0);
    grid->addWidget(widget, row, 1);
  };
  user_name_ = new QLabel(this);
  // Plain text, because a QLabel otherwise guesses the format and would render markup contained in
  // a name.
  user_name_->setTextFormat(Qt::PlainText);
  // The control ids serve as object names in decimal, here "1327", so a widget can be found by its
  // id.
  user_name_->setObjectName(QString::number(kUserName));
  office_name_ = new QLabel(this);
  office_name_->setTextFormat(Qt::PlainText);
  office_name_->setObjectName(QString::number(kOfficeName));
  password_ = new vaulder_gui::CSecureEditEx(this);
  password_->setObjectName(QString::number(kPassword));
  password_->setMinimumWidth(220);
  caps_ = new vaulder_gui::CcapsButton(QStringLiteral("Caps Lock"), this);
  caps_->setObjectName(QString::number(kCaps));
  field(0, QStringLiteral("User name:"), user_name_);
  field(1, QStringLiteral("Office name:"), office_name_);
  field(2, QStringLiteral("&Password:"), password_);
  grid->addWidget(caps_, 3, 1);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // The call order gives the order from left to right after the stretch; the dialog owns the
  // button as its parent.
  const auto button = [&](int id, const QString& text) {
    auto* made = new QPushButton(text, this);
    made->setObjectName(QString::number(id));
    buttons->addWidget(made);
    return made;
  };
  ok_ = button(kOk, QStringLiteral("OK"));
  ok_->setDefault(true);
  quit_ = button(kQuit, QStringLiteral("Quit"));
  QPushButton* help = button(kHelp, QStringLiteral("Help"));
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &LockoutDialog::OnOK);
  connect(quit_, &QPushButton::clicked, this, &LockoutDialog::OnQuit);
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
}

LockoutDialog::~LockoutDialog() = default;

void LockoutDialog::OnInitDialog() {
  // A dialog killed during its initialisation must not start the timer or take the focus, so this
  // comes first.
  if (vaulder_gui::KilledOnInit(*this)) return;
  user_name_->setText(user_name_text_);
  office_name_->setText(office_name_text_);
  caps_->FollowCapsLock();
  // The end of the session is found by polling, so it is noticed within about half a second.
  timer_.start(kTimerMs, this);
  password_->setFocus();
}

void LockoutDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) {
    OnTimer();
    return;
  }
  // Timers other than the dialog's own belong to the base class.
  vaulder_gui::VaulderDialog::timerEvent(event);
}

void LockoutDialog::OnTimer() {
  if (!session_.IsInSession()) done(kLockoutSessionEnded);
}

void LockoutDialog::changeEvent(QEvent* event) {
  vaulder_gui::VaulderDialog::changeEvent(event);
  // The same event also reports restoring and maximising, so the current state has to be checked
  // as well.
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // The lock stays; the dialog comes back when the main window is restored.
  if (session_.MinimizeMainWindow()) done(kLockoutMinimized);
}

// Each press counts, even one whose comparison fails. The match is tested before the limit, so the
// right password still unlocks on the fifth press; wrong ones get a balloon on presses 1 to 4 and
// end the session on press 5.
void LockoutDialog::OnOK() {
  ++ok_presses_;
  if (!session_.IsInSession()) {
    done(kLockoutUnlocked);
    return;
  }
  bool match = false;
  bool compared = false;
  {
    // Override cursors stack, so this one is taken back before any box or balloon appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ObfuscatedString typed;
    password_->GetSecureText(typed);
    compared = session_.CheckPassword(typed, match);
    // The typed password is emptied as soon as it is compared, not kept while a message box waits.
    typed.Empty();
    QApplication::restoreOverrideCursor();
  }
  // A failed comparison says nothing about the password, so it neither unlocks nor reports a wrong
  // one; it acts like Esc.
  if (!compared) {
    reject();
    return;
  }
  if (match) {
    done(kLockoutUnlocked);
    return;
  }
  if (ok_presses_ >= kAttempts) {
    vaulder_gui::MessageBoxes().Show(
        this, QStringLiteral("Vaulder"),
        QStringLiteral("The password entered is incorrect.\n\nAs you have failed to enter the "
                       "correct password after five attempts, this Vaulder session will be "
                       "terminated."),
        QMessageBox::NoIcon, QMessageBox::Ok);
    done(kLockoutQuit);
    return;
  }
  vaulder_gui::ShowBalloonTip(password_, QStringLiteral("Incorrect Password"),
                              QStringLiteral("Please enter the correct password"), this,
                              style()->standardIcon(QStyle::SP_MessageBoxWarning));
  password_->ClearText();
  password_->setFocus();
  session_.SetStatusMessage(kLockoutPasswordIncorrect);
}

void LockoutDialog::OnQuit() {
  if (!session_.IsInSession()) {
    done(kLockoutSessionEnded);
    return;
  }
  // Any answer but Yes leaves the dialog open and the session locked.
  const QMessageBox::StandardButton answer = vaulder_gui::MessageBoxes().Show(
      this, QStringLiteral("Vaulder"), LockoutQuitQuestion(session_.LockedDocumentCount()),
      QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes) done(kLockoutQuit);
}

// QDialog's own reject() would close the dialog and so lift the lock. It is not called here; while
// a session is open, only a Yes in OnQuit closes the dialog.
void LockoutDialog::reject() {
  if (session_.IsInSession()) {
    OnQuit();
  } else {
    done(kLockoutSessionEnded);
  }
}

}  // namespace vaulder_app
