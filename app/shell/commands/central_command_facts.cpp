/*
 * Copies the central interface's share of the session facts in one pass, leaving the caller's
 * other members untouched.
 */
#include "app/shell/commands/central_command_facts.h"

#include "app/shell/central/central_interface.h"

namespace vaulder_app {

void ReadCentralFacts(CCentralInterface* central, SessionFacts& facts) {
  facts.central_exists = central != nullptr;
  // Without a central interface, the remaining members keep the values the caller passed in.
  if (central == nullptr) return;
  facts.session_ending = central->IsSessionEnding();
  facts.history_position = central->GetFilterHistoryPosition();
  facts.history_count = central->GetFilterHistoryCount();
  facts.active_type = central->GetActiveType();
  const COfficeOptions& policy = central->GetCurrentOfficeOptions();
  facts.password_reset_mode = policy.PasswordResetMode;
  facts.account_recovery_mode = policy.AccountRecoveryMode;
}

}  // namespace vaulder_app
