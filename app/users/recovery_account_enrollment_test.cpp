// The account-recovery enrolment over the fake engine: the office's default agents ticked (the
// user himself never) with OK at once, untrusted agents signed on demand first (a refused
// signing keeps the dialog and returns nothing), the forced mode's read-me gate, and an office
// without enough possible agents, where the dialog is not opened and a message says why.
#include "app/users/recovery_account_enrollment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::KeyState;

// An office with the user me and three others, of whom una alone has trust level 1; the policy
// wants 2 agents and a threshold of 2. A test that needs another policy sets it before the dialog
// is shown, because OnInitDialog picks the starting ticks from it.
class AccountEnrollmentTest : public ::testing::Test {
 protected:
  AccountEnrollmentTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.policy.AccountRecoveryMode = 1;
    central_.policy.RecoveryAgentCount = 2;
    central_.policy.RecoveryThreshold = 2;
    // me is among the defaults, so a dialog for me has to skip him and propose the other two.
    central_.policy.DefaultRecoveryAgents = {"me", "sam", "una"};
    users_ = testing::MakeUserList({{"me", "Me", "", "", KeyState::kUsable, 3},
                                    {"sam", "Sam", "Sales", "", KeyState::kUsable, 3},
                                    {"una", "Una", "Sales", "", KeyState::kUsable, 1},
                                    {"vic", "Vic", "", "", KeyState::kUsable, 3}});
    user_ = testing::MakeUser({"me", "Me"});
  }
  ~AccountEnrollmentTest() override {
    // Both pointers are set for the whole process and lead to members of this fixture, so they are
    // withdrawn before the members are destroyed.
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingSecurityDialogs nested_;
  testing::RecordingUsersDialogs users_dialogs_;
  // Order matters from here: users_central_ is built on users_engine_, and central_ on engine_ and
  // users_central_, so each has to stand below what it uses.
  testing::FakeUsersEngine users_engine_;
  testing::FakeUsersCentral users_central_{users_engine_, "me"};
  testing::RecordingSecurityPort engine_;
  testing::FakeSecurityCentral central_{engine_, users_central_, "me"};
  std::unique_ptr<vaulder_user_info> users_;
  std::unique_ptr<vaulder_user> user_;
  RecoverySignatures signatures_;
};

TEST_F(AccountEnrollmentTest, DefaultAgentsAreTickedAndAnUntrustedOneIsSignedFirst) {
  AccountRecoveryEnrollmentDialog dialog(0, *user_, central_, *users_, signatures_);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(nested_.calls, std::vector<std::string>{"password check"});
  // The constructor leaves the own user out of the list, so the tree has no node for him even
  // though the policy names him.
  EXPECT_EQ(dialog.Tree()->tree().FindUserNode("me"), nullptr);
  // Called directly, so the test need not wait for the 100 ms timer.
  dialog.Refresh();
  EXPECT_EQ(dialog.Count()->text(), "2 of 2");
  EXPECT_TRUE(dialog.modified());
  EXPECT_TRUE(dialog.Ok()->isEnabled());
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Account Recovery Enrollment *");
  // sam has level 3 and una level 1; together they show the text for 1.
  EXPECT_EQ(dialog.TrustText()->text().toStdString(), vaulder::get_trust_level_text(1));

  // una is untrusted: key signing comes first; refused, nothing is enrolled or returned.
  nested_.signing = kIdCancel;
  nested_.sign_one = true;
  dialog.Ok()->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(signatures_.empty());
  nested_.signing = kIdOk;
  dialog.Ok()->click();
  EXPECT_EQ(dialog.result(), kIdOk);
  // accept empties the list before it asks for signing, so the refused round and the accepted one
  // leave one signature and not two.
  EXPECT_EQ(signatures_.size(), 1u);
  // The first 2 is the threshold and the second the agent count, followed by the ticked names
  // without me.
  EXPECT_EQ(engine_.calls.back(), "enroll_in_account_recovery 2 2 sam una");
}

TEST_F(AccountEnrollmentTest, ForcedEnrolmentOpensTheTreeThroughTheReadMe) {
  // Without defaults preset_ is false, so the read-me alone marks nothing and the count starts at
  // 0.
  central_.policy.DefaultRecoveryAgents = {};
  AccountRecoveryEnrollmentDialog dialog(1, *user_, central_, *users_, signatures_);
  dialog.show();
  QCoreApplication::processEvents();
  // Mode 1 asks for no password, so no nested dialog has run.
  EXPECT_TRUE(nested_.calls.empty());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "A Security Officer has enabled the Account Recovery feature.  Please enroll at this "
            "time.");
  EXPECT_FALSE(dialog.Tree()->isEnabled());
  // The key reaches eventFilter before the button does, and OnReadMe then unlocks the tree.
  QTest::keyClick(dialog.ReadMe(), Qt::Key_Return);
  EXPECT_EQ(central_.shown, std::vector<std::string>{"read me 16"});
  EXPECT_TRUE(dialog.Tree()->isEnabled());
  dialog.Refresh();
  EXPECT_EQ(dialog.Count()->text(), "0 of 2");
  EXPECT_EQ(dialog.TrustText()->text(), "Unknown");
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  // The first refresh marked the dialog: Cancel asks.
  boxes_.SetNextAnswer(QMessageBox::No);
  dialog.reject();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "Are you sure you want to discard your changes?");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.reject();
  EXPECT_EQ(dialog.result(), kIdCancel);
}

TEST_F(AccountEnrollmentTest, TooFewPossibleAgentsSayWhyWithoutADialog) {
  // sam, una and vic make 3 possible agents, since me is not counted. 4 is therefore the smallest
  // policy that fails.
  central_.policy.RecoveryAgentCount = 4;
  EXPECT_EQ(DoAccountRecoveryEnrollment(1, *user_, central_, *users_, signatures_, nullptr),
            kIdCancel);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "Account Recovery needs 4 other users with valid keys to act as your agents; this "
            "office has 3.");
  EXPECT_TRUE(nested_.calls.empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
