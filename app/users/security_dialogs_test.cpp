// The password check, change password, key management and password-reset enrolment dialogs
// over the fake engine: wrong and right passwords, the live criteria and the order of the OK
// checks, the three change-password modes, key management in both modes with and without the
// re-enrolment, the enrolment's modes, read-me gate, question order and change tracking.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/recovery_account_enrollment.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "app/users/recovery_password_reset_enrollment.h"
#include "app/users/security_manage_keys.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_rules.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeSecurityCentral;
using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::RecordingSecurityDialogs;
using testing::RecordingSecurityPort;
using testing::UserSpec;

// Shared set-up for the dialog tests: message boxes are scripted, nested dialogs are answered from
// preset results, and the engine is a recording fake. A test sets the answers, drives the real
// widgets and then compares what was recorded.
class SecurityDialogsTest : public ::testing::Test {
 protected:
  SecurityDialogsTest() {
    // The registry and the message boxes are global pointers to members of this fixture, so they
    // must be in place before a test builds its first dialog.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The policy is cut down to a minimum length of 8 with the dictionary, known-value, quality
    // and bidirectional checks off, so a test password fails only for the reason the test is
    // about. Level 0 also decides the text expected in the key dialog's security level field.
    central_.policy.SecurityLevel = 0;
    central_.policy.MinPasswordLength = 8;
    central_.policy.DisallowDictionaryWords = false;
    central_.policy.DisallowKnownValues = false;
    central_.policy.DoQualityChecks = false;
    central_.policy.DoBidirectionalChecks = false;
    UserSpec spec("me", "Mia Example");
    // Two older key sets plus the current one give the three rows that the key management tests
    // count.
    spec.older_keys = 2;
    user_ = testing::MakeUser(spec);
  }
  ~SecurityDialogsTest() override {
    // Both globals are cleared before the members they point to are destroyed, so the next test
    // does not start with dangling pointers.
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Copies the text of the boxes shown so far, oldest first. Tests use back() for the latest box
  // and the size to prove that none appeared.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }
  static void Type(vaulder_gui::CSecureEditEx* edit, const char* text) {
    // Keys go to the edit that has the focus (the edits' keystroke shield sees to that).
    edit->ClearText();
    // Without the focus the simulated keys would not reach this edit, so the focus has to be set
    // before keyClicks.
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  // Reads the value a screen reader would get, which lets tests prove that secret edits expose
  // only asterisks. A widget without an accessible interface gives an empty string.
  static std::string Accessible(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face == nullptr ? "" : face->text(QAccessible::Value).toStdString();
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingSecurityDialogs nested_;
  testing::RecordingUsersDialogs users_dialogs_;
  FakeUsersEngine users_engine_;
  // Declaration order matters from here on: the user fake takes the user engine, and the security
  // fake takes both the security engine and the user fake, so each must be declared after what it
  // refers to.
  FakeUsersCentral users_central_{users_engine_, "me"};
  RecordingSecurityPort engine_;
  FakeSecurityCentral central_{engine_, users_central_};
  std::unique_ptr<vaulder_user> user_;
};

// Covers three outcomes of OK in one dialog: a wrong password, no session to compare with, and the
// right password. The dialog may close only on the last.
TEST_F(SecurityDialogsTest, PasswordCheckKeepsAWrongPasswordOutAndTakesTheRightOne) {
  PasswordCheckDialog dialog(engine_);
  dialog.show();
  QCoreApplication::processEvents();
  Type(dialog.Edit(), "wrong one");
  // The nine characters of "wrong one" appear as nine asterisks, so the length is exposed but not
  // the text.
  EXPECT_EQ(Accessible(dialog.Edit()), "*********");
  dialog.Ok()->click();
  EXPECT_TRUE(dialog.isVisible());
  // A refused password is wiped from the edit, while the dialog stays open for another attempt.
  EXPECT_EQ(dialog.Edit()->DisplayText(), "");
  // Without a session nothing is compared and nothing changes.
  engine_.session = false;
  Type(dialog.Edit(), "Correct horse 9!");
  dialog.Ok()->click();
  EXPECT_TRUE(dialog.isVisible());
  // All 16 characters of the entry are still there: a missing session is not treated as a wrong
  // password, so the user need not type again.
  EXPECT_EQ(dialog.Edit()->DisplayText().size(), 16);
  engine_.session = true;
  // The retained text is accepted as soon as a session exists, without being retyped.
  dialog.Ok()->click();
  EXPECT_EQ(dialog.result(), kIdOk);
}

// Mode 0 asks for the current password first. Cancelling that must end the outer dialog with the
// same code and leave the engine's call log empty.
TEST_F(SecurityDialogsTest, ChangePasswordOnRequestStopsAtACancelledPasswordCheck) {
  nested_.password_check = kIdCancel;
  CChangePasswordDlg dialog(0, *user_, central_.policy, nullptr, central_);
  EXPECT_EQ(dialog.exec(), kIdCancel);
  EXPECT_EQ(nested_.calls, std::vector<std::string>{"password check"});
  EXPECT_TRUE(engine_.calls.empty());
}

TEST_F(SecurityDialogsTest, ChangePasswordListsUnmetCriteriaAndRefusesInOrder) {
  // Two earlier passwords feed the history rule that is tried further down.
  engine_.history = {"Old password 1", "Older password 2"};
  CChangePasswordDlg dialog(0, *user_, central_.policy, nullptr, central_);
  dialog.show();
  QCoreApplication::processEvents();
  NewPasswordFields& fields = *dialog.Fields();
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  EXPECT_FALSE(fields.Rows().empty());  // empty: too short

  // A mismatched confirmation is its own row and keeps OK off.
  Type(fields.NewPassword(), "Fresh lantern 88");
  Type(fields.Confirmation(), "Fresh lantern 89");
  // Comparing the whole vector proves that the mismatch is the sole unmet criterion; the password
  // itself satisfies the others.
  EXPECT_EQ(fields.Rows(), std::vector<std::string>{kConfirmationRow});
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  // "Fresh lantern 89" has 16 characters, hence 16 asterisks in the accessible value.
  EXPECT_EQ(Accessible(fields.Confirmation()), std::string(16, '*'));
  // OK pressed anyway (Enter) reports the mismatch and empties both.
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  // Both entries are discarded after a mismatch because neither can be told to be the intended
  // one. The empty set_password shows that the engine never received either.
  EXPECT_EQ(fields.NewPassword()->DisplayText(), "");
  EXPECT_TRUE(engine_.set_password.empty());

  // A password from the history fails that rule.
  Type(fields.NewPassword(), "Old password 1");
  // The two entries match here, so the row that remains comes from the history and not from the
  // confirmation.
  Type(fields.Confirmation(), "Old password 1");
  EXPECT_FALSE(fields.Rows().empty());
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  // The answer must be queued before accept(), which shows its question and reads the reply within
  // the same call. Yes leads on to the policy display.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.accept();
  EXPECT_EQ(BoxTexts().back(),
            "The new password is invalid.\n\nDo you wish to view the Password Policy?");
  EXPECT_EQ(central_.shown.back(), "password policy");
  EXPECT_TRUE(engine_.set_password.empty());

  Type(fields.NewPassword(), "Fresh lantern 88");
  Type(fields.Confirmation(), "Fresh lantern 88");
  EXPECT_TRUE(fields.Rows().empty());
  EXPECT_TRUE(dialog.Ok()->isEnabled());
  EXPECT_FALSE(central_.debug_lines.empty());
  // rfind with start position 0 returns 0 only if the line begins with this text, so the rest of
  // the line is left free to vary.
  EXPECT_EQ(central_.debug_lines.back().rfind("UpdatePassphraseValidity (per-keypress): ", 0), 0u);
  dialog.Ok()->click();
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(engine_.set_password, "Fresh lantern 88");
  // The last engine call carries the policy's expiry days, which shows that the new password gets
  // the office's expiry period.
  EXPECT_EQ(engine_.calls.back(),
            "set_user_passphrase " + std::to_string(central_.policy.PasswordExpiryDays));
}

// Modes 1 and 2 are the forced changes. They share the flow and differ in the opening message, so
// one loop runs both.
TEST_F(SecurityDialogsTest, ChangePasswordAtLoginSaysWhyAndAsksBeforeCancelling) {
  for (const int mode : {1, 2}) {
    // Assigning a fresh object in place clears the recorded boxes while keeping the address given
    // to SetMessageBoxes. Without it the second pass would count the boxes of the first.
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    CChangePasswordDlg dialog(mode, *user_, central_.policy, nullptr, central_);
    dialog.show();
    QCoreApplication::processEvents();
    // A forced change goes straight to the new password, with no nested password check.
    EXPECT_TRUE(nested_.calls.empty()) << mode;
    ASSERT_EQ(BoxTexts().size(), 1u) << mode;
    EXPECT_EQ(BoxTexts()[0],
              mode == 1 ? "Your password has expired.  You must change your password at this time."
                        : "Your password does not comply with the office security policy.  You "
                          "must change your password at this time.");
    boxes_.SetNextAnswer(QMessageBox::No);
    // No must leave the dialog open, and Yes must end it with kIdCancel; the two answers are tried
    // on the same dialog to prove that the first changes nothing.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible()) << mode;
    EXPECT_EQ(BoxTexts().back(), kCancelEndsLoginText);
    boxes_.SetNextAnswer(QMessageBox::Yes);
    dialog.reject();
    EXPECT_EQ(dialog.result(), kIdCancel) << mode;
  }
}

TEST_F(SecurityDialogsTest, ChangePasswordWithoutItsHistorySaysSoAndNeverAllowsOk) {
  // If the history cannot be read, reuse cannot be ruled out, so the dialog has to refuse whatever
  // is typed.
  engine_.history_readable = false;
  CChangePasswordDlg dialog(1, *user_, central_.policy, nullptr, central_);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(BoxTexts().empty());  // no expiry message either
  // The unread history replaces the usual criteria with a single row, even though the password
  // fields are still empty.
  EXPECT_EQ(dialog.Fields()->Rows(), std::vector<std::string>{kHistoryUnreadRow});
  Type(dialog.Fields()->NewPassword(), "Fresh lantern 88");
  Type(dialog.Fields()->Confirmation(), "Fresh lantern 88");
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  // accept() is called directly because the disabled button would swallow a click; the refusal
  // must hold on this path too.
  dialog.accept();
  EXPECT_TRUE(engine_.set_password.empty());
  // A forced change asks before it closes, so Yes is queued to let the dialog end before it is
  // destroyed.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.reject();
}

TEST_F(SecurityDialogsTest, ManageKeysOnRequestChecksThePasswordAndGeneratesOnce) {
  {
    // The first dialog lives in its own block, so it is gone before the second one binds to the
    // same user pointer.
    nested_.password_check = kIdCancel;
    CManageKeysDialog dialog(0, central_, central_.policy, ProtectedBuffer(), user_);
    EXPECT_EQ(dialog.exec(), kIdCancel);
  }
  nested_.password_check = kIdOk;
  // Kept only for comparing addresses. The clone is made while the original still exists, so the
  // two cannot share an address; after the swap the original is destroyed and must not be
  // dereferenced.
  vaulder_user* original = user_.get();
  ProtectedBuffer password;
  CManageKeysDialog dialog(0, central_, central_.policy, password, user_);
  dialog.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
  // The row shows the key index plus one: index 2 reads "3".
  EXPECT_EQ(dialog.List()->topLevelItem(2)->text(0), "3");
  EXPECT_EQ(dialog.List()->topLevelItem(2)->text(3), "Active");
  // An older set has a blank encryption key cell; only the newest row says Active.
  EXPECT_EQ(dialog.List()->topLevelItem(0)->text(4), "");
  EXPECT_EQ(dialog.List()->currentItem(), dialog.List()->topLevelItem(2));
  EXPECT_EQ(dialog.SecurityLevel()->text(), "AES-128, ECC-NISTK283, HMAC-SHA256");
  EXPECT_FALSE(dialog.Ok()->isEnabled());

  dialog.Fingerprint()->click();
  EXPECT_EQ(users_dialogs_.calls.back(), "fingerprint me");
  // The fingerprint dialog gets the index stored with the row, 2, and not the displayed number 3.
  EXPECT_EQ(users_dialogs_.last_key_index, 2);

  // No at the warning stops before the clone is made, so the caller still holds the same object.
  boxes_.SetNextAnswer(QMessageBox::No);
  dialog.Generate()->click();
  EXPECT_EQ(user_.get(), original);
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.Generate()->click();
  EXPECT_NE(user_.get(), original);  // the copy replaced the caller's record
  // The engine is called with the user's own security level and the policy's expiry months.
  // Reading the level from user_ here already goes through the new record.
  EXPECT_EQ(engine_.calls.back(), "make_user_key_set " +
                                      std::to_string(user_->get_security_level()) + " " +
                                      std::to_string(central_.policy.KeyExpiryMonths));
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Manage Keys *");
  EXPECT_FALSE(dialog.Generate()->isEnabled());
  EXPECT_TRUE(dialog.Ok()->isEnabled());
  // The fixture leaves PasswordResetMode alone, so generating keys must not open the enrolment.
  EXPECT_EQ(std::count(nested_.calls.begin(), nested_.calls.end(), "enrollment 2"), 0);
  dialog.Ok()->click();
  EXPECT_EQ(dialog.result(), kIdOk);
}

// With password reset enabled, new keys are kept only if the enrolment that follows them succeeds.
// The test cancels the first enrolment and accepts the second.
TEST_F(SecurityDialogsTest, ExpiredKeysNeedNoPasswordAndACancelledReEnrolmentDropsTheKeys) {
  central_.policy.PasswordResetMode = 1;
  vaulder_user* original = user_.get();
  ProtectedBuffer password;
  CManageKeysDialog dialog(1, central_, central_.policy, password, user_);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(nested_.calls.empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Your public keys have expired.  You must generate new keys at this "
                            "time."});
  nested_.enrollment = kIdCancel;
  dialog.Generate()->click();
  // The 2 is the mode passed to the enrolment when it follows new keys. The absence of "password
  // check" from the list confirms that mode 1 skips it.
  EXPECT_EQ(nested_.calls, std::vector<std::string>{"enrollment 2"});
  // The cancelled enrolment worked on the clone, which is thrown away, so the record is untouched
  // and Generate stays available for another attempt.
  EXPECT_EQ(user_.get(), original);
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  EXPECT_TRUE(dialog.Generate()->isEnabled());
  nested_.enrollment = kIdOk;
  dialog.Generate()->click();
  EXPECT_NE(user_.get(), original);
  // Cancel at login asks; No keeps the dialog.
  boxes_.SetNextAnswer(QMessageBox::No);
  dialog.reject();
  EXPECT_TRUE(dialog.isVisible());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.reject();
  EXPECT_EQ(dialog.result(), kIdCancel);
}

TEST_F(SecurityDialogsTest, KeySetsWhoseSigningKeyWasLostSayLost) {
  // A recovery through password reset or account recovery marks every key set of the user.
  for (int32_t i = 0; i < user_->get_key_set_count(); ++i) {
    user_->get_key_set(i).mark_signing_key_lost();
  }
  const ProtectedBuffer password;
  CManageKeysDialog dialog(1, central_, central_.policy, password, user_);
  dialog.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QTreeWidgetItem* item = dialog.List()->topLevelItem(row);
    // Lost replaces the text in the signing column for old and current sets alike, while the
    // encryption and secret key columns still say Active in row 2 only.
    EXPECT_EQ(item->text(3), "Lost");
    EXPECT_EQ(item->text(4), row == 2 ? "Active" : "");
    EXPECT_EQ(item->text(5), row == 2 ? "Active" : "");
  }
  // Mode 1 asks before closing, so an answer has to be ready.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.reject();
}

// Records the help requests that reach the application's event filters (where the program's
// input router opens the help page) and the window they came from.
class HelpKeyWatch final : public QObject {
 public:
  // Qt runs the most recently installed application filter first, so this one sees a request
  // before filters installed earlier.
  HelpKeyWatch() { qApp->installEventFilter(this); }
  ~HelpKeyWatch() override { qApp->removeEventFilter(this); }
  // Returning true consumes the request, so no help page opens during the test; other events pass
  // on. A request sent to an object that is not a widget is recorded as a null window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == vaulder_gui::HelpRequestEventType()) {
      auto* widget = qobject_cast<QWidget*>(watched);
      windows.push_back(widget == nullptr ? nullptr : widget->window());
      return true;
    }
    return false;
  }
  std::vector<QWidget*> windows;
};

// Runs one table of dialogs through the help route and, where a placement entry is named, through
// saving and restoring the size. Adding a dialog means adding a row.
TEST_F(SecurityDialogsTest, HelpTakesTheProgramsHelpRouteAndResizableOnesKeepTheirPlacement) {
  // These objects are declared before the table because its lambdas capture them by reference and
  // the dialogs use them while open.
  auto users = testing::MakeUserList({{"me", "Me"}, {"sam", "Sam"}, {"una", "Una"}});
  central_.policy.RecoveryAgentCount = 2;
  central_.policy.RecoveryThreshold = 1;
  const ProtectedBuffer password;
  RecoverySignatures signatures;
  std::string target;
  struct Case {
    const char* name;
    // A factory is used instead of a finished dialog because a resizable one has to be built
    // twice: once to store its size and once to read it back.
    std::function<std::unique_ptr<QDialog>()> make;
    const char* placement;  // the entry under "Dialog Settings"; none for a fixed dialog
  };
  const Case cases[] = {
      {"password check", [&] { return std::make_unique<PasswordCheckDialog>(engine_, nullptr); },
       nullptr},
      {"manage keys",
       [&] {
         return std::make_unique<CManageKeysDialog>(0, central_, central_.policy, password, user_);
       },
       nullptr},
      {"password reset enrolment",
       [&] {
         return std::make_unique<PasswordResetEnrollmentDialog>(0, *user_, password, central_);
       },
       nullptr},
      {"account recovery enrolment",
       [&] {
         return std::make_unique<AccountRecoveryEnrollmentDialog>(0, *user_, central_, *users,
                                                                  signatures);
       },
       "Account Recovery Enrollment Dialog"},
      {"target selection",
       [&] {
         return std::make_unique<PasswordResetCoordinatorTargetSelectionDialog>(*users, nullptr,
                                                                                target, central_);
       },
       "Password Reset Coordinator Target Selection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> dialog = c.make();
    dialog->show();
    QCoreApplication::processEvents();
    auto* help = dialog->findChild<QPushButton*>("57670");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "Help");
    // The watch is created just before the click and lasts until the end of the iteration, so each
    // dialog starts with an empty list.
    HelpKeyWatch watch;
    help->click();
    // Exactly one request must arrive, from this dialog's own window, and asking for help must not
    // close the dialog.
    EXPECT_EQ(watch.windows, std::vector<QWidget*>{dialog.get()});
    EXPECT_TRUE(dialog->isVisible());
    if (c.placement == nullptr) {
      // A fixed dialog has no stored placement to check, so its case ends here.
      dialog->reject();
      continue;
    }
    // The size is changed by 40 by 30 so that the reopened dialog cannot match merely by using its
    // default size.
    const QSize size = dialog->size() + QSize(40, 30);
    dialog->resize(size);
    dialog->reject();
    // The profile is read only after the dialog has closed, once the placement has been written.
    ASSERT_FALSE(dialog->isVisible());
    const auto stored =
        vaulder_gui::ApplicationProfile().GetProfileBinary("Dialog Settings", c.placement);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 44u);
    std::unique_ptr<QDialog> again = c.make();
    again->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again->size(), size);
    again->reject();
  }
}

// Adds the user's password and a set of valid entries for the enrolment dialog, which needs both
// before it will accept OK.
class EnrollmentTest : public SecurityDialogsTest {
 protected:
  EnrollmentTest() {
    // This is the same text that the fake engine accepts as the right password, so the rule
    // against answers containing the password has a known value to work on.
    ObfuscatedString text("Correct horse 9!");
    text.SetToProtectedBuffer(password_);
  }
  // Fills the five rows with acceptable entries.
  static void Fill(PasswordResetEnrollmentDialog& dialog) {
    const char* questions[] = {"Where was I born?", "First pet?", "First car?", "Best friend?",
                               "Favourite book?"};
    const char* answers[] = {"Lyon", "Rex", "Beetle", "Sam", "Dune"};
    for (int row = 0; row < 5; ++row) {
      dialog.Rows()->Question(row)->setEditText(questions[row]);
      dialog.Rows()->Answer(row)->SetSecureText(ObfuscatedString(answers[row]));
    }
  }
  ProtectedBuffer password_;
};

TEST_F(EnrollmentTest, OnRequestTheRowsOpenAtOnceAndOkFollowsTheFirstChange) {
  central_.policy.PasswordResetMode = 2;
  // A reversed order for 16 questions: list position 0 shows question 15, and position 15 shows
  // question 0.
  engine_.order = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  PasswordResetEnrollmentDialog dialog(0, *user_, password_, central_);
  dialog.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(nested_.calls, std::vector<std::string>{"password check"});
  // On request, the passed password check is enough to open the rows; the read-me need not be
  // opened first, so its pointer stays hidden.
  EXPECT_TRUE(dialog.ready());
  EXPECT_TRUE(dialog.Rows()->Question(0)->isEnabled());
  EXPECT_FALSE(dialog.Pointer()->isVisible());
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  // The 16 built-in questions, one order for all five lists (the drawn one, reversed).
  std::vector<std::string> builtin;
  COfficeOptions::GetDefaultPasswordResetQuestions(builtin);
  ASSERT_EQ(dialog.Rows()->Question(0)->count(), 16);
  for (int row = 0; row < 5; ++row) {
    for (int i = 0; i < 16; ++i) {
      // Question i of the list must be built-in question 15 - i in each of the five rows, which
      // proves that the drawn order is shared and not drawn per row.
      EXPECT_EQ(dialog.Rows()->Question(row)->itemText(i).toStdString(), builtin[15 - i]);
    }
  }
  // Mask on an unmodified dialog marks nothing.
  dialog.Rows()->Mask()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.Rows()->Answer(0)->IsMasked());
  // Masking changes only how answers are displayed, so neither the flag nor the title's star may
  // appear.
  EXPECT_FALSE(dialog.modified());
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Password Reset Enrollment");
  // Cancel of an unmodified dialog asks nothing.
  dialog.reject();
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(dialog.result(), kIdCancel);
}

TEST_F(EnrollmentTest, ForcedEnrolmentOpensItsRowsThroughTheReadMeAndChecksOnOk) {
  PasswordResetEnrollmentDialog dialog(1, *user_, password_, central_);
  dialog.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // Mode 1 comes with the password already supplied and does not ask for it again.
  EXPECT_TRUE(nested_.calls.empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "A Security Officer has enabled the Password Reset feature.  You must "
                            "enroll at this time."});
  // The rows stay locked, with the pointer visible, until the read-me has been opened.
  EXPECT_FALSE(dialog.Rows()->Question(0)->isEnabled());
  EXPECT_TRUE(dialog.Pointer()->isVisible());
  // Enter opens the read-me first.
  QTest::keyClick(dialog.ReadMe(), Qt::Key_Return);
  EXPECT_EQ(central_.shown, std::vector<std::string>{"read me 15"});
  EXPECT_TRUE(dialog.read_me_done());
  EXPECT_TRUE(dialog.Rows()->Answer(4)->isEnabled());
  EXPECT_FALSE(dialog.Pointer()->isVisible());

  Fill(dialog);
  EXPECT_TRUE(dialog.modified());
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Password Reset Enrollment *");
  EXPECT_TRUE(dialog.Ok()->isEnabled());
  // An answer holding the password is refused with its balloon; the engine is not asked.
  dialog.Rows()->Answer(2)->SetSecureText(ObfuscatedString("my correcthorse9 car"));
  // The answer "my correcthorse9 car" is refused although the password is "Correct horse 9!", so
  // the comparison has to look past case, spaces and the closing mark.
  dialog.Ok()->click();
  EXPECT_TRUE(dialog.isVisible());
  // The focus moves to the offending row, index 2, so the user can correct it directly.
  EXPECT_EQ(dialog.focusWidget(), dialog.Rows()->Answer(2));
  EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(),
                       "split_encryption_master_key_for_password_reset"),
            0);
  dialog.Rows()->Answer(2)->SetSecureText(ObfuscatedString("Beetle"));
  dialog.Ok()->click();
  EXPECT_EQ(dialog.result(), kIdOk);
  // The answers reach the engine in row order, with the corrected one in its place.
  EXPECT_EQ(engine_.split_answers,
            (std::vector<std::string>{"Lyon", "Rex", "Beetle", "Sam", "Dune"}));
  // The distribution is updated last, after the key has been split with the answers.
  EXPECT_EQ(engine_.calls.back(), "update_password_reset_distribution");
  // Cancel in mode 1 would have ended the login: asked with the warning.
}

// Opens the dialog twice with different drawn orders over four custom questions and compares the
// resulting lists.
TEST_F(EnrollmentTest, EachOpeningDrawsItsOwnOrder) {
  engine_.order = {3, 1, 0, 2};
  central_.policy.UseCustomQuestions = true;
  central_.policy.PasswordResetQuestions = {"A?", "B?", "C?", "D?"};
  std::vector<std::vector<std::string>> seen;
  for (const std::vector<int>& order :
       {std::vector<int>{3, 1, 0, 2}, std::vector<int>{0, 2, 3, 1}}) {
    engine_.order = order;
    PasswordResetEnrollmentDialog dialog(2, *user_, password_, central_);
    dialog.show();
    QCoreApplication::processEvents();
    std::vector<std::string> texts;
    // Reading the last row's list is enough to see the order in use, and shows that it reaches the
    // end of the form.
    for (int i = 0; i < dialog.Rows()->Question(4)->count(); ++i) {
      texts.push_back(dialog.Rows()->Question(4)->itemText(i).toStdString());
    }
    seen.push_back(texts);
    boxes_.SetNextAnswer(QMessageBox::Yes);
    dialog.reject();
    // Mode 2 runs as part of key generation, so its cancel warning speaks of the new keys and not
    // of the login.
    EXPECT_EQ(BoxTexts().back(),
              "If you cancel, new keys will not be generated.\nAre you sure you want to cancel?");
  }
  // Each number in the order names the question for that position: {3, 1, 0, 2} gives D, B, A, C,
  // and {0, 2, 3, 1} gives A, C, D, B.
  EXPECT_EQ(seen[0], (std::vector<std::string>{"D?", "B?", "A?", "C?"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"A?", "C?", "D?", "B?"}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
