// The transport's calls into the engine client and the dispatch of arriving messages.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/chat_messages.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/key_recovery_messages.h"
#include "engine/messages/message_catalogue.h"
#include "engine/messages/object_messages.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/messages/user_messages.h"

namespace {

// Takes the transport's callbacks under the client lock and turns them into session state, events
// and handler calls. An arriving message is decoded, checked against the catalogue and, if it is a
// response, against the request still waiting for it, and only then reaches its handler through
// dispatch. Whatever fails a check goes to refuse_server_message, which keeps the first reason and
// makes later messages be dropped. The end of the connection stores and clears the session before
// it is reported. The lock is taken again by functions called under it, such as send_notification,
// so it must be re-entrant.
constexpr char kOnMessage[] = "vaulder_client::on_client_message";

}  // namespace

void vaulder_client::on_client_connect() {
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_connect");
  send_notification(vaulder::kEventConnected);
}

// Records why the connection could not be made and reports it. Unlike on_client_disconnect it
// leaves state_ and the database as they are.
void vaulder_client::on_client_connect_failed() {
  cancel_requested_.store(true);
  stop_background_requests();
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_connect_failed");
  disconnect_reason_ = get_connect_failure();
  send_notification(vaulder::kEventConnectFailed);
}

void vaulder_client::on_client_disconnect(bool unexpected) {
  // A worker building a request stops after its current step: there is nowhere to send it.
  cancel_requested_.store(true);
  // Runs before the lock is taken, as does the cancel flag, so neither step waits for a thread
  // that holds the lock.
  stop_background_requests();
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, "vaulder_client::on_client_disconnect");
  // A refusal of the transport (framing, the receive bound, a deadline) is the reason when the
  // engine client refused nothing itself.
  if (disconnect_reason_.empty()) disconnect_reason_ = get_refusal();
  // A transaction still open here belongs to work the connection's end cut short, so its partial
  // changes are dropped before the states are stored and the database is deleted.
  if (database_ != nullptr && database_->in_transaction()) {
    vaulder::WriteLogLine("vaulder_client::on_client_disconnect: open transaction aborted");
    database_->abort_transaction();
  }
  // The order matters: the states are stored while the session's values and the database still
  // exist, then the values are reset, then the database goes.
  call_store_all_states(unexpected);
  reset_session_values();
  delete_database();
  // Set before the event is sent: send_notification refuses the server over a full held queue only
  // while the state is kOnlineSession, so the disconnect event cannot start a refusal. The
  // parameter is 1 for an unexpected end and 0 otherwise.
  state_ = kClosed;
  online_state_ = kWaitingForInit;
  send_notification(vaulder::kEventDisconnected, unexpected ? 1 : 0);
}

void vaulder_client::on_client_message(const uint8_t* bytes, uint32_t length) {
  critical_section_guard lock(&lock_);
  require_state(kOnlineSession, kOnMessage);
  // Packages already read when the connection was refused are dropped.
  if (server_refused_) return;
  std::unique_ptr<vaulder_serialized_object> object;
  // The cast runs only after a successful recv. It also rejects an object that decodes but is not
  // a message, which the static casts below rely on.
  const bool decoded =
      msg::recv(bytes, length, object) && dynamic_cast<msg*>(object.get()) != nullptr;
  // The ids of the next page, when they leave the held page's merge nothing to change, ask
  // for that page at once: the server gathers it while the held page is merged.
  if (decoded && asks_for_page_beside_held(static_cast<msg&>(*object))) {
    handle_sync_objects_response(static_cast<msg_sr_sync_objects&>(*object));
    // Queued, the request would leave only when this thread next waits, after the merge.
    send_queued_now();
    // The result is ignored because the arriving message has already been handled, so nothing
    // remains to be dispatched whichever way the merge ends.
    static_cast<void>(merge_held_page());
    return;
  }
  // A held page of changed objects is merged before anything else the server sent after it.
  if (!merge_held_page()) return;
  // Checked only after the merge, so a held page that arrived intact is still stored when the
  // message after it cannot be decoded.
  if (!decoded) {
    return refuse_server_message(kOnMessage, "invalid message format",
                                 std::to_string(length) + " bytes that are no message");
  }
  auto& message = static_cast<msg&>(*object);
  const uint32_t type = message.get_class_tag();
  const vaulder::message_type* row = vaulder::find_message_type(type);
  // Unknown types and types that only a client sends are refused alike.
  if (row == nullptr || row->kind == vaulder::message_kind::request) {
    return refuse_server_message(kOnMessage, "invalid message format",
                                 "type " + std::to_string(type) + " is not the server's");
  }
  // Only responses must match something sent. Notifications pass straight through, since the
  // server sends them unasked.
  if (row->kind == vaulder::message_kind::response && !pairs_with_pending(message, row->answers)) {
    return refuse_server_message(kOnMessage, "invalid response from server",
                                 "type " + std::to_string(type) + " with request id " +
                                     std::to_string(message.request_id) + " answers nothing sent");
  }
  dispatch(message, type);
}

// Tells whether a response answers the request now in flight. Chunk uploads and chunk downloads
// have slots of their own, so they can run beside one general request, and the answered type picks
// the slot. Type and id must both agree: with request 7 pending, an answer of the right type
// carrying id 6 is refused.
bool vaulder_client::pairs_with_pending(const msg& response, uint32_t answers) const {
  const msg* sent = pending_request_.get();
  if (answers == msg_cr_upload_object_version_chunk::kType) {
    sent = pending_upload_chunk_request_.get();
  } else if (answers == msg_cr_download_object_version_chunks::kType) {
    sent = pending_download_chunks_request_.get();
  }
  return sent != nullptr && sent->get_class_tag() == answers &&
         sent->request_id == response.request_id;
}

// Ends the session's trust in the server's messages: logs the refusal, then on the first call only
// records the reason, aborts an open transaction, drops the waiting requests and tells the
// transport.
void vaulder_client::refuse_server_message(const char* function, const char* text,
                                           const std::string& detail) {
  vaulder::WriteLogLine(std::string(function) + ": " + text +
                        (detail.empty() ? std::string() : " (" + detail + ")"));
  // Later refusals are logged but change nothing, so the first reason stays the one reported.
  if (server_refused_) return;
  // Set before the cleanup below, so a refusal raised during it returns early, and
  // on_client_message drops packages that were already read.
  server_refused_ = true;
  disconnect_reason_ = text;
  if (database_ != nullptr && database_->in_transaction()) database_->abort_transaction();
  clear_pending_request();
  refuse_peer(text);
}

// Returns a copy made under the lock, so the caller's text does not change when another thread
// records a reason.
std::string vaulder_client::get_disconnect_reason() {
  critical_section_guard lock(&lock_);
  return disconnect_reason_;
}

// Each static cast rests on the case label matching the message's class tag. Responses have been
// paired with their request by the time they get here.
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
    case msg_sr_manage_users::kType:
      return handle_manage_users_response(static_cast<msg_sr_manage_users&>(message));
    case msg_sr_upload_object_version_chunk::kType:
      // The handler receives the sent request along with the answer, because the slot has to be
      // free before the next chunk can be asked for: drive_downloads, for one, sends nothing while
      // its slot is filled.
      return handle_upload_object_version_chunk_response(
          static_cast<msg_sr_upload_object_version_chunk&>(message),
          std::move(pending_upload_chunk_request_));
    case msg_sr_download_object_version_chunks::kType:
      return handle_download_object_version_chunks_response(
          static_cast<msg_sr_download_object_version_chunks&>(message),
          std::move(pending_download_chunks_request_));
    // These responses share one handler, which gets the uncast message and its type to tell them
    // apart.
    case msg_sr_modify_user::kType:
    case msg_sr_modify_user_private_data::kType:
    case msg_sr_set_user_key_signatures::kType:
    case msg_sr_set_share_groups::kType:
    case msg_sr_change_user_status::kType:
    case msg_sr_set_office_data::kType:
    case msg_sr_get_user_key_recovery_material::kType:
    case msg_sr_disclose_user_key_recovery_material::kType:
    case msg_sr_recover_user_key::kType:
      return handle_user_response(message, type);
    case msg_sr_set_object_private_data::kType:
      return handle_set_object_private_data_response(
          static_cast<msg_sr_set_object_private_data&>(message));
    case msg_sr_create_objects::kType:
      return handle_create_objects_response(static_cast<msg_sr_create_objects&>(message));
    case msg_sr_modify_objects::kType:
      return handle_modify_objects_response(static_cast<msg_sr_modify_objects&>(message));
    case msg_sr_delete_objects::kType:
      return handle_delete_objects_response(static_cast<msg_sr_delete_objects&>(message));
    case msg_sn_create_objects::kType:
      return handle_create_objects_notification(static_cast<msg_sn_create_objects&>(message));
    case msg_sn_modify_objects::kType:
      return handle_modify_objects_notification(static_cast<msg_sn_modify_objects&>(message));
    case msg_sn_delete_objects::kType:
      return handle_delete_objects_notification(static_cast<msg_sn_delete_objects&>(message));
    case msg_sn_user_activity::kType:
    case msg_sn_modify_user::kType:
    case msg_sn_manage_users::kType:
    case msg_sn_set_share_groups::kType:
    case msg_sn_set_office_data::kType:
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
      return refuse_server_message(kOnMessage, "invalid message format",
                                   "no handler for type " + std::to_string(type));
  }
}

namespace {

// Events 46 and 47 carry totals above 1024 bytes in kilobytes, flagged in the parameter.
vaulder::engine_event byte_total_event(int32_t code, uint64_t total, uint32_t per_mille) {
  // Up to 1024 the total is sent in bytes, unflagged. A total of 1025 becomes 1 with the flag set
  // and 5000 becomes 4, since the division rounds down.
  if (total <= 1024) {
    return {code, static_cast<int32_t>(per_mille), static_cast<int32_t>(total)};
  }
  const uint64_t kilobytes = total / 1024;
  // The kilobyte figure must fit the signed 32-bit data field, so a total of 2 TiB or more is
  // fatal.
  if (kilobytes > INT32_MAX) VAULDER_FATAL("vaulder_client::on_client_total_bytes");
  // The flag is the top bit, so the parameter turns negative: 500 per mille becomes 0x800001F4. A
  // receiver must mask that bit off before reading the share.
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

// Merges a page still held when no further message has come to trigger it. The state is tested
// rather than required, so a call outside a session skips the merge.
void vaulder_client::on_client_background_work() {
  {
    critical_section_guard lock(&lock_);
    if (state_ == kOnlineSession && held_page_ != nullptr) static_cast<void>(merge_held_page());
  }
  // Called outside the block above, so this function does not hold the lock across the upload
  // work.
  do_uploads_background_work();
}

// Empties the general slot and the deferred request. The two chunk slots are left alone.
void vaulder_client::clear_pending_request() {
  pending_request_.reset();
  deferred_request_.reset();
}

// Sends first and then keeps the request, because pairs_with_pending needs its type and id to
// recognise the answer. The caller must have set the id. A request already in the slot is
// destroyed, and a failed send is fatal.
void vaulder_client::send_pending_request(std::unique_ptr<msg> request, const char* function) {
  if (!request->send(*this)) VAULDER_FATAL(function);
  pending_request_ = std::move(request);
}
