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

namespace {

// Sets the bit of `number` when `enabled`, without a branch.
inline void Set(uint64_t (&bits)[2], int32_t number, bool enabled) {
  bits[number >> 6] |= static_cast<uint64_t>(enabled) << (number & 63);
}

}  // namespace

CommandStates::CommandStates(const SessionFacts& facts, const CommandAreaTests& areas) {
  if (facts.locked_out) return;  // nothing is enabled: no bit, no area asked
  tests_[kDocuments] = areas.documents;
  tests_[kMessages] = areas.messages;
  tests_[kBackup] = areas.backup;
  tests_[kUsers] = areas.users;
  tests_[kChat] = areas.chat;
  const bool online = facts.Online();
  const bool open = facts.SessionOpen();
  const bool ready = online && !facts.waiting;
  const bool officer = facts.officer_level >= 0;
  const bool office_officer = facts.officer_level == 0;
  const bool reset = facts.password_reset_mode != 0;
  const bool recovery = facts.account_recovery_mode != 0;
  uint64_t(&bits)[2] = session_;
  Set(bits, kNumberConnect, !online && !facts.Offline() && !facts.waiting);
  Set(bits, kNumberDisconnect, open || facts.waiting);
  Set(bits, kNumberLockout, open && !facts.waiting);
  Set(bits, kNumberViewSecurityPolicy, open && !facts.waiting);
  Set(bits, kNumberBack, open && facts.history_position > 0);
  Set(bits, kNumberForward,
      open && facts.history_position >= 0 && facts.history_position < facts.history_count - 1);
  Set(bits, kNumberChangeStatus, ready);
  Set(bits, kNumberEditMyDetails, ready);
  Set(bits, kNumberChangePassword, ready);
  Set(bits, kNumberManageKeys, ready);
  Set(bits, kNumberKeySigning, ready);
  Set(bits, kNumberOptions, ready);
  Set(bits, kNumberEditSecurityPolicy, ready && office_officer);
  Set(bits, kNumberShareGroups, ready && office_officer);
  Set(bits, kNumberUserManager, ready && officer);
  Set(bits, kNumberCoordinateResetPassword, ready && officer && reset);
  Set(bits, kNumberEnrollPasswordReset, ready && reset);
  Set(bits, kNumberCoordinateAccountRecovery, ready && officer && recovery);
  Set(bits, kNumberEnrollAccountRecovery, ready && recovery);
  Set(bits, kNumberParticipateAccountRecovery, ready && recovery);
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
