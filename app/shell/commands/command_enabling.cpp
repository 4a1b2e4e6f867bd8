#include "app/shell/commands/command_enabling.h"

#include "engine/base/fatal_error.h"

namespace vaulder_app {
namespace {

bool Ask(CommandTest* area, int32_t number) {
  return area != nullptr && area->IsCommandEnabled(number);
}

}  // namespace

bool IsCommandEnabled(int32_t number, const SessionFacts& facts, const CommandAreaTests& areas) {
  if (number < 0 || number >= kNumberCount) {
    vaulder::FatalErrorText("CentralInterface", "CCentralInterface::IsCommandEnabled", __LINE__,
                            "illegal/unknown command");
  }
  if (facts.locked_out) return false;
  const bool online = facts.Online();
  const bool open = facts.SessionOpen();
  const bool ready = online && !facts.waiting;
  if (number >= kNumberFirstDocument && number <= kNumberLastDocument) {
    return Ask(areas.documents, number);
  }
  if (number >= kNumberFirstMessage && number <= kNumberLastMessage) {
    return Ask(areas.messages, number);
  }
  if (number >= kNumberFirstBackup && number <= kNumberLastBackup) {
    return Ask(areas.backup, number);
  }
  switch (number) {
    case kNumberConnect:
      return !online && !facts.Offline() && !facts.waiting;
    case kNumberDisconnect:
      return open || facts.waiting;
    case kNumberLockout:
    case kNumberViewSecurityPolicy:
      return open && !facts.waiting;
    case kNumberBack:
      return open && facts.history_position > 0;
    case kNumberForward:
      return open && facts.history_position >= 0 &&
             facts.history_position < facts.history_count - 1;
    case kNumberChangeStatus:
    case kNumberEditMyDetails:
    case kNumberChangePassword:
    case kNumberManageKeys:
    case kNumberKeySigning:
    case kNumberOptions:
      return ready;
    case kNumberEditSecurityPolicy:
    case kNumberShareGroups:
      return ready && facts.officer_level == 0;
    case kNumberUserManager:
      return ready && facts.officer_level >= 0;
    case kNumberSelectAllUsers:
    case kNumberSignKey:
    case kNumberFingerprint:
    case kNumberNewChatWithUsers:
      return Ask(areas.users, number);
    case kNumberNewChat:
      return Ask(areas.chat, number);
    case kNumberCoordinateResetPassword:
      return ready && facts.officer_level >= 0 && facts.password_reset_mode != 0;
    case kNumberEnrollPasswordReset:
      return ready && facts.password_reset_mode != 0;
    case kNumberCoordinateAccountRecovery:
      return ready && facts.officer_level >= 0 && facts.account_recovery_mode != 0;
    default:  // 97 and 98
      return ready && facts.account_recovery_mode != 0;
  }
}

bool IsUpdatedCommandId(uint32_t id) {
  int32_t number;
  return GetInternalCommand(id, number) || IsContextCommand(id) || id == kIdStatusWindow ||
         id == kIdErrorLog;
}

bool IsCommandIdEnabled(uint32_t id, const SessionFacts& facts, const CommandAreaTests& areas) {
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
  return IsCommandEnabled(number, facts, areas);
}

}  // namespace vaulder_app
