#include "app/messages/chat_engine.h"

#include "app/core/engine_port.h"
#include "app/records/chat_state.h"
#include "engine/base/log.h"
#include "engine/streams/output_stream.h"

namespace vaulder_app {

bool EnginePortChatEngine::GetUserInfo(std::unique_ptr<vaulder_user_info>& out) {
  return port_.get_user_info(out);
}

bool EnginePortChatEngine::GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) {
  return port_.get_share_groups(out);
}

bool EnginePortChatEngine::CurrentUserHasNullKey(bool& out) {
  return port_.current_user_has_null_key(out);
}

bool EnginePortChatEngine::StoreChatState(vaulder_serialized_object& state) {
  return port_.store_local_persistent_state(5, &state);
}

void EnginePortChatEngine::RetrieveChatState(std::unique_ptr<CChatState>& out) {
  out.reset();
  std::unique_ptr<vaulder_serialized_object> state;
  std::string error_text;
  if (!port_.get_local_persistent_state(5, state, nullptr, nullptr, nullptr, error_text)) return;
  // Nothing stored reads as an empty state; a stored record of another class is not ours to
  // keep the session from starting over: logged, and the chats start afresh.
  if (state != nullptr && state->get_class_tag() != CChatState::kClassTag) {
    vaulder::WriteLogLine("CChatInterface::Start: stored chat state of another class");
    state.reset();
  }
  out.reset(state != nullptr ? static_cast<CChatState*>(state.release()) : new CChatState());
}

bool EnginePortChatEngine::IsOnlineSession() { return port_.is_online_session(); }
bool EnginePortChatEngine::IsOfflineSession() { return port_.is_offline_session(); }
bool EnginePortChatEngine::IsSessionReady() { return port_.is_session_ready(); }

}  // namespace vaulder_app
