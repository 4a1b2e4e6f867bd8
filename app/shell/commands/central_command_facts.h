// The part of the enabling rules' state that the central interface holds: whether it exists,
// the session-ending flag, the filter history, the active area and the office policy's
// password-reset and account-recovery modes (the frame's cached copy when there is one).
#ifndef APP_SHELL_COMMANDS_CENTRAL_COMMAND_FACTS_H
#define APP_SHELL_COMMANDS_CENTRAL_COMMAND_FACTS_H

#include "app/shell/commands/command_enabling.h"

namespace vaulder_app {

class CCentralInterface;

// Fills those members of `facts` from `central` (none: the central interface does not exist
// yet); the frame fills the rest.
void ReadCentralFacts(CCentralInterface* central, SessionFacts& facts);

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_CENTRAL_COMMAND_FACTS_H
