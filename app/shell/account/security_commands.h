// The security-policy and key-recovery commands of the main frame: view and edit the office
// policy, and the two recovery schemes. Password reset: a user enrols by answering questions;
// an officer (the coordinator) later resets a forgotten password with the user's answers.
// Account recovery: a user enrols by choosing agents who each hold a split of his master key;
// a coordinator collects enough disclosures from the agents to recover the account.
//
// The three Do... operations are called back by the central interface when the key-recovery
// material an earlier command asked for has arrived; true means follow-up actions were queued.
// The handlers call the commands under the frame's busy guard; each checks the rest of its
// enable rule itself.
#ifndef APP_SHELL_ACCOUNT_SECURITY_COMMANDS_H
#define APP_SHELL_ACCOUNT_SECURITY_COMMANDS_H

#include "app/shell/account/account_command_dependencies.h"

namespace vaulder_app {

struct Action;

// GUI thread only.
class SecurityCommands : private AccountCommandDependencies {
 public:
  using AccountCommandDependencies::AccountCommandDependencies;

  void OnViewOfficeOptions();           // kIdViewSecurityPolicy
  void OnEditOfficeOptions();           // kIdEditSecurityPolicy
  void OnCoordinatePasswordReset();     // kIdCoordinateResetPassword
  void OnEnrollPasswordReset();         // kIdEnrollPasswordReset
  void OnCoordinateAccountRecovery();   // kIdCoordinateAccountRecovery
  void OnEnrollAccountRecovery();       // kIdEnrollAccountRecovery
  void OnParticipateAccountRecovery();  // kIdParticipateAccountRecovery

  // The completed actions 26, 27 and 28 with the target's record.
  bool DoPasswordResetWizard(Action& action);
  bool DoAccountRecovery(Action& action);
  bool DoAccountRecoveryDisclose(Action& action);

 private:
  bool Free();
  bool Online();
  bool PasswordResetAllowed();
  bool AccountRecoveryAllowed();
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ACCOUNT_SECURITY_COMMANDS_H
