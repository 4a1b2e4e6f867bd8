#include "app/shell/commands/command_enabling.h"

#include "engine/base/fatal_error.h"

namespace vaulder_app {

// Who answers for each number: the session (0), or an area's test.
const uint8_t CommandStates::kOwners[kNumberCount] = {
    // 0 to 14: the session's own
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 15 to 63: documents
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 64 to 83: messages
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    // 84 to 88: backup jobs
    3, 3, 3, 3, 3,
    // 89 to 92: the user list; 93: chat
    4, 4, 4, 4, 5,
    // 94 to 98: key recovery, the session's own
    0, 0, 0, 0, 0};

CommandStates::CommandStates(const SessionFacts& facts, const CommandAreaTests& areas)
    : locked_out_(facts.locked_out), tests_{nullptr,      areas.documents, areas.messages,
                                            areas.backup, areas.users,     areas.chat} {
  const bool online = facts.Online();
  const bool open = facts.SessionOpen();
  const bool ready = online && !facts.waiting;
  const bool officer = facts.officer_level >= 0;
  Set(kNumberConnect, !online && !facts.Offline() && !facts.waiting);
  Set(kNumberDisconnect, open || facts.waiting);
  Set(kNumberLockout, open && !facts.waiting);
  Set(kNumberViewSecurityPolicy, open && !facts.waiting);
  Set(kNumberBack, open && facts.history_position > 0);
  Set(kNumberForward,
      open && facts.history_position >= 0 && facts.history_position < facts.history_count - 1);
  for (int32_t number : {kNumberChangeStatus, kNumberEditMyDetails, kNumberChangePassword,
                         kNumberManageKeys, kNumberKeySigning, kNumberOptions}) {
    Set(number, ready);
  }
  Set(kNumberEditSecurityPolicy, ready && facts.officer_level == 0);
  Set(kNumberShareGroups, ready && facts.officer_level == 0);
  Set(kNumberUserManager, ready && officer);
  Set(kNumberCoordinateResetPassword, ready && officer && facts.password_reset_mode != 0);
  Set(kNumberEnrollPasswordReset, ready && facts.password_reset_mode != 0);
  Set(kNumberCoordinateAccountRecovery, ready && officer && facts.account_recovery_mode != 0);
  Set(kNumberEnrollAccountRecovery, ready && facts.account_recovery_mode != 0);
  Set(kNumberParticipateAccountRecovery, ready && facts.account_recovery_mode != 0);
}

void CommandStates::Set(int32_t number, bool enabled) {
  if (enabled) session_[number >> 6] |= uint64_t{1} << (number & 63);
}

void CommandStates::OutOfRange() {
  vaulder::FatalErrorText("CentralInterface", "CCentralInterface::IsCommandEnabled", __LINE__,
                          "illegal/unknown command");
}

bool IsCommandEnabled(int32_t number, const SessionFacts& facts, const CommandAreaTests& areas) {
  return CommandStates(facts, areas).IsEnabled(number);
}

bool IsUpdatedCommandId(uint32_t id) {
  int32_t number;
  return GetInternalCommand(id, number) || IsContextCommand(id) || id == kIdStatusWindow ||
         id == kIdErrorLog;
}

bool IsCommandIdEnabled(uint32_t id, const SessionFacts& facts, const CommandAreaTests& areas) {
  return IsCommandIdEnabled(id, facts, CommandStates(facts, areas));
}

bool IsCommandIdEnabled(uint32_t id, const SessionFacts& facts, const CommandStates& states) {
  if (id == kIdStatusWindow) return true;
  if (id == kIdErrorLog) return facts.log_file_open;
  if (!facts.central_exists) return false;
  int32_t number;
  if (!GetInternalCommand(id, number)) {
    if (!IsContextCommand(id)) {
      vaulder::FatalErrorText("MainFrm", "CMainFrame::OnUpdateCommand", __LINE__,
                              "illegal/unknown command ID");
    }
    number = ContextCommandNumber(id, facts.active_type);
    if (number < 0) return false;
  }
  return states.IsEnabled(number);
}

}  // namespace vaulder_app
