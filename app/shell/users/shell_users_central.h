// ShellUsersCentral: the users area's view of the session (`UsersCentral`), served by the
// central interface (policy, user name, security warnings) and the engine port. The frame
// makes one per session for the users area's views and dialogs.
#ifndef APP_SHELL_USERS_SHELL_USERS_CENTRAL_H
#define APP_SHELL_USERS_SHELL_USERS_CENTRAL_H

#include <functional>
#include <string>

#include "app/users/users_seams.h"

namespace vaulder_app {

class CCentralInterface;
class UsersKeysPort;

// GUI thread only. `central` and `engine` must outlive it.
class ShellUsersCentral final : public UsersCentral {
 public:
  // `debug_log` is the frame's debug pane (it drops lines unless debug messages are shown);
  // empty: lines are dropped.
  ShellUsersCentral(CCentralInterface& central, UsersKeysPort& engine,
                    std::function<void(const std::string&)> debug_log);

  const COfficeOptions& GetOfficeOptions() override;
  std::string GetUserName() override;
  void DebugLog(const std::string& text) override;
  // Skipped without a window when the user switched the kind off and the office allows it.
  void ShowWarningDialog(int32_t kind, QWidget* parent) override;
  UsersKeysPort& Engine() override { return engine_; }

 private:
  CCentralInterface& central_;
  UsersKeysPort& engine_;
  std::function<void(const std::string&)> debug_log_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_USERS_SHELL_USERS_CENTRAL_H
