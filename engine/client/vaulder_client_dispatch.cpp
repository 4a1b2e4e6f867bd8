// The transport's calls into the engine client and the dispatch of arriving messages.
#include <algorithm>
#include <array>

#include "engine/base/fatal_error.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/chat_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/messages/user_messages.h"

namespace {

// Responses that answer the single pending request (their type is the request's plus one).
constexpr std::array<uint32_t, 24> kPairedResponses = {
    29, 31, 34, 37, 40, 42, 44, 47, 50, 52, 54, 56, 58, 61, 64, 73, 76, 79, 82, 85, 88, 92, 94, 96};
// Messages the server sends unasked.
constexpr std::array<uint32_t, 13> kNotifications = {27, 32, 35, 38, 45, 48, 59,
                                                     62, 65, 74, 77, 80, 86};
constexpr uint32_t kUploadChunkResponse = 67;
constexpr uint32_t kDownloadChunksResponse = 69;

bool is_one_of(uint32_t type, const uint32_t* begin, const uint32_t* end) {
  return std::find(begin, end, type) != end;
}

}  // namespace

void vaulder_client::on_client_connect() {
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_connect");
  send_notification(vaulder::kEventConnected);
}

void vaulder_client::on_client_connect_failed() {
  cancel_requested_.store(true);
  stop_background_requests();
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_connect_failed");
  send_notification(vaulder::kEventConnectFailed);
}

void vaulder_client::on_client_disconnect(bool unexpected) {
  // A worker building a request stops after its current step: there is nowhere to send it.
  cancel_requested_.store(true);
  stop_background_requests();
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_disconnect");
  pending_upload_chunk_request_.reset();
  pending_download_chunks_request_.reset();
  call_store_all_states(unexpected);
  reset_session_values();
  delete_database();
  state_ = kClosed;
  online_state_ = kWaitingForInit;
  send_notification(vaulder::kEventDisconnected, unexpected ? 1 : 0);
}

void vaulder_client::on_client_message(const uint8_t* bytes, uint32_t length) {
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_message");
  std::unique_ptr<vaulder_serialized_object> object;
  if (!msg::recv(bytes, length, object) || dynamic_cast<msg*>(object.get()) == nullptr) {
    VAULDER_FATAL_TEXT("vaulder_client::on_client_message", "invalid message format");
  }
  auto& message = static_cast<msg&>(*object);
  const uint32_t type = message.get_class_tag();
  if (is_one_of(type, kPairedResponses.begin(), kPairedResponses.end())) {
    require_pending(message, type);
  } else if (type == kUploadChunkResponse || type == kDownloadChunksResponse) {
    const std::unique_ptr<msg>& slot = type == kUploadChunkResponse
                                           ? pending_upload_chunk_request_
                                           : pending_download_chunks_request_;
    if (slot == nullptr || slot->request_id != message.request_id) {
      VAULDER_FATAL_TEXT("vaulder_client::on_client_message", "invalid response from server");
    }
  } else if (!is_one_of(type, kNotifications.begin(), kNotifications.end())) {
    VAULDER_FATAL_TEXT("vaulder_client::on_client_message", "invalid message format");
  }
  dispatch(message, type);
}

void vaulder_client::require_pending(const msg& response, uint32_t type) {
  if (pending_request_ == nullptr || pending_request_->get_class_tag() + 1 != type ||
      pending_request_->request_id != response.request_id) {
    VAULDER_FATAL_TEXT("vaulder_client::on_client_message", "invalid response from server");
  }
}

void vaulder_client::dispatch(msg& message, uint32_t type) {
  switch (type) {
    case msg_sn_init::kType:
      return handle_init(static_cast<msg_sn_init&>(message));
    case msg_sr_init::kType:
      return handle_init_response(static_cast<msg_sr_init&>(message));
    case msg_sr_login::kType:
      return handle_login_response(static_cast<msg_sr_login&>(message));
    case msg_sr_authenticate::kType:
      return handle_authenticate_response(static_cast<msg_sr_authenticate&>(message));
    case msg_sr_sync_users::kType:
      return handle_sync_users_response(static_cast<msg_sr_sync_users&>(message));
    case msg_sr_sync_objects::kType:
      return handle_sync_objects_response(static_cast<msg_sr_sync_objects&>(message));
    case msg_sr_get_changed_objects::kType:
      return handle_get_changed_objects_response(static_cast<msg_sr_get_changed_objects&>(message));
    case msg_sr_sync_object_private_data::kType:
      return handle_sync_object_private_data_response(
          static_cast<msg_sr_sync_object_private_data&>(message));
    case msg_sn_remote_disconnect::kType:
      return handle_remote_disconnect_notification(static_cast<msg_sn_remote_disconnect&>(message));
    case 44:
      return handle_manage_users_response(static_cast<msg_sr_manage_users&>(message));
    case 37:  // modify user
    case 40:  // modify user private data
    case 42:  // set user key signatures
    case 47:  // set share groups
    case 82:  // change user status
    case 85:  // set office data
    case 92:  // get user key recovery material
    case 94:  // disclose user key recovery material
    case 96:  // recover user key
      return handle_user_response(message, type);
    case 35:  // user activity
    case 38:  // modify user
    case 45:  // manage users
    case 48:  // set share groups
    case 86:  // set office data
      return handle_user_notification(message, type);
    case msg_sr_open_chat::kType:
      return handle_open_chat_response(static_cast<msg_sr_open_chat&>(message));
    case msg_sr_chat_message::kType:
      return handle_chat_message_response(static_cast<msg_sr_chat_message&>(message));
    case msg_sr_leave_chat::kType:
      return handle_leave_chat_response(static_cast<msg_sr_leave_chat&>(message));
    case msg_sn_open_chat::kType:
      return handle_open_chat_notification(static_cast<msg_sn_open_chat&>(message));
    case msg_sn_chat_message::kType:
      return handle_chat_message_notification(static_cast<msg_sn_chat_message&>(message));
    case msg_sn_leave_chat::kType:
      return handle_leave_chat_notification(static_cast<msg_sn_leave_chat&>(message));
    default:
      // A type of the protocol whose handler this client does not have.
      VAULDER_FATAL_TEXT("vaulder_client::on_client_message", "invalid message format");
  }
}

namespace {

// Events 46 and 47 carry totals above 1024 bytes in kilobytes, flagged in the parameter.
vaulder::engine_event byte_total_event(int32_t code, uint64_t total, uint32_t per_mille) {
  if (total <= 1024) {
    return {code, static_cast<int32_t>(per_mille), static_cast<int32_t>(total)};
  }
  const uint64_t kilobytes = total / 1024;
  if (kilobytes > INT32_MAX) VAULDER_FATAL("vaulder_client::on_client_total_bytes");
  return {code, static_cast<int32_t>(per_mille | 0x80000000u), static_cast<int32_t>(kilobytes)};
}

}  // namespace

void vaulder_client::on_client_total_bytes_sent(uint64_t total, uint32_t per_mille) {
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_total_bytes_sent");
  const vaulder::engine_event e = byte_total_event(vaulder::kEventBytesSent, total, per_mille);
  send_notification(e.code, e.parameter, e.data_id);
}

void vaulder_client::on_client_total_bytes_received(uint64_t total, uint32_t per_mille) {
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_total_bytes_received");
  const vaulder::engine_event e = byte_total_event(vaulder::kEventBytesReceived, total, per_mille);
  send_notification(e.code, e.parameter, e.data_id);
}

void vaulder_client::on_client_background_work() {
  // No upload driver in this build: nothing can progress, so the wake event must not keep
  // the event thread spinning.
  critical_section_guard lock(&lock_);
  reset_background_work_event();
}

void vaulder_client::clear_pending_request() {
  pending_request_.reset();
  deferred_request_.reset();
}

void vaulder_client::send_pending_request(std::unique_ptr<msg> request, const char* function) {
  if (!request->send(*this)) VAULDER_FATAL(function);
  pending_request_ = std::move(request);
}
