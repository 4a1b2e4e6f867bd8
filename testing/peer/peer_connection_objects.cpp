// The connection's object requests once synchronised: private data of objects, new objects,
// changes and deletions. The office checks each and answers the refusal's text, which the
// connection sends as a failure; what it takes, the other members' connections hear of.
#include "engine/messages/object_messages.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

// Maps each object request to one office call, with a single failure path for all of them. A case
// starts its success answer, and when the office says no it breaks out of the switch to fail(), so
// that answer is dropped unsent and the refusal's text goes out instead. On success the answer is
// put in the reply first, then the office's notices, one per reader, become messages through
// send_notices. A type outside the cases returns false with the reply untouched, while a refused
// request returns true, since it has been answered.
bool connection::handle_object_request(msg& request, reply& out) {
  std::string refusal;
  std::vector<office::object_notice> notices;
  // `make` gets the notice by mutable reference because it moves the records or ids out, so a
  // notice can be turned into a message only once. The reader's name is not moved and is still
  // good for the address afterwards.
  const auto send_notices = [&](const auto& make) {
    for (office::object_notice& notice : notices) {
      auto message = make(notice);
      message.user_name = user_name_;
      out.notices.emplace_back(notice.reader, push(message));
    }
  };
  switch (request.get_class_tag()) {
    case msg_cr_set_object_private_data::kType: {
      auto& set = static_cast<msg_cr_set_object_private_data&>(request);
      msg_sr_set_object_private_data response;
      start_answer(request, response);
      if (!office_.set_object_private_data(user_name_, set.private_data,
                                           &response.private_data_timestamps, &refusal)) {
        break;
      }
      answer(response, out);
      return true;
    }
    case msg_cr_create_objects::kType: {
      auto& create = static_cast<msg_cr_create_objects&>(request);
      msg_sr_create_objects response;
      start_answer(request, response);
      response.audit_time = office_.server_time();
      if (!office_.create_objects(user_name_, create.objects, create.flags, create.private_data,
                                  &response.object_ids, &response.object_timestamps,
                                  &response.private_data_timestamps, &refusal, &notices)) {
        break;
      }
      // Read after create_objects() has returned: that call gives out the stamps, and it holds the
      // mutex that last_timestamp() takes itself.
      response.private_data_timestamp = office_.last_timestamp();
      answer(response, out);
      send_notices([](office::object_notice& notice) {
        msg_sn_create_objects message;
        message.objects = std::move(notice.objects);
        return message;
      });
      return true;
    }
    case msg_cr_modify_objects::kType: {
      auto& modify = static_cast<msg_cr_modify_objects&>(request);
      msg_sr_modify_objects response;
      start_answer(request, response);
      response.audit_time = office_.server_time();
      if (!office_.modify_objects(user_name_, modify.objects, modify.flags, modify.private_data,
                                  &response.object_timestamps, &response.private_data_timestamps,
                                  &refusal, &notices)) {
        break;
      }
      response.private_data_timestamp = office_.last_timestamp();
      answer(response, out);
      send_notices([](office::object_notice& notice) {
        msg_sn_modify_objects message;
        message.objects = std::move(notice.objects);
        return message;
      });
      return true;
    }
    case msg_cr_delete_objects::kType: {
      auto& remove = static_cast<msg_cr_delete_objects&>(request);
      msg_sr_delete_objects response;
      start_answer(request, response);
      if (!office_.delete_objects(user_name_, remove.object_ids, &response.object_timestamp,
                                  &refusal, &notices)) {
        break;
      }
      answer(response, out);
      // This maker captures, unlike the other two, because the one timestamp of the whole deletion
      // is in the response and not in the notice; readers get the same value as the sender.
      send_notices([&](office::object_notice& notice) {
        msg_sn_delete_objects message;
        message.object_ids = std::move(notice.object_ids);
        message.object_timestamp = response.object_timestamp;
        return message;
      });
      return true;
    }
    default:
      return false;
  }
  // Reached only through a break, that is after an office call returned false.
  fail(request, refusal.c_str(), out);
  return true;
}

}  // namespace vaulder::test_peer
