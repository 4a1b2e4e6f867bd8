/*
 * Carries the message area's requests to the engine port, filling in the kind number 2 where
 * messages or their stored state are meant. Results travel back through the reference parameters,
 * with the returned bool telling whether they may be used. Reading the stored state does more than
 * forward: it checks the class of the object before handing it over as a CMsgState.
 */
#include "app/messages/msg_engine.h"

#include "app/core/engine_port.h"
#include "app/records/msg_state.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/streams/output_stream.h"

namespace vaulder_app {

bool EnginePortMsgEngine::GetObjectInfo(uint64_t object_id, uint32_t mask,
                                        vaulder_object_info& out) {
  return port_.get_object_info(object_id, mask, out);
}

bool EnginePortMsgEngine::FetchMessageIds(std::vector<uint64_t>& out) {
  return port_.fetch_object_ids(2, out);
}

bool EnginePortMsgEngine::GetUserInfo(std::unique_ptr<vaulder_user_info>& out) {
  // A call that succeeds but leaves no object counts as a failure, so callers may use `out` after
  // true.
  return port_.get_user_info(out) && out != nullptr;
}

bool EnginePortMsgEngine::GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) {
  return port_.get_share_groups(out);
}

bool EnginePortMsgEngine::GetUser(const std::string& name, std::unique_ptr<vaulder_user>& out) {
  return port_.get_user(name, out);
}

bool EnginePortMsgEngine::GetUserFullName(const std::string& name, std::string& out) {
  return port_.get_user_full_name(name, out);
}

bool EnginePortMsgEngine::CurrentUserMayDeleteObject(uint64_t object_id, bool& out) {
  return port_.current_user_may_delete_object(object_id, out);
}

bool EnginePortMsgEngine::CurrentUserHasNullKey(bool& out) {
  return port_.current_user_has_null_key(out);
}

bool EnginePortMsgEngine::StoreMessageState(vaulder_serialized_object& state) {
  return port_.store_local_persistent_state(2, &state);
}

// Leaves `out` null when there is no state, the query fails or the object is of another class; the
// caller tells these apart only by the log line.
void EnginePortMsgEngine::RetrieveMessageState(std::unique_ptr<CMsgState>& out) {
  out.reset();
  std::unique_ptr<vaulder_serialized_object> state;
  std::string error_text;
  if (!port_.get_local_persistent_state(2, state, nullptr, nullptr, nullptr, error_text)) return;
  if (state == nullptr) return;
  // The static_cast below is valid only for this class tag, so it has to be tested first.
  if (state->get_class_tag() != CMsgState::kClassTag) {
    vaulder::WriteLogLine("CMsgInterface::Start: stored message state of another class");
    return;
  }
  // release() passes ownership on, so the object is not destroyed with `state`.
  out.reset(static_cast<CMsgState*>(state.release()));
}

bool EnginePortMsgEngine::GetLastKnownObjectTimestamps(int64_t& objects, int64_t& private_data) {
  return port_.get_last_known_object_timestamps(objects, private_data);
}

bool EnginePortMsgEngine::IsOnlineSession() { return port_.is_online_session(); }
bool EnginePortMsgEngine::IsOfflineSession() { return port_.is_offline_session(); }
bool EnginePortMsgEngine::IsSessionReady() { return port_.is_session_ready(); }

}  // namespace vaulder_app
