// The account-recovery agent's wizard over fixture users: the targets he is an agent for,
// the officers listed for a target (responsible, usable key, enabled) with the one he endorsed
// before ticked, an unchanged endorsement ending as a cancel, a changed one handing back the
// new and the earlier endorsements, and untrusted officers signed on demand first.
#include "app/users/recovery_account_agent.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>

#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/resize/screen_fit.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::KeyState;
using testing::UserSpec;

// Everything here runs as amy, the name given to both fake centrals. Members are built before the
// constructor body and destroyed after the destructor body, so the registry and message boxes stay
// alive for as long as they are installed. A wizard made by a test is local to that test and is
// gone before the fixture it refers to.
class AgentWizardTest : public ::testing::Test {
 protected:
  AgentWizardTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    UserSpec target("tina", "Tina", "Sales", "East");
    target.recovery_agents = {"amy", "ben"};
    target.recovery_required = 2;
    UserSpec other("olga", "Olga", "Finance");
    other.recovery_agents = {"ben", "vic"};
    other.recovery_required = 2;
    // amy is an agent for tina but not for olga, whose agents are ben and vic, so her target page
    // must offer the first and hide the second. Of the officers, fin belongs to another section
    // and off is disabled, which leaves root and boss to be listed for tina.
    users_ = testing::MakeUserList({{"root", "Root", "", "", KeyState::kUsable, 3, true, true},
                                    {"boss", "Boss", "Sales", "", KeyState::kUsable, 1, true, true},
                                    {"fin", "Fin", "Finance", "", KeyState::kUsable, 3, true, true},
                                    {"off", "Off", "Sales", "", KeyState::kUsable, 3, false, true},
                                    target,
                                    other,
                                    {"amy", "Amy", "Sales"},
                                    {"ben", "Ben", "Sales"}});
    // amy disclosed her split of tina to boss earlier.
    for (const auto& split : users_->lookup("tina", true)->get_master_keys().get_splits()) {
      if (split->name != "amy") continue;
      // The entry placed inside amy's split carries the name of the officer who received it, not
      // that of the agent. It is the reason boss starts out ticked in the tests below.
      auto disclosed = std::make_unique<vaulder_master_keys::split>();
      disclosed->name = "boss";
      split->disclosed_splits.push_back(std::move(disclosed));
    }
  }
  ~AgentWizardTest() override {
    // Both pointers lead to members of this fixture, so they are withdrawn before those members
    // are destroyed and would dangle.
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Leaves the wizard on the coordinators page with tina chosen. The checks are EXPECT because a
  // failing ASSERT returns without a value, which a function with a result cannot do.
  std::unique_ptr<AccountRecoveryAgentWizard> OpenAtTina() {
    auto wizard = std::make_unique<AccountRecoveryAgentWizard>(central_, *users_);
    wizard->show();
    QCoreApplication::processEvents();
    CUsersTreeCtrl& tree = *wizard->UsersPage()->Tree();
    EXPECT_NE(tree.tree().FindUserNode("tina"), nullptr);
    EXPECT_EQ(tree.tree().FindUserNode("olga"), nullptr);
    EXPECT_TRUE(tree.SelectNode(tree.tree().FindUserNode("tina")));
    // Going forward makes QWizard initialize the coordinators page, which makes its tree again for
    // the chosen target. Fetch that page's Tree() only after this call.
    wizard->next();
    return wizard;
  }
  // Reads the ticks back as user names; the share list is filled too but not used. The tests
  // compare whole vectors, so an extra tick fails them as surely as a missing one.
  std::vector<std::string> Ticked(AccountRecoveryAgentWizard& wizard) {
    vaulder_object_share_list list;
    std::vector<std::string> names;
    wizard.CoordinatorsPage()->Tree()->GetShareList(list, &names);
    return names;
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingSecurityDialogs nested_;
  testing::RecordingUsersDialogs users_dialogs_;
  testing::FakeUsersEngine users_engine_;
  testing::FakeUsersCentral users_central_{users_engine_, "amy"};
  testing::RecordingSecurityPort engine_;
  // Refers to engine_ and users_central_, which in turn refers to users_engine_, so these members
  // must stay declared in this order.
  testing::FakeSecurityCentral central_{engine_, users_central_, "amy"};
  std::unique_ptr<vaulder_user_info> users_;
};

TEST_F(AgentWizardTest, AnUnchangedEndorsementEndsAsACancel) {
  auto wizard = OpenAtTina();
  CUsersTreeCtrl& tree = *wizard->CoordinatorsPage()->Tree();
  EXPECT_NE(tree.tree().FindUserNode("root"), nullptr);
  EXPECT_NE(tree.tree().FindUserNode("boss"), nullptr);
  EXPECT_EQ(tree.tree().FindUserNode("fin"), nullptr);  // not responsible for Sales
  EXPECT_EQ(tree.tree().FindUserNode("off"), nullptr);  // disabled
  EXPECT_EQ(Ticked(*wizard), std::vector<std::string>{"boss"});
  // The page's isComplete returns its changed_ flag, still false here, and that keeps Finish
  // disabled.
  EXPECT_FALSE(wizard->button(QWizard::FinishButton)->isEnabled());
  // Called directly, since the disabled button cannot be clicked. The ticks are {boss} and the
  // earlier endorsement is {boss}, so the page refuses to finish and the wizard's result becomes a
  // cancel.
  EXPECT_FALSE(wizard->CoordinatorsPage()->validatePage());
  EXPECT_EQ(wizard->result(), kIdCancel);
  // boss would need signing, as the last test shows, yet no dialog was opened: an unchanged
  // endorsement ends before any signing.
  EXPECT_TRUE(nested_.calls.empty());
}

TEST_F(AgentWizardTest, TheOfficersTreeStandsOnItsPageWhenThePagesScroll) {
  // A wizard larger than the screen scrolls its pages: the tree made again for the chosen
  // target takes the old one's place inside the scrolled page.
  auto wizard = std::make_unique<AccountRecoveryAgentWizard>(central_, *users_);
  // Makes the pages scroll by direct call, so the test does not depend on the size of the screen
  // it runs on.
  ASSERT_TRUE(vaulder_gui::MakeScrollable(wizard.get()));
  wizard->show();
  QCoreApplication::processEvents();
  CUsersTreeCtrl& targets = *wizard->UsersPage()->Tree();
  ASSERT_TRUE(targets.SelectNode(targets.tree().FindUserNode("tina")));
  wizard->next();
  QCoreApplication::processEvents();
  // Read after next(), because a pointer taken earlier would be to the tree that has been
  // replaced.
  CUsersTreeCtrl* tree = wizard->CoordinatorsPage()->Tree();
  const auto* area = wizard->CoordinatorsPage()->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->widget()->isAncestorOf(tree)) << "below the text, not beside the scroll area";
  EXPECT_TRUE(tree->isVisible());
  EXPECT_GT(tree->height(), 0);
  EXPECT_EQ(Ticked(*wizard), std::vector<std::string>{"boss"});
}

TEST_F(AgentWizardTest, ANewEndorsementComesBackWithTheEarlierOne) {
  auto wizard = OpenAtTina();
  vaulder_object_share_list root_only;
  root_only.set_manager("root");
  // Stands in for the agent's clicks: the ticks become exactly the managers in the list, so {boss}
  // turns into {root}, as the next check confirms.
  wizard->CoordinatorsPage()->Tree()->ReportDisabledUsers(root_only, false);
  ASSERT_EQ(Ticked(*wizard), std::vector<std::string>{"root"});
  EXPECT_TRUE(wizard->CoordinatorsPage()->validatePage());
  EXPECT_TRUE(nested_.calls.empty());  // root is trusted
  wizard->accept();
  ASSERT_EQ(wizard->result(), kRecoveryFinish);
  std::vector<std::string> endorsed, previously;
  std::string target;
  RecoverySignatures signatures;
  wizard->GetResults(endorsed, target, previously, signatures);
  EXPECT_EQ(target, "tina");
  EXPECT_EQ(endorsed, std::vector<std::string>{"root"});
  // boss is no longer ticked but is still reported, so that the caller can tell whose earlier
  // disclosure has to be revoked.
  EXPECT_EQ(previously, std::vector<std::string>{"boss"});
  EXPECT_TRUE(signatures.empty());
}

TEST_F(AgentWizardTest, AnUntrustedOfficerIsSignedFirst) {
  auto wizard = OpenAtTina();
  vaulder_object_share_list both;
  both.set_manager("root");
  both.set_manager("boss");
  wizard->CoordinatorsPage()->Tree()->ReportDisabledUsers(both, false);
  nested_.signing = kIdCancel;
  EXPECT_FALSE(wizard->CoordinatorsPage()->validatePage());
  EXPECT_EQ(nested_.calls, std::vector<std::string>{"key signing"});
  // Unlike the unchanged endorsement, a cancelled signing also returns false but leaves the wizard
  // open, so the agent can try again.
  EXPECT_TRUE(wizard->isVisible());
  nested_.signing = kIdOk;
  nested_.sign_one = true;
  EXPECT_TRUE(wizard->CoordinatorsPage()->validatePage());
  // Two officers are ticked but one signature is held, since root is already trusted and needs
  // none.
  EXPECT_EQ(wizard->signatures.size(), 1u);
  wizard->reject();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
