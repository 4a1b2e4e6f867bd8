// The account-recovery coordinator's wizard over fixture users: who is listed (the officer's
// sections, enrolled, a current key), the agents page's counts from the target's own enrolment
// with one agent the user list lacks, the request page with and without the message, and the
// recover page once the threshold is reached, its temporary password handed back on Finish.
#include "app/users/recovery_account_coordinator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::KeyState;
using testing::UserSpec;

// Runs as the officer boss, with the registry and message boxes installed for the length of one
// test. The wizard keeps a reference to the user list, so a disclosure added to users_ is seen by
// the next page that reads it.
class AccountCoordinatorTest : public ::testing::Test {
 protected:
  AccountCoordinatorTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    UserSpec officer("boss", "Boss", "Sales", "", KeyState::kUsable, 3, true, true);
    UserSpec target("tina", "Tina", "Sales", "East");
    // gone has no record in the user list. With 2 agents required out of 3, amy alone falls one
    // short, while amy and ben together reach the threshold without him.
    target.recovery_agents = {"amy", "ben", "gone"};
    target.recovery_required = 2;
    UserSpec outside("olga", "Olga", "Finance");
    outside.recovery_agents = {"amy", "ben"};
    outside.recovery_required = 2;
    UserSpec expired("ed", "Ed", "Sales", "", KeyState::kExpired);
    expired.recovery_agents = {"amy", "ben"};
    expired.recovery_required = 2;
    // Only tina can be a target: olga is in another section, ed's key has expired, amy and ben are
    // not enrolled, and boss is the officer himself.
    users_ = testing::MakeUserList(
        {officer, target, outside, expired, {"amy", "Amy", "Sales"}, {"ben", "Ben Bo", "Sales"}});
    central_.policy.KeyExpiryMonths = 12;
  }
  ~AccountCoordinatorTest() override {
    // Withdraws the pointers to registry_ and boxes_ while both members still exist.
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // `agent` has disclosed his split of tina to the officer.
  void Disclose(const std::string& agent) {
    // Call this before ChooseTina, because the agents page reads the disclosures as it is entered.
    // A name that matches no split changes nothing and reports nothing.
    for (const auto& split : users_->lookup("tina", true)->get_master_keys().get_splits()) {
      if (split->name != agent) continue;
      auto disclosed = std::make_unique<vaulder_master_keys::split>();
      // The inner entry is named after the officer who receives the split, and the agents page
      // asks for disclosures to that name.
      disclosed->name = "boss";
      disclosed->key_index = 0;
      split->disclosed_splits.push_back(std::move(disclosed));
    }
  }
  std::unique_ptr<AccountRecoveryCoordinatorWizard> Open() {
    auto wizard = std::make_unique<AccountRecoveryCoordinatorWizard>(*users_, central_);
    wizard->show();
    QCoreApplication::processEvents();
    return wizard;
  }
  // A failing ASSERT leaves only this helper, not the test that called it; the page checks that
  // follow then fail as well.
  void ChooseTina(AccountRecoveryCoordinatorWizard& wizard) {
    CUsersTreeCtrl& tree = *wizard.UsersPage()->Tree();
    ASSERT_TRUE(tree.SelectNode(tree.tree().FindUserNode("tina")));
    wizard.next();
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingUsersDialogs users_dialogs_;
  testing::FakeUsersEngine users_engine_;
  testing::FakeUsersCentral users_central_{users_engine_, "boss"};
  testing::RecordingSecurityPort engine_;
  testing::FakeSecurityCentral central_{engine_, users_central_, "boss"};
  std::unique_ptr<vaulder_user_info> users_;
};

TEST_F(AccountCoordinatorTest, OneShortOfTheThresholdLeadsToTheRequest) {
  // Calls the filter directly, with the same 12 months the fixture puts into the policy, before
  // the wizard is involved.
  const auto listed = AccountRecoveryTargets(*users_, "boss", 12);
  ASSERT_EQ(listed->get_users().size(), 1u);
  EXPECT_EQ(listed->get_users()[0]->get_username(), "tina");

  Disclose("amy");
  auto wizard = Open();
  // No target has been chosen yet, so the officer cannot move on.
  EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled());
  ChooseTina(*wizard);
  ASSERT_EQ(wizard->currentId(), AccountRecoveryCoordinatorWizard::kAgentsPage);
  QTreeWidget& list = *wizard->AgentsPage()->List();
  ASSERT_EQ(list.topLevelItemCount(), 3);
  // Rows can be addressed by position because the list is sorted by username: amy, ben, gone.
  EXPECT_EQ(list.topLevelItem(0)->text(2), "Disclosed");  // amy
  EXPECT_EQ(list.topLevelItem(1)->text(1), "Ben Bo");
  EXPECT_EQ(list.topLevelItem(2)->text(1), "");  // gone: by name alone
  EXPECT_EQ(wizard->AgentsPage()->Total()->text(), "3");
  EXPECT_EQ(wizard->AgentsPage()->Required()->text(), "2");
  EXPECT_EQ(wizard->AgentsPage()->Participating()->text(), "1");
  wizard->next();
  ASSERT_EQ(wizard->currentId(), AccountRecoveryCoordinatorWizard::kRequestPage);
  EXPECT_TRUE(wizard->RequestPage()->Send()->isChecked());
  // The radio buttons exclude each other, so this also clears Send.
  wizard->RequestPage()->DontSend()->setChecked(true);
  // A click, not a direct accept(), takes the path the officer would take, including the
  // validation that stores his choice.
  wizard->button(QWizard::FinishButton)->click();
  ASSERT_EQ(wizard->result(), kRecoveryFinish);
  ObfuscatedString password;
  std::string target;
  // Both start as true, so the false values checked below must have been written by GetResults.
  bool recover = true, send = true;
  std::vector<std::string> agents;
  wizard->GetResults(password, target, recover, agents, send);
  EXPECT_EQ(target, "tina");
  EXPECT_FALSE(recover);
  EXPECT_FALSE(send);
  // amy has disclosed and gone has no record to be asked through, which leaves ben. The list is
  // filled even though no message is to be sent.
  EXPECT_EQ(agents, std::vector<std::string>{"ben"});
  EXPECT_EQ(password.GetLength(), 0);
}

TEST_F(AccountCoordinatorTest, TheThresholdLeadsToTheRecoverPage) {
  Disclose("amy");
  Disclose("ben");
  auto wizard = Open();
  ChooseTina(*wizard);
  EXPECT_EQ(wizard->AgentsPage()->Participating()->text(), "2");
  wizard->next();
  ASSERT_EQ(wizard->currentId(), AccountRecoveryCoordinatorWizard::kRecoverPage);
  EXPECT_EQ(wizard->RecoverPage()->UserName()->text(), "tina");
  EXPECT_EQ(wizard->RecoverPage()->Password()->DisplayText().toStdString(),
            engine_.temporary_password);
  // Back returns to the agents page, skipping the request.
  wizard->back();
  // Back follows the pages actually visited, so the request page, never entered, does not appear.
  EXPECT_EQ(wizard->currentId(), AccountRecoveryCoordinatorWizard::kAgentsPage);
  wizard->next();
  wizard->button(QWizard::FinishButton)->click();
  ASSERT_EQ(wizard->result(), kRecoveryFinish);
  ObfuscatedString password;
  std::string target;
  // recover starts false, so the check below proves that it was set.
  bool recover = false, send = true;
  std::vector<std::string> agents;
  wizard->GetResults(password, target, recover, agents, send);
  EXPECT_TRUE(recover);
  EXPECT_EQ(testing::RecordingSecurityPort::Clear(password), engine_.temporary_password);
  // The recover page was entered twice, through Back and Next, yet the password was made once. A
  // second one would differ from the password the officer had already been shown.
  EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(), "make_temporary_passphrase"), 1);
}

TEST_F(AccountCoordinatorTest, ACancelledPasswordCheckShowsNoWizard) {
  // Not passed to the call below, yet constructing it is enough for its password_check answer to
  // be used.
  testing::RecordingSecurityDialogs nested;
  nested.password_check = kIdCancel;
  ObfuscatedString password;
  // The stale values show that the outputs are cleared even when the function returns before
  // making a wizard.
  std::string target = "stale";
  bool recover = false, send = false;
  std::vector<std::string> agents = {"stale"};
  EXPECT_EQ(DoAccountRecoveryCoordinatorWizard(password, nullptr, central_, *users_, target,
                                               recover, agents, send),
            kIdCancel);
  EXPECT_TRUE(target.empty());
  EXPECT_TRUE(agents.empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
