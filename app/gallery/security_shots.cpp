// Gallery page of the own-security dialogs: the password check, change password with unmet
// criteria, key management after a generation, the password-reset enrolment before its
// read-me and filled in, the four pages of the first-login wizard, and the two pages of the
// coordinator's password reset, the account-recovery enrolment.
#include <QApplication>

#include "app/gallery/app_gallery.h"
#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/recovery_account_enrollment.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "app/users/recovery_password_reset_enrollment.h"
#include "app/users/security_manage_keys.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_user_wizard.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::gallery {
namespace {

// Opens the own-security dialogs over fake engine and central objects, drives each into a chosen
// state and saves a picture of it. SecurityShots builds those objects once and gives every scene a
// block of its own, so a dialog is gone before the next one opens, while changes to the engine or
// the policy stay for the blocks after it. Shot does the showing, settling and saving for them
// all. The registration at the end hands SecurityShots to the gallery.
void Shot(QWidget& window, const std::string& name) {
  // Placed once: moved again, a window fitted to a small screen would reach past its edge.
  if (!window.isVisible()) window.move(60, 60);
  window.show();
  Settle();
  Save(GrabScreen(&window, 8), name.c_str());
}

// The minimum of 10 decides the password scenes: "alice 2" has 7 characters and falls short,
// "Xq7#pLm2!vRz9w" has 14. Options not set here keep their defaults.
COfficeOptions Policy() {
  COfficeOptions policy;
  policy.Configured = true;
  policy.SecurityLevel = 0;
  policy.PasswordResetMode = 1;
  policy.MinPasswordLength = 10;
  policy.DisallowDictionaryWords = false;
  return policy;
}

void SecurityShots() {
  vaulder_gui::ScriptedMessageBoxes boxes;
  // Boxes raised by the dialogs now take their answers from the script, so the page runs with
  // nobody at the screen.
  vaulder_gui::SetMessageBoxes(&boxes);
  testing::RecordingSecurityDialogs nested;
  testing::FakeUsersEngine users_engine;
  testing::FakeUsersCentral users_central(users_engine, "alice");
  testing::RecordingSecurityPort engine;
  engine.history = {"Winter harbour 2019"};
  testing::FakeSecurityCentral central(engine, users_central, "alice");
  central.policy = Policy();
  testing::UserSpec spec("alice", "Alice Archer");
  spec.older_keys = 2;
  std::unique_ptr<vaulder_user> user = testing::MakeUser(spec);
  // Never shown. It is declared before the dialogs and so outlives them; each one leaves its
  // parent's child list when its block ends, and Qt does not delete it a second time.
  QWidget parent;

  {
    PasswordCheckDialog dialog(engine, &parent);
    dialog.Edit()->SetSecureText(ObfuscatedString("not my password"));
    Shot(dialog, "security_password_check.png");
  }
  {
    CChangePasswordDlg dialog(1, *user, central.policy, nullptr, central, &parent);
    dialog.resize(600, 320);
    // Shown before it is filled, so Shot finds it visible and leaves its position alone.
    dialog.show();
    Settle();
    // Fails twice over: too short, and different from the confirmation.
    dialog.Fields()->NewPassword()->SetSecureText(ObfuscatedString("alice 2"));
    dialog.Fields()->Confirmation()->SetSecureText(ObfuscatedString("alice"));
    Shot(dialog, "security_change_password.png");
  }
  {
    ProtectedBuffer password;
    // Takes the unique_ptr itself, where other dialogs take the user. Later blocks dereference it,
    // so it must still hold a user afterwards.
    CManageKeysDialog dialog(0, central, central.policy, password, user, &parent);
    dialog.show();
    Settle();
    // Set before OnGenerate, because a question asked inside that call is answered while it runs.
    boxes.SetNextAnswer(QMessageBox::Yes);
    dialog.OnGenerate();
    Shot(dialog, "security_manage_keys.png");
  }
  {
    ProtectedBuffer password;
    PasswordResetEnrollmentDialog dialog(1, *user, password, central, &parent);
    // One dialog gives both pictures, so this one has to be taken before OnReadMe.
    Shot(dialog, "security_reset_enrollment_before_read_me.png");
    dialog.OnReadMe();
    const char* questions[] = {"What was the name of your first pet?", "First car?",
                               "In what city were you born?", "Best friend at school?",
                               "Favourite book?"};
    const char* answers[] = {"Rex", "Beetle", "Lyon", "Sam", "Dune"};
    for (int row = 0; row < 5; ++row) {
      dialog.Rows()->Question(row)->setEditText(questions[row]);
      dialog.Rows()->Answer(row)->SetSecureText(ObfuscatedString(answers[row]));
    }
    Shot(dialog, "security_reset_enrollment.png");
  }
  {
    ProtectedBuffer password;
    std::vector<ObfuscatedString> questions, answers;
    CUserSecurityDlg sheet(false, *user, central.policy, nullptr, central, password, questions,
                           answers, &parent);
    sheet.resize(580, 560);
    Shot(sheet, "security_wizard_1_first.png");
    sheet.next();
    sheet.PasswordPage()->OnReadMe();
    sheet.PasswordPage()->Fields()->NewPassword()->SetSecureText(ObfuscatedString("Alice 2"));
    Shot(sheet, "security_wizard_2_password.png");
    // The short password was only for the picture. A matching pair replaces it before next() is
    // called.
    sheet.PasswordPage()->Fields()->Clear();
    sheet.PasswordPage()->Fields()->NewPassword()->SetSecureText(
        ObfuscatedString("Xq7#pLm2!vRz9w"));
    sheet.PasswordPage()->Fields()->Confirmation()->SetSecureText(
        ObfuscatedString("Xq7#pLm2!vRz9w"));
    sheet.next();
    Shot(sheet, "security_wizard_3_questions.png");
    sheet.QaPage()->OnReadMe();
    const char* texts[] = {"Where was I born?", "First pet?", "First car?", "Best friend?",
                           "Favourite book?"};
    const char* replies[] = {"Lyon", "Rex", "Beetle", "Sam", "Dune"};
    // Page three is already saved, so these entries do not show in its picture; they complete the
    // page before the last next().
    for (int row = 0; row < 5; ++row) {
      sheet.QaPage()->Rows()->Question(row)->setEditText(texts[row]);
      sheet.QaPage()->Rows()->Answer(row)->SetSecureText(ObfuscatedString(replies[row]));
    }
    sheet.next();
    Shot(sheet, "security_wizard_4_complete.png");
  }
  {
    // Here the questions come from the engine and only answers are typed. The replies below follow
    // this order: "Rex" for the pet, "Beetle" for the car.
    engine.target_questions = {"What was the name of your first pet?", "First car?",
                               "In what city were you born?", "Best friend at school?",
                               "Favourite book?"};
    std::vector<ObfuscatedString> questions, answers;
    ObfuscatedString temporary;
    PasswordResetCoordinatorWizard wizard(questions, answers, temporary, *user, central, &parent);
    Shot(wizard, "security_reset_coordinator_questions.png");
    const char* replies[] = {"Rex", "Beetle", "Lyon", "Sam", "Dune"};
    for (int row = 0; row < 5; ++row) {
      wizard.QuestionsPage()->Answer(row)->SetSecureText(ObfuscatedString(replies[row]));
    }
    wizard.next();
    Shot(wizard, "security_reset_coordinator_final.png");
  }
  {
    auto office = testing::MakeUserList(
        {{"alice", "Alice Archer", "", "", testing::KeyState::kUsable, 3, true, true},
         {"bob", "Bob Baker", "Sales", "", testing::KeyState::kUsable, 3},
         {"carol", "Carol Chen", "Sales", "", testing::KeyState::kUsable, 2},
         {"dave", "Dave Dunn", "Finance", "", testing::KeyState::kUsable, 3}});
    // Three agents, any two of which suffice, while the defaults name only two. A block added
    // after this one would see these values too.
    central.policy.RecoveryAgentCount = 3;
    central.policy.RecoveryThreshold = 2;
    central.policy.DefaultRecoveryAgents = {"bob", "carol"};
    RecoverySignatures signatures;
    AccountRecoveryEnrollmentDialog dialog(0, *user, central, *office, signatures, &parent);
    dialog.show();
    Settle();
    dialog.Refresh();
    Shot(dialog, "security_account_recovery_enrollment.png");
  }
  // The boxes object ends with this function; a pointer left installed would dangle for whatever
  // runs next.
  vaulder_gui::SetMessageBoxes(nullptr);
}

// Its constructor runs at program start, so no other code has to name this page.
const PageRegistration kSecurityPage("security", &SecurityShots);

}  // namespace
}  // namespace vaulder_app::gallery
