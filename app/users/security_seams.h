// What the own-security and key-recovery dialogs reach beyond themselves: the session with the
// engine port's users and keys role and its session role, and the two policy dialogs the users
// area may not open itself (`SecurityCentral`, which the shell implements: the read-me texts and
// the policy summary belong to the policy area). Tests stand in a double with the recording
// engine port.
#ifndef APP_USERS_SECURITY_SEAMS_H
#define APP_USERS_SECURITY_SEAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/engine_port.h"

class ClearBuffer;
class COfficeOptions;
class ObfuscatedString;
class QWidget;
class vaulder_user;

namespace vaulder_app {

class UsersCentral;

// Each of 0..count-1 once, in an order drawn from the engine's random source; false (and
// `out` untouched) when the engine gave no random bytes or `count` is negative.
[[nodiscard]] bool MakePseudorandomPermutation(SessionPort& session, int32_t count,
                                               std::vector<int>& out);

// The session as the security dialogs see it. GUI thread only.
class SecurityCentral {
 public:
  virtual ~SecurityCentral() = default;
  // The office security policy in force.
  virtual const COfficeOptions& GetOfficeOptions() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  // A line for the debug pane (dropped unless debug messages are shown).
  virtual void DebugLog(const std::string& text) = 0;
  // The engine port's users and keys role, and its session role (the random source).
  virtual UsersKeysPort& Engine() = 0;
  virtual SessionPort& Session() = 0;
  // What the users tree, the fingerprint sheet and key signing need.
  virtual UsersCentral& Users() = 0;
  // The read-me text of `kind` (14 password, 15 password reset, 16 account recovery) as
  // `policy` has it, without a check box; its result, -2 when the popup registry closed it.
  virtual int ShowReadMe(int32_t kind, const COfficeOptions& policy, QWidget* parent) = 0;
  // The policy summary (the password rules alone when `password_only`); its result.
  virtual int ViewPolicy(const COfficeOptions& policy, const ClearBuffer* signature,
                         bool password_only, QWidget* parent) = 0;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_SEAMS_H
