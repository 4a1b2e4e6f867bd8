// The coordinator's password-reset wizard over the fake engine: an empty answer keeps the page
// without asking the engine, wrong answers get their message, right ones lead to the final
// page (no Back) that shows the temporary password in clear in a read-only secure edit whose
// accessible text is asterisks; Finish recovers, Cancel there recovers nothing; material with
// other than five questions leaves only Cancel.
#include "app/users/recovery_password_reset_coordinator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Drives the wizard and the target selection dialog against a recording engine and scripted
// message boxes, so a test can read which engine calls were made and which boxes came up.
// Constructor and destructor put the fixture's popup registry and message boxes in place and take
// them out again. Some tests show the wizard and step through it themselves; the one for
// DoPasswordResetCoordinatorWizard has to act from a timer while that call runs. The question,
// answer and password members go into the wizard by reference, so their contents can be checked
// afterwards.
class CoordinatorWizardTest : public ::testing::Test {
 protected:
  CoordinatorWizardTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    engine_.target_questions = {"First pet?", "First car?", "Born where?", "Best friend?",
                                "Favourite book?"};
    target_ = testing::MakeUser({"target", "Tara Get"});
  }
  ~CoordinatorWizardTest() override {
    // Both calls let go of members that are destroyed right after this body.
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  int Count(const std::string& call) {
    return static_cast<int>(std::count(engine_.calls.begin(), engine_.calls.end(), call));
  }
  // Fills all five rows. The words themselves do not matter to the fake engine:
  // engine_.answers_correct decides whether they count as right.
  static void Answer(PasswordResetCoordinatorPageQuestions& page) {
    const char* answers[] = {"Rex", "Beetle", "Lyon", "Sam", "Dune"};
    for (int row = 0; row < 5; ++row)
      page.Answer(row)->SetSecureText(ObfuscatedString(answers[row]));
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  // The order of these members matters: users_central_ refers to users_engine_, and central_ to
  // engine_ and users_central_, so the objects referred to are built first and destroyed last.
  testing::FakeUsersEngine users_engine_;
  testing::FakeUsersCentral users_central_{users_engine_, "officer"};
  testing::RecordingSecurityPort engine_;
  testing::FakeSecurityCentral central_{engine_, users_central_, "officer"};
  std::unique_ptr<vaulder_user> target_;
  std::vector<ObfuscatedString> questions_, answers_;
  ObfuscatedString temporary_;
};

TEST_F(CoordinatorWizardTest, RightAnswersShowTheTemporaryPasswordAndFinishRecovers) {
  PasswordResetCoordinatorWizard wizard(questions_, answers_, temporary_, *target_, central_);
  wizard.show();
  QCoreApplication::processEvents();
  PasswordResetCoordinatorPageQuestions& page = *wizard.QuestionsPage();
  EXPECT_EQ(page.Question(2)->text(), "Born where?");
  EXPECT_TRUE(page.Question(2)->isReadOnly());
  EXPECT_FALSE(page.Answer(0)->IsMasked());

  // Four answers and a blank in row 3: next() has to stay on the page and move the focus to that
  // row.
  Answer(page);
  page.Answer(3)->ClearText();
  wizard.next();
  EXPECT_EQ(wizard.currentPage(), &page);
  EXPECT_EQ(wizard.focusWidget(), page.Answer(3));
  EXPECT_EQ(Count("check_password_reset_questions_and_answers"), 0);

  Answer(page);
  engine_.answers_correct = false;
  wizard.next();
  EXPECT_EQ(wizard.currentPage(), &page);
  // One box in total, so the blank answer before it was refused without a message box.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "One or more of the answers entered are incorrect.");

  // The answers are not entered again, so the step forward also depends on the refused attempt
  // having left them in the edits.
  engine_.answers_correct = true;
  page.Mask()->click();
  EXPECT_TRUE(page.Answer(0)->IsMasked());
  wizard.next();
  TemporaryPasswordPage& last = *wizard.FinalPage();
  ASSERT_EQ(wizard.currentPage(), &last);
  // Only Finish leads on; the password is drawn in full (not greyed) and nothing edits it.
  EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
  EXPECT_FALSE(wizard.button(QWizard::CancelButton)->isVisible());
  EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
  EXPECT_EQ(last.UserName()->text(), "target");
  EXPECT_EQ(last.Password()->DisplayText().toStdString(), engine_.temporary_password);
  EXPECT_TRUE(last.Password()->isEnabled());
  EXPECT_EQ(last.Password()->focusPolicy(), Qt::NoFocus);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(last.Password());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->text(QAccessible::Value).toStdString(),
            std::string(engine_.temporary_password.size(), '*'));
  // The page wrote the password through the reference to the caller's string, so what was shown
  // and what the caller holds are the same.
  EXPECT_EQ(testing::RecordingSecurityPort::Clear(temporary_), engine_.temporary_password);
  wizard.button(QWizard::FinishButton)->click();
  EXPECT_EQ(wizard.result(), kRecoveryFinish);
  EXPECT_EQ(answers_.size(), 5u);
}

TEST_F(CoordinatorWizardTest, DoRecoversOnFinishOnlyAndNotAfterCancel) {
  // Cancel on the final page: the password was shown, nothing recovered.
  std::unique_ptr<PasswordResetCoordinatorWizard> wizard;
  // The call below blocks in the wizard's own event loop. The steps are therefore queued first and
  // run once the wizard is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<QWizard*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    auto& sheet = *static_cast<PasswordResetCoordinatorWizard*>(shown);
    Answer(*sheet.QuestionsPage());
    sheet.next();
    // The final page hides its Cancel button, so the wizard is rejected directly.
    sheet.reject();
  });
  EXPECT_NE(DoPasswordResetCoordinatorWizard(temporary_, nullptr, central_, *target_),
            kRecoveryFinish);
  EXPECT_EQ(Count("make_temporary_passphrase"), 1);
  EXPECT_EQ(Count("recover_user_encryption_master_key_by_password_reset"), 0);

  // Finish is clicked in both passes. With a session the recovery succeeds and the result is
  // kRecoveryFinish; without one it fails and the result is kIdCancel.
  for (const bool session : {true, false}) {
    ObfuscatedString temporary;
    QTimer::singleShot(0, [&] {
      auto& sheet =
          *static_cast<PasswordResetCoordinatorWizard*>(QApplication::activeModalWidget());
      Answer(*sheet.QuestionsPage());
      sheet.next();
      engine_.session = session;  // the recovery call fails without a session
      sheet.button(QWizard::FinishButton)->click();
    });
    // Each pass starts with a session, so the answers are accepted; the timer drops it only when
    // the final page is up, which leaves the recovery as the step that fails.
    engine_.session = true;
    EXPECT_EQ(DoPasswordResetCoordinatorWizard(temporary, nullptr, central_, *target_),
              session ? kRecoveryFinish : kIdCancel);
  }
  // Both passes of the loop are counted, the failed one too; the cancelled run added nothing.
  EXPECT_EQ(Count("recover_user_encryption_master_key_by_password_reset"), 2);
}

TEST_F(CoordinatorWizardTest, MaterialWithoutFiveQuestionsLeavesOnlyCancel) {
  engine_.target_questions = {"One?", "Two?"};
  PasswordResetCoordinatorWizard wizard(questions_, answers_, temporary_, *target_, central_);
  wizard.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(wizard.QuestionsPage()->usable());
  EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
  // With two questions instead of five, not even the existing ones are shown.
  EXPECT_EQ(wizard.QuestionsPage()->Question(0)->text(), "");
  // Calling next() goes past the disabled button, so the page itself has to refuse.
  wizard.next();
  EXPECT_EQ(wizard.currentPage(), wizard.QuestionsPage());
  wizard.reject();
}

TEST_F(CoordinatorWizardTest, TargetSelectionListsTheOfficersEnrolledUsersAndNamesTheChosenOne) {
  testing::RecordingSecurityDialogs nested;
  testing::UserSpec officer("officer", "Olga Officer");
  officer.officer = true;
  testing::UserSpec tara("tara", "Tara Get", "Sales");
  tara.reset_coordinators = {"officer", "other"};
  testing::UserSpec una("una", "Una Else", "Sales");
  una.reset_coordinators = {"other"};  // her material names another coordinator
  testing::UserSpec own("officer2", "Own Material");
  own.reset_coordinators = {"officer"};
  // Being an officer does not keep a user off the list: the material names "officer", and that
  // counts.
  own.officer = true;
  // Of the five users two remain: the officer himself is left out, una names someone else and vic
  // has no coordinators.
  auto users = testing::MakeUserList({officer, tara, una, {"vic", "Vic Plain"}, own});
  std::string target;
  {
    // A refused password check has to close the dialog while it is still being set up.
    nested.password_check = kIdCancel;
    PasswordResetCoordinatorTargetSelectionDialog dialog(*users, nullptr, target, central_);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.result(), kIdCancel);
    EXPECT_FALSE(dialog.isVisible());
  }
  nested.password_check = kIdOk;
  PasswordResetCoordinatorTargetSelectionDialog dialog(*users, nullptr, target, central_);
  dialog.show();
  QCoreApplication::processEvents();
  std::vector<std::string> listed;
  for (const auto& user : dialog.Listed().get_users()) listed.push_back(user->get_username());
  // Sorted so that the comparison does not depend on the order of the list.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"officer2", "tara"}));
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  // A click on a disabled button does nothing, so the dialog must still be open.
  dialog.Ok()->click();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_TRUE(dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode("tara")));
  EXPECT_TRUE(dialog.Ok()->isEnabled());
  dialog.Ok()->click();
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(target, "tara");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
