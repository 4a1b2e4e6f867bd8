#include "app/shell/commands/command_enabling.h"

#include <algorithm>

#include "engine/base/fatal_error.h"

namespace vaulder_app {

namespace {

// Sets the bit of `number` when `enabled`, without a branch.
inline void Set(uint64_t (&bits)[2], int32_t number, bool enabled) {
  bits[number >> 6] |= static_cast<uint64_t>(enabled) << (number & 63);
}

// Stands in for a missing area (and for every area while locked out), so that a lookup never
// has to ask whether its area exists.
class NoArea final : public CommandTest {
 public:
  bool IsCommandEnabled(int32_t) override { return false; }
};
NoArea kNoArea;

}  // namespace

CommandStates::CommandStates(const SessionFacts& facts, const CommandAreaTests& areas) {
  // While locked out nothing is enabled: no bit is set and no area's test is asked.
  const bool locked_out = facts.locked_out;
  const auto or_none = [locked_out](CommandTest* test) -> CommandTest* {
    return (test == nullptr) | locked_out ? &kNoArea : test;
  };
  // Each area's test stored for every one of its numbers, a range at a time (a fill per area
  // costs a few stores; looking a number's owner up at each question cost a load and a branch
  // more per item).
  const auto fill = [this](int32_t first, int32_t last, CommandTest* test) {
    std::fill(tests_ + (first - kNumberFirstDocument), tests_ + (last - kNumberFirstDocument + 1),
              test);
  };
  fill(kNumberFirstDocument, kNumberLastDocument, or_none(areas.documents));
  fill(kNumberFirstMessage, kNumberLastMessage, or_none(areas.messages));
  fill(kNumberFirstBackup, kNumberLastBackup, or_none(areas.backup));
  fill(kNumberSelectAllUsers, kNumberNewChatWithUsers, or_none(areas.users));
  fill(kNumberNewChat, kNumberNewChat, or_none(areas.chat));
  if (facts.locked_out) return;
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
