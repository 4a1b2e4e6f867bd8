// The connection's chat requests once synchronised: the office checks each, the sender gets
// its answer, and the chat's other members get the notification through `reply::relayed`.
// Each notification carries the request id of the request it relays.
#include "engine/messages/chat_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

namespace {

void relay(msg& notification, const std::vector<std::string>& users, connection::reply& out) {
  ClearBuffer bytes;
  serialize_object_to_array(notification, bytes);
  for (const std::string& user : users) out.relayed.push_back({user, bytes});
}

}  // namespace

bool connection::handle_chat_request(msg& request, reply& out) {
  std::string refusal;
  std::vector<std::string> others;
  // The sender's answer, then the notification for the chat's other members.
  const auto accept = [&](msg_response& response, msg& notification) {
    response.request_id = request.request_id;
    response.success = true;
    answer(response, out);
    notification.request_id = request.request_id;
    relay(notification, others, out);
    return true;
  };
  switch (request.get_class_tag()) {
    case msg_cr_open_chat::kType: {
      auto& open = static_cast<msg_cr_open_chat&>(request);
      msg_sr_open_chat response;
      if (!office_.open_chat(user_name_, *open.chat_session, &response.chat_id, &others,
                             &refusal)) {
        break;
      }
      msg_sn_open_chat notification;
      notification.chat_session = std::move(open.chat_session);
      return accept(response, notification);
    }
    case msg_cr_chat_message::kType: {
      auto& message = static_cast<msg_cr_chat_message&>(request);
      if (!office_.chat_message(user_name_, message.chat_id, &others, &refusal)) break;
      msg_sr_chat_message response;
      msg_sn_chat_message notification;
      notification.sender = user_name_;
      notification.chat_id = message.chat_id;
      notification.message = message.message;
      return accept(response, notification);
    }
    case msg_cr_leave_chat::kType: {
      auto& leave = static_cast<msg_cr_leave_chat&>(request);
      if (!office_.leave_chat(user_name_, leave.chat_id, &others, &refusal)) break;
      msg_sr_leave_chat response;
      msg_sn_leave_chat notification;
      notification.user_name = user_name_;
      notification.chat_id = leave.chat_id;
      return accept(response, notification);
    }
    default:
      return false;
  }
  fail(request, refusal.c_str(), out);
  return true;
}

}  // namespace vaulder::test_peer
