// The System menu's commands on the user's own account (details, password, keys, key
// signatures), the security officer's tools (user manager, share groups) and the Options
// sheet. Each gathers its data from the engine, runs its dialog through the prompt seam and,
// when the user confirms and the session is still open, queues one action for the server.
//
// The commands' handlers call these under the frame's busy guard; each body checks the rest of
// its condition itself (not locked out, not waiting for the server, online, the officer level).
#ifndef APP_SHELL_ACCOUNT_ACCOUNT_COMMANDS_H
#define APP_SHELL_ACCOUNT_ACCOUNT_COMMANDS_H

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/account/account_command_dependencies.h"

class ProtectedBuffer;

namespace vaulder_app {

struct Action;
class CCentralInterface;
class UsersKeysPort;

// The current user's password from the engine, straight into a protected buffer; false when
// the engine cannot give it.
bool TakeCurrentPassphrase(UsersKeysPort& engine, ProtectedBuffer& out);
// Queues `action` at the tail with its texts and posts the pump; false when it was refused.
bool QueueAction(CCentralInterface& central, std::unique_ptr<Action> action, const char* progress,
                 const char* completion);

// GUI thread only.
class AccountCommands : private AccountCommandDependencies {
 public:
  using AccountCommandDependencies::AccountCommandDependencies;

  void OnEditMyDetails();   // kIdEditMyDetails
  void OnChangePassword();  // kIdChangePassword
  void OnManageKeys();      // kIdManageKeys
  void OnKeySigning();      // kIdKeySigning
  void OnUserManager();     // kIdUserManager
  void OnShareGroups();     // kIdShareGroups
  void OnOptions();         // kIdOptions
  // The user manager, fresh or reopened by the pump with an action 34 whose changes the
  // server refused (none: fresh).
  void DoUserManager(Action* reopen);

 private:
  // Not locked out, not waiting for the server, online.
  bool MayRun();
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ACCOUNT_ACCOUNT_COMMANDS_H
