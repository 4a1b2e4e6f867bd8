#include "app/shell/commands/command_enabling.h"

#include "engine/base/fatal_error.h"

namespace vaulder_app {
namespace {

bool Ask(CommandTest* area, int32_t number) {
  return area != nullptr && area->IsCommandEnabled(number);
}

}  // namespace

bool IsCommandEnabled(int32_t number, const SessionFacts& facts, const CommandAreaTests& areas) {
  if (number < 0 || number >= kCommandCount) {
    vaulder::FatalErrorText("CentralInterface", "CCentralInterface::IsCommandEnabled", __LINE__,
                            "illegal/unknown command");
  }
  if (facts.locked_out) return false;
  const bool online = facts.Online();
  const bool open = facts.SessionOpen();
  const bool ready = online && !facts.waiting;
  if (number >= kCommandFirstDocument && number <= kCommandLastDocument) {
    return Ask(areas.documents, number);
  }
  if (number >= kCommandFirstMessage && number <= kCommandLastMessage) {
    return Ask(areas.messages, number);
  }
  if (number >= kCommandFirstBackup && number <= kCommandLastBackup) {
    return Ask(areas.backup, number);
  }
  switch (number) {
    case kCommandConnect:
      return !online && !facts.Offline() && !facts.waiting;
    case kCommandDisconnect:
      return open || facts.waiting;
    case kCommandLockout:
    case kCommandViewSecurityPolicy:
      return open && !facts.waiting;
    case kCommandBack:
      return open && facts.history_position > 0;
    case kCommandForward:
      return open && facts.history_position >= 0 &&
             facts.history_position < facts.history_count - 1;
    case kCommandChangeStatus:
    case kCommandEditMyDetails:
    case kCommandChangePassword:
    case kCommandManageKeys:
    case kCommandKeySigning:
    case kCommandOptions:
      return ready;
    case kCommandEditSecurityPolicy:
    case kCommandShareGroups:
      return ready && facts.officer_level == 0;
    case kCommandUserManager:
      return ready && facts.officer_level >= 0;
    case kCommandSelectAllUsers:
    case kCommandSignKey:
    case kCommandFingerprint:
    case kCommandNewChatWithUsers:
      return Ask(areas.users, number);
    case kCommandNewChat:
      return Ask(areas.chat, number);
    case kCommandCoordinateResetPassword:
      return ready && facts.officer_level >= 0 && facts.password_reset_mode != 0;
    case kCommandEnrollPasswordReset:
      return ready && facts.password_reset_mode != 0;
    case kCommandCoordinateAccountRecovery:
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
