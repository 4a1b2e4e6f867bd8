// The connection's synchronisation phases: users, objects, private data of objects.
#include "engine/messages/sync_messages.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

void connection::handle_sync_users(msg& request, reply& out) {
  fail(request, "request not supported", out);
}

void connection::handle_sync_objects(msg& request, reply& out) {
  auto& sync = static_cast<msg_cr_sync_objects&>(request);
  check_timestamp("msg_cr_sync_objects: object timestamp", sync.last_known_object_timestamp);
  msg_sr_sync_objects response;
  response.request_id = request.request_id;
  response.success = true;
  response.database_out_of_sync = settings_.out_of_sync.count(msg_cr_sync_objects::kType) != 0;
  response.objects_complete = true;
  answer(response, out);
  if (!response.database_out_of_sync) phase_ = phase::private_data;
}

void connection::handle_get_changed_objects(msg& request, reply& out) {
  fail(request, "request not supported", out);
}

void connection::handle_sync_private_data(msg& request, reply& out) {
  fail(request, "request not supported", out);
}

}  // namespace vaulder::test_peer
