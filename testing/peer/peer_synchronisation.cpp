// The connection's synchronisation phases: users, objects, private data of objects.
#include "engine/base/string_printf.h"
#include "engine/messages/sync_messages.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

// Brings a client up to date page by page, with phase_ recording the step reached. The last page
// of users leads to the objects, where the client first gets a page of changed ids and then asks
// for their contents, repeating both until no change is left. Private data follows, and its last
// page makes the connection synchronised. The page of changed objects is kept on the connection
// between its two requests, so handle_get_changed_objects depends on the handle_sync_objects
// before it.
void connection::handle_sync_users(msg& request, reply& out) {
  auto& sync = static_cast<msg_cr_sync_users&>(request);
  check_timestamp("msg_cr_sync_users: user timestamp", sync.last_known_user_timestamp);
  check_timestamp("msg_cr_sync_users: private-data timestamp", sync.private_data_timestamp);
  msg_sr_sync_users response;
  if (answered_out_of_sync(sync, response, out)) return;
  ClearBuffer digest;
  office_.get_office_data_digest(digest);
  // The digests are compared again on each page, so office data that changes between two pages
  // still reaches the client.
  if (digest != sync.office_data_digest) {
    response.office_data_changed = true;
    office_.get_office_data(response.office_data);
  }
  office_.get_share_groups_digest(digest);
  if (digest != sync.share_groups_digest) {
    response.share_groups_changed = true;
    office_.get_share_groups(response.share_groups);
  }
  bool more = false;
  response.users =
      office_.users_after(sync.last_known_user_timestamp, settings_.user_page, user_name_, &more);
  // While users remain, phase_ is left alone and the client asks again with a newer timestamp.
  // With pages of 10 and 25 newer users, the third answer is the complete one.
  response.users_complete = !more;
  if (response.users_complete) {
    // The users connected now, this one among them: the client's list of who is online.
    response.user_activities = office_.online_activities();
    phase_ = phase::objects;
  }
  answer(response, out);
}

void connection::handle_sync_objects(msg& request, reply& out) {
  auto& sync = static_cast<msg_cr_sync_objects&>(request);
  check_timestamp("msg_cr_sync_objects: object timestamp", sync.last_known_object_timestamp);
  msg_sr_sync_objects response;
  if (answered_out_of_sync(sync, response, out)) return;
  // The page is stored because the client's next request carries no ids, only audit numbers in the
  // same order.
  changed_objects_ = office_.objects_after(sync.last_known_object_timestamp, settings_.object_page,
                                           user_name_, &more_changed_objects_);
  for (const office::changed_object& entry : changed_objects_) {
    response.changed_object_ids.push_back(entry.id);
  }
  // An empty page skips the fetching step, which reads changed_objects_.back() and so needs at
  // least one entry.
  response.objects_complete = changed_objects_.empty();
  phase_ = response.objects_complete ? phase::private_data : phase::changed_objects;
  answer(response, out);
}

void connection::handle_get_changed_objects(msg& request, reply& out) {
  auto& get = static_cast<msg_cr_get_changed_objects&>(request);
  // Whatever the answer, the client starts the page again with a new 49.
  phase_ = phase::objects;
  // Numbers and ids are paired by position, so three ids need exactly three numbers; with fewer,
  // the loop below would read past the end.
  if (get.newest_audit_numbers.size() != changed_objects_.size()) {
    breach(StringPrintf("msg_cr_get_changed_objects: %zu audit numbers not matching %zu ids",
                        get.newest_audit_numbers.size(), changed_objects_.size()));
    return fail(request, "invalid request", out);
  }
  msg_sr_get_changed_objects response;
  start_answer(request, response);
  // A stalled class gets its answer without objects, and phase_ stays at objects.
  if (settings_.stalled.count(get.get_class_tag()) != 0) return answer(response, out);
  for (size_t i = 0; i < changed_objects_.size(); ++i) {
    const office::changed_object& entry = changed_objects_[i];
    const int32_t held = get.newest_audit_numbers[i];
    std::unique_ptr<vaulder_object> object;
    // For a deleted entry object_for is not called and object stays null. Otherwise false means
    // the audit number does not fit, while true with a null object means that the user gets a
    // removal.
    if (!entry.deleted && !office_.object_for(entry.id, held, user_name_, object)) {
      breach(StringPrintf("msg_cr_get_changed_objects: audit number %d not matching object %llu",
                          held, static_cast<unsigned long long>(entry.id)));
      return fail(request, "invalid request", out);
    }
    // A deleted object, or one the user may no longer see, leaves the client's database.
    if (object == nullptr) {
      response.removed_object_ids.push_back(entry.id);
    } else {
      response.objects.push_back(std::move(object));
    }
  }
  // Taken from the last entry even if that one was removed, so the client's position also moves
  // past entries that brought no object.
  response.object_timestamp = changed_objects_.back().timestamp;
  response.objects_complete = !more_changed_objects_;
  // When the page was the last, the client goes on without asking for another, empty one.
  if (response.objects_complete) phase_ = phase::private_data;
  answer(response, out);
}

void connection::handle_sync_private_data(msg& request, reply& out) {
  auto& sync = static_cast<msg_cr_sync_object_private_data&>(request);
  check_timestamp("msg_cr_sync_object_private_data: private-data timestamp",
                  sync.last_known_private_data_timestamp);
  msg_sr_sync_object_private_data response;
  if (answered_out_of_sync(sync, response, out)) return;
  // Returning before the phase changes leaves the client in the private data step.
  if (settings_.stalled.count(sync.get_class_tag()) != 0) return answer(response, out);
  bool more = false;
  response.private_data = office_.private_data_after(
      user_name_, sync.last_known_private_data_timestamp, settings_.private_data_page, &more);
  response.private_data_complete = !more;
  if (response.private_data_complete) phase_ = phase::synchronised;
  answer(response, out);
}

}  // namespace vaulder::test_peer
