// The message area's engine operations over the engine port.
#ifndef APP_MESSAGES_MSG_ENGINE_H
#define APP_MESSAGES_MSG_ENGINE_H

#include "app/messages/msg_seams.h"

namespace vaulder_app {

// A declaration is enough here because the class holds only a reference; the source file includes
// the full port.
class EnginePort;

// Adapts the engine port to the MsgEngine interface, so code written against that interface needs
// no knowledge of the port. It keeps no data between calls.
class EnginePortMsgEngine final : public MsgEngine {
 public:
  explicit EnginePortMsgEngine(EnginePort& port) : port_(port) {}
  bool GetObjectInfo(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override;
  bool FetchMessageIds(std::vector<uint64_t>& out) override;
  bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) override;
  bool GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) override;
  bool GetUser(const std::string& name, std::unique_ptr<vaulder_user>& out) override;
  bool GetUserFullName(const std::string& name, std::string& out) override;
  bool CurrentUserMayDeleteObject(uint64_t object_id, bool& out) override;
  bool CurrentUserHasNullKey(bool& out) override;
  bool StoreMessageState(vaulder_serialized_object& state) override;
  void RetrieveMessageState(std::unique_ptr<CMsgState>& out) override;
  bool GetLastKnownObjectTimestamps(int64_t& objects, int64_t& private_data) override;
  bool IsOnlineSession() override;
  bool IsOfflineSession() override;
  bool IsSessionReady() override;

 private:
  // Not owned: the port must outlive this object, since each operation goes through it.
  EnginePort& port_;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_ENGINE_H
