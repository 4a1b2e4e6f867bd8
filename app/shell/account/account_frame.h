// What the account, administration, policy and key-recovery commands need of the main frame.
#ifndef APP_SHELL_ACCOUNT_ACCOUNT_FRAME_H
#define APP_SHELL_ACCOUNT_ACCOUNT_FRAME_H

#include <cstdint>
#include <string>
#include <vector>

class ClearBuffer;
class COfficeOptions;
class COptions;

namespace vaulder_app {

class AccountFrame {
 public:
  virtual ~AccountFrame() = default;
  virtual bool IsLockedOut() = 0;
  virtual bool IsWaitingForServer() = 0;
  // ConnectionState 2: the offline session.
  virtual bool IsOffline() = 0;
  // -1 when the user is no security officer, else 0 office, 1 section, 2 subsection.
  virtual int32_t GetSecurityOfficerLevel() = 0;
  // CMainFrame::IsSessionOpen with the engine ready: whether a confirmed dialog's result may
  // still be queued.
  virtual bool IsSessionOpen() = 0;
  // The session's cached records; none outside a session.
  virtual COptions* GetCachedUserOptions() = 0;
  virtual COfficeOptions* GetCachedOfficeOptions() = 0;
  // The cached policy's signature.
  virtual const ClearBuffer& GetOfficeOptionsSignature() = 0;
  // The working profile's names.
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  // CMsgInterface::SendAccountRecoveryParticipationRequest.
  virtual void SendAccountRecoveryParticipationRequest(const std::string& target_user_name,
                                                       const std::vector<std::string>& agents) = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ACCOUNT_ACCOUNT_FRAME_H
