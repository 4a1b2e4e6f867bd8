// The chat area's engine operations over the engine port.
#ifndef APP_MESSAGES_CHAT_ENGINE_H
#define APP_MESSAGES_CHAT_ENGINE_H

#include "app/messages/chat_seams.h"

namespace vaulder_app {

class EnginePort;

class EnginePortChatEngine final : public ChatEngine {
 public:
  explicit EnginePortChatEngine(EnginePort& port) : port_(port) {}
  bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) override;
  bool GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) override;
  bool CurrentUserHasNullKey(bool& out) override;
  bool StoreChatState(vaulder_serialized_object& state) override;
  // Leaves out null when the port's read fails; otherwise out holds the stored state, or a new
  // empty one when nothing is stored or the record has another class tag.
  void RetrieveChatState(std::unique_ptr<CChatState>& out) override;
  bool IsOnlineSession() override;
  bool IsOfflineSession() override;
  bool IsSessionReady() override;

 private:
  // Held by reference, so the port must outlive this object.
  EnginePort& port_;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_CHAT_ENGINE_H
