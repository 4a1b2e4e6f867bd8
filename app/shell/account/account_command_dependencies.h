// What the System menu's account commands and its security-policy and key-recovery commands
// work with: the frame's account view, the session's central interface, the engine port's
// users-and-keys role and the prompt seam. Both command classes build on this one set.
#ifndef APP_SHELL_ACCOUNT_ACCOUNT_COMMAND_DEPENDENCIES_H
#define APP_SHELL_ACCOUNT_ACCOUNT_COMMAND_DEPENDENCIES_H

namespace vaulder_app {

class AccountFrame;
class CCentralInterface;
class UsersKeysPort;
class PromptSeam;

class AccountCommandDependencies {
 public:
  AccountCommandDependencies(AccountFrame& frame, CCentralInterface& central, UsersKeysPort& engine,
                             PromptSeam& prompts)
      : frame_(frame), central_(central), engine_(engine), prompts_(prompts) {}

 protected:
  AccountFrame& frame_;
  CCentralInterface& central_;
  UsersKeysPort& engine_;
  PromptSeam& prompts_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ACCOUNT_ACCOUNT_COMMAND_DEPENDENCIES_H
