// Gallery page of the recovery windows a Security Officer and an agent meet: the password reset
// target selection, the agent wizard's two pages (the user, then the officers endorsed) and the
// account recovery coordinator wizard's pages (the user, the agents with their disclosures, the
// request to the others, and the recovery with its temporary password).
#include <QApplication>
#include <QWizard>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gallery/app_gallery.h"
#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/recovery_account_agent.h"
#include "app/users/recovery_account_coordinator.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "engine/objects/master_keys.h"
#include "engine/records/user_info.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::gallery {
namespace {

using testing::KeyState;
using testing::UserSpec;

void Shot(QWidget& window, const std::string& name) {
  // Placed once: moved again, a window fitted to a small screen would reach past its edge.
  if (!window.isVisible()) window.move(60, 60);
  window.show();
  Settle();
  Save(GrabScreen(&window, 8), name.c_str());
}

// An office: alice the root Security Officer, boss the officer of Sales; tina (Sales/East)
// enrolled in password reset (alice's material) and in account recovery with amy, ben and dan
// as agents, two of them needed; ron (Research) enrolled in password reset too.
std::unique_ptr<vaulder_user_info> Office() {
  UserSpec alice("alice", "Alice Archer", "", "", KeyState::kUsable, 3, true, true);
  UserSpec boss("boss", "Bruno Boss", "Sales", "", KeyState::kUsable, 2, true, true);
  UserSpec tina("tina", "Tina Turner", "Sales", "East");
  tina.reset_coordinators = {"alice"};
  tina.recovery_agents = {"amy", "ben", "dan"};
  tina.recovery_required = 2;
  UserSpec ron("ron", "Ron Rivers", "Research");
  ron.reset_coordinators = {"alice", "boss"};
  return testing::MakeUserList({alice,
                                boss,
                                tina,
                                ron,
                                {"amy", "Amy Adams", "Sales", "", KeyState::kUsable, 3},
                                {"ben", "Ben Brooks", "Sales", "East", KeyState::kUsable, 2},
                                {"dan", "Dan Dorsey", "Research"}});
}

// `agent` has disclosed his split of tina to `officer`.
void Disclose(vaulder_user_info& users, const std::string& agent, const std::string& officer) {
  for (const auto& split : users.lookup("tina", true)->get_master_keys().get_splits()) {
    if (split->name != agent) continue;
    auto disclosed = std::make_unique<vaulder_master_keys::split>();
    disclosed->name = officer;
    disclosed->key_index = 0;
    split->disclosed_splits.push_back(std::move(disclosed));
  }
}

bool Select(CUsersTreeCtrl& tree, const std::string& name) {
  return tree.SelectNode(tree.tree().FindUserNode(name));
}

// boss's account recovery coordinator wizard over `office` with tina chosen on its first page;
// `shots` takes its pictures, then the wizard is cancelled.
void WithCoordinatorWizard(vaulder_user_info& office, testing::FakeUsersEngine& users_engine,
                           testing::RecordingSecurityPort& engine, QWidget& parent,
                           const std::function<void(QWizard&)>& shots) {
  testing::FakeUsersCentral users_central(users_engine, "boss");
  testing::FakeSecurityCentral central(engine, users_central, "boss");
  central.policy.KeyExpiryMonths = 12;
  AccountRecoveryCoordinatorWizard wizard(office, central, &parent);
  wizard.resize(620, 500);
  wizard.show();
  Settle();
  Select(*wizard.UsersPage()->Tree(), "tina");
  shots(wizard);
  wizard.reject();
}

void RecoveryShots() {
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  testing::RecordingSecurityDialogs nested;  // the own-password checks answer OK
  testing::RecordingUsersDialogs users_dialogs;
  testing::FakeUsersEngine users_engine;
  testing::RecordingSecurityPort engine;
  QWidget parent;
  std::unique_ptr<vaulder_user_info> office = Office();

  {
    testing::FakeUsersCentral users_central(users_engine, "alice");
    testing::FakeSecurityCentral central(engine, users_central, "alice");
    std::string target;
    PasswordResetCoordinatorTargetSelectionDialog dialog(*office, &parent, target, central);
    dialog.show();
    Settle();
    Select(*dialog.Tree(), "tina");
    Shot(dialog, "security_reset_target_selection.png");
    dialog.reject();
  }
  {
    // amy, one of tina's agents, chooses tina, then sees the officers she may endorse.
    testing::FakeUsersCentral users_central(users_engine, "amy");
    testing::FakeSecurityCentral central(engine, users_central, "amy");
    AccountRecoveryAgentWizard wizard(central, *office, &parent);
    wizard.resize(620, 500);
    wizard.show();
    Settle();
    Select(*wizard.UsersPage()->Tree(), "tina");
    Shot(wizard, "security_agent_wizard_1_users.png");
    wizard.next();
    Settle();
    CUsersTreeCtrl& officers = *wizard.CoordinatorsPage()->Tree();
    Select(officers, "boss");
    Shot(wizard, "security_agent_wizard_2_coordinators.png");
    wizard.reject();
  }
  // One agent has disclosed to boss: one short, the request page follows.
  Disclose(*office, "amy", "boss");
  WithCoordinatorWizard(*office, users_engine, engine, parent, [](QWizard& wizard) {
    Shot(wizard, "security_account_coordinator_1_users.png");
    wizard.next();
    Shot(wizard, "security_account_coordinator_2_agents_one_short.png");
    wizard.next();
    Shot(wizard, "security_account_coordinator_3_request.png");
  });
  // A second disclosure reaches the threshold: the recovery and its temporary password.
  Disclose(*office, "ben", "boss");
  WithCoordinatorWizard(*office, users_engine, engine, parent, [](QWizard& wizard) {
    wizard.next();
    Shot(wizard, "security_account_coordinator_2_agents_enough.png");
    wizard.next();
    Shot(wizard, "security_account_coordinator_4_recover.png");
  });
  vaulder_gui::SetMessageBoxes(nullptr);
}

const PageRegistration kRecoveryPage("security_recovery", &RecoveryShots);

}  // namespace
}  // namespace vaulder_app::gallery
