// Live chat: the sessions the logged-in user takes part in, the open, message and leave
// requests, their answers and the server's notifications of chats opened by others, of
// messages and of participants leaving.
//
// A chat's key is end to end: the opener makes it and wraps it for each participant; the
// server only relays. Everything a notification brings therefore comes from another member
// of the office: a session whose signature does not verify, that leaves the logged-in user
// out or names unknown users, a message from someone who is no participant, bytes that do not
// open or decode as the chat class, and anything for a chat this client refused or never
// held, is dropped with a log line and no event. A fatal stop there would let one member stop
// another's client. The server's own part (chat ids, pairing answers with requests) stays
// trusted, and misuse by the user interface stays a broken invariant.
//
// Result records: the open answer's request record holds the chat id in first_value and the
// trust level in number. Notification records: text the opener, sender or leaver; values[0]
// the chat id; for an opened chat, texts the participant names and values[1] the trust
// level; for a message, object the decrypted message.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/chat_messages.h"
#include "engine/records/chat_session.h"

namespace {

void log_refusal(const char* function, const std::string& reason) {
  vaulder::WriteLogLine(std::string(function) + ": " + reason);
}

}  // namespace

void vaulder_client::clear_chat_sessions() {
  chat_sessions_.ForEach([](const uint64_t&, vaulder_chat_session* const& s) { delete s; });
  chat_sessions_.RemoveAll();
}

void vaulder_client::set_chat_session(std::unique_ptr<vaulder_chat_session> session) {
  const uint64_t chat_id = session->get_chat_id();
  if (chat_id == 0 || chat_sessions_.Find(chat_id) != nullptr) {
    VAULDER_FATAL("vaulder_client::set_chat_session");
  }
  chat_sessions_.SetAt(chat_id, session.release());
}

void vaulder_client::remove_chat_session(uint64_t chat_id) {
  vaulder_chat_session* session = nullptr;
  if (!chat_sessions_.Lookup(chat_id, session))
    VAULDER_FATAL("vaulder_client::remove_chat_session");
  chat_sessions_.RemoveKey(chat_id);
  delete session;
}

void vaulder_client::set_message_with_chat_key(uint64_t chat_id, vaulder_serialized_object& message,
                                               ClearBuffer& out) {
  vaulder_chat_session* session = nullptr;
  if (!chat_sessions_.Lookup(chat_id, session)) {
    VAULDER_FATAL("vaulder_client::set_message_with_chat_key");
  }
  session->set_object_with_key(get_crypto_manager(), &message, out);
}

bool vaulder_client::get_message_with_chat_key(uint64_t chat_id, const std::string& sender,
                                               const ClearBuffer& encrypted,
                                               std::unique_ptr<vaulder_serialized_object>& out) {
  constexpr const char* kFunction = "vaulder_client::get_message_with_chat_key";
  vaulder_chat_session* session = nullptr;
  if (!chat_sessions_.Lookup(chat_id, session)) {
    log_refusal(kFunction, "unknown chat " + std::to_string(chat_id));
    return false;
  }
  if (!session->is_participant(sender)) {
    log_refusal(kFunction, "sender " + sender + " is no participant");
    return false;
  }
  if (!session->get_object_with_key(get_crypto_manager(), encrypted, callbacks_.object_builder,
                                    callbacks_.chat_class(), out)) {
    log_refusal(kFunction, "message of " + sender + " refused");
    return false;
  }
  return true;
}

bool vaulder_client::request_open_chat(const std::vector<std::string>& participants,
                                       int64_t user_timestamp, int32_t& request_id) {
  constexpr const char* kFunction = "vaulder_client::request_open_chat";
  critical_section_guard lock(&lock_);
  // The chat key is made with the logged-in user's keys, which the database holds once the
  // users are synchronised.
  if (!may_send_request() || !local_user_set_) return false;
  if (participants.size() < 2 ||
      std::find(participants.begin(), participants.end(), user_name_) == participants.end()) {
    VAULDER_FATAL(kFunction);
  }
  auto request = std::make_unique<msg_cr_open_chat>();
  request->request_id = get_next_request_id();
  request->chat_session = std::make_unique<vaulder_chat_session>();
  std::unique_ptr<vaulder_user> opener = database_->fetch_current_local_user_copy();
  // A participant's public key the engine refuses (another member's damaged record) leaves
  // the session without a key for everyone: it is not sent.
  if (!request->chat_session->set_shared_key(participants, *opener, get_crypto_manager(),
                                             user_timestamp, *database_)) {
    vaulder::WriteLogLine(std::string(kFunction) + ": chat not opened");
    return false;
  }
  send_request(std::move(request), request_id, kFunction);
  return true;
}

bool vaulder_client::request_chat_message(uint64_t chat_id, vaulder_serialized_object& message,
                                          int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request() || !local_user_set_) return false;
  auto request = std::make_unique<msg_cr_chat_message>();
  request->request_id = get_next_request_id();
  request->chat_id = chat_id;
  set_message_with_chat_key(chat_id, message, request->message);
  send_request(std::move(request), request_id, "vaulder_client::request_chat_message");
  return true;
}

bool vaulder_client::request_leave_chat(uint64_t chat_id, int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request() || !local_user_set_) return false;
  if (chat_sessions_.Find(chat_id) == nullptr) VAULDER_FATAL("vaulder_client::request_leave_chat");
  auto request = std::make_unique<msg_cr_leave_chat>();
  request->request_id = get_next_request_id();
  request->chat_id = chat_id;
  send_request(std::move(request), request_id, "vaulder_client::request_leave_chat");
  return true;
}

void vaulder_client::handle_open_chat_response(msg_sr_open_chat& response) {
  constexpr const char* kFunction = "vaulder_client::handle_open_chat_response";
  require_ready_online(kFunction);
  if (request_refused(response, "vaulder_client::handle_open_chat_response: ")) return;
  std::unique_ptr<vaulder_chat_session> session =
      std::move(static_cast<msg_cr_open_chat&>(*pending_request_).chat_session);
  if (response.chat_id == 0 || chat_sessions_.Find(response.chat_id) != nullptr) {
    return refuse_server_message(kFunction, "invalid response from server",
                                 "a chat without an id, or one held already");
  }
  session->set_chat_id(response.chat_id);
  session->remove_all_participant_keys();
  int32_t level = 0;
  // The participants were checked against the database when the session was made.
  if (!session->get_trust_level(*database_, &level)) VAULDER_FATAL(kFunction);
  const uint64_t chat_id = session->get_chat_id();
  set_chat_session(std::move(session));
  auto record = std::make_unique<vaulder_client_request_data>();
  record->first_value = static_cast<int64_t>(chat_id);
  record->number = level;
  complete_request(response.request_id, store_request_data(std::move(record)));
}

void vaulder_client::handle_chat_message_response(msg_sr_chat_message& response) {
  require_ready_online("vaulder_client::handle_chat_message_response");
  if (request_refused(response, "vaulder_client::handle_chat_message_response: ")) return;
  complete_request(response.request_id);
}

void vaulder_client::handle_leave_chat_response(msg_sr_leave_chat& response) {
  require_ready_online("vaulder_client::handle_leave_chat_response");
  if (request_refused(response, "vaulder_client::handle_leave_chat_response: ")) return;
  remove_chat_session(static_cast<msg_cr_leave_chat&>(*pending_request_).chat_id);
  complete_request(response.request_id);
}

void vaulder_client::handle_open_chat_notification(msg_sn_open_chat& notification) {
  constexpr const char* kFunction = "vaulder_client::handle_open_chat_notification";
  if (!accepts_notification(kFunction)) return;
  std::unique_ptr<vaulder_chat_session> session = std::move(notification.chat_session);
  if (session == nullptr || session->get_chat_id() == 0 ||
      chat_sessions_.Find(session->get_chat_id()) != nullptr) {
    return refuse_server_message(kFunction, "invalid response from server",
                                 "a chat without an id, or one held already");
  }
  if (!session->is_participant(user_name_)) {
    return log_refusal(kFunction, "chat " + std::to_string(session->get_chat_id()) +
                                      " refused: the user is no participant");
  }
  // The key opens only under a verified signature of a participating opener.
  bool keyed = false;
  {
    std::unique_ptr<vaulder_user> user = database_->fetch_current_local_user_copy();
    keyed = session->get_shared_key(*database_, *user, get_crypto_manager());
  }
  int32_t level = 0;
  if (!keyed || !session->get_trust_level(*database_, &level)) {
    return log_refusal(kFunction, "chat " + std::to_string(session->get_chat_id()) + " refused");
  }
  session->remove_all_participant_keys();
  auto record = std::make_unique<vaulder_client_notification_data>();
  record->text = session->get_open_username();
  record->texts = session->get_participant_names();
  record->values[0] = static_cast<int64_t>(session->get_chat_id());
  record->values[1] = level;
  set_chat_session(std::move(session));
  const int32_t data_id = store_notification_data(std::move(record));
  send_notification(vaulder::kEventChatOpened, notification.request_id, data_id);
}

void vaulder_client::handle_chat_message_notification(msg_sn_chat_message& notification) {
  if (!accepts_notification("vaulder_client::handle_chat_message_notification")) return;
  std::unique_ptr<vaulder_serialized_object> message;
  if (!get_message_with_chat_key(notification.chat_id, notification.sender, notification.message,
                                 message)) {
    return;
  }
  auto record = std::make_unique<vaulder_client_notification_data>();
  record->text = notification.sender;
  record->values[0] = static_cast<int64_t>(notification.chat_id);
  record->object = std::move(message);
  const int32_t data_id = store_notification_data(std::move(record));
  send_notification(vaulder::kEventChatMessage, notification.request_id, data_id);
}

void vaulder_client::handle_leave_chat_notification(msg_sn_leave_chat& notification) {
  constexpr const char* kFunction = "vaulder_client::handle_leave_chat_notification";
  if (!accepts_notification(kFunction)) return;
  // A chat this client refused still has its members, whose leaving the server reports.
  if (chat_sessions_.Find(notification.chat_id) == nullptr) {
    return log_refusal(kFunction, "unknown chat " + std::to_string(notification.chat_id));
  }
  auto record = std::make_unique<vaulder_client_notification_data>();
  record->text = notification.user_name;
  record->values[0] = static_cast<int64_t>(notification.chat_id);
  const int32_t data_id = store_notification_data(std::move(record));
  send_notification(vaulder::kEventChatLeft, notification.request_id, data_id);
}
