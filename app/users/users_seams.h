// What the users area reaches beyond itself. The area may not include the shell, so it names
// here the little it needs of the central interface; the shell implements `UsersCentral` over
// its central interface, which hands out the engine port's users and keys role. Tests stand in
// doubles for both.
#ifndef APP_USERS_USERS_SEAMS_H
#define APP_USERS_USERS_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/engine_port.h"

class COfficeOptions;
class QWidget;
class vaulder_key_set;
class vaulder_user;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

// The central interface as the users area sees it. GUI thread only.
class UsersCentral {
 public:
  virtual ~UsersCentral() = default;
  // The office security policy in force.
  virtual const COfficeOptions& GetOfficeOptions() = 0;
  // The logged-in user's name.
  virtual std::string GetUserName() = 0;
  // A line for the debug pane (dropped unless debug messages are shown).
  virtual void DebugLog(const std::string& text) = 0;
  // The security warning of `kind` over `parent`, unless the user switched it off.
  virtual void ShowWarningDialog(int32_t kind, QWidget* parent) = 0;
  // The engine port's users and keys role.
  virtual UsersKeysPort& Engine() = 0;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USERS_SEAMS_H
