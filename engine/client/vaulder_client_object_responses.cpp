// The answers to the object requests (private data, create, modify, delete) and the server's
// notifications of objects other members created, changed or deleted.
//
// Each runs on the transport's event thread under the client lock, in a ready online session.
// A refused request: one log line (the handler's prefix and the server's text), the pending
// request cleared, event 18; nothing is stored. An accepted one: the sent records take the
// server's ids, timestamps and audit time, are merged into the local database only now, and
// the request completes with event 17 and a record of the database's last known object and
// private-data timestamps. A notification's objects are merged as the server sends them and
// reported with event 38, 41 or 42.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/object_messages.h"

namespace {

// The log texts are not all the method names: the create, modify and delete prefixes drop the word
// "objects", so a line logged as handle_create_response comes from handle_create_objects_response.
// Search for the text here when tracing a log line.
constexpr const char* kPrivateDataPrefix =
    "vaulder_client::handle_set_object_private_data_response: ";
constexpr const char* kCreatePrefix = "vaulder_client::handle_create_response: ";
constexpr const char* kModifyPrefix = "vaulder_client::handle_modify_response: ";
constexpr const char* kDeletePrefix = "vaulder_client::handle_delete_response: ";

// The responses report an answer that does not fit its request, and a refused merge, under this
// general name. The notifications report a null object under their own name, but their refused
// merges also carry this one, because merge_object_records does the reporting.
constexpr char kOnMessage[] = "vaulder_client::on_client_message";
constexpr char kInvalidResponse[] = "invalid response from server";

// The server's arrays may carry null elements (the format allows them); none of these may.
bool holds_null(const std::vector<std::unique_ptr<vaulder_object>>& objects) {
  // An empty list gives false, so a notification without objects passes this check and goes on to
  // the merge.
  return std::any_of(
      objects.begin(), objects.end(),
      [](const std::unique_ptr<vaulder_object>& object) { return object == nullptr; });
}

// Converts element by element and keeps the order. Ids of 2^63 and above come out negative:
// 18446744073709551615 becomes -1, so a reader of the record has to cast back to uint64_t to get
// the id.
std::vector<int64_t> as_signed(const std::vector<uint64_t>& ids) {
  return std::vector<int64_t>(ids.begin(), ids.end());
}

}  // namespace

// Shared by the create and modify paths of both responses and notifications. On false the refusal
// has already been reported here, so a caller only returns and must not report it again. Responses
// pass the private data they sent and the answer's timestamp; notifications pass null private
// data, no removed ids and a timestamp of 0.
bool vaulder_client::merge_object_records(
    const std::vector<std::unique_ptr<vaulder_object>>& objects,
    const std::vector<std::unique_ptr<vaulder_object_private_data>>* private_data,
    const std::vector<uint64_t>& removed_ids, int64_t server_timestamp) {
  // Must run before the merge call, which reads key_expiry_months_ as an argument.
  get_office_data_parameters();
  // The merge gets a null pointer when nothing was removed, never a pointer to an empty list. The
  // one server_timestamp fills both timestamp parameters.
  if (!database_->merge_local_objects(
          removed_ids.empty() ? nullptr : &removed_ids, get_crypto_manager(), key_expiry_months_,
          false, static_cast<uint64_t>(server_timestamp), objects, private_data,
          static_cast<uint64_t>(server_timestamp), make_merge_callbacks())) {
    refuse_server_message(kOnMessage, kInvalidResponse, "the objects' merge refused them");
    return false;
  }
  return true;
}

// Reads both timestamps from the database at the moment of the call, so a handler must call it
// after its merge or deletion; earlier, the record would carry the values from before the change.
std::unique_ptr<vaulder_client_request_data> vaulder_client::make_object_request_data() {
  auto record = std::make_unique<vaulder_client_request_data>();
  record->first_value = database_->fetch_last_known_object_timestamp();
  record->second_value = database_->fetch_last_known_object_private_data_timestamp();
  return record;
}

// The notification counterpart of make_object_request_data, with the same rule of being called
// after the database has changed. Only slots 2 and 3 of the timestamps are filled here; the caller
// adds the ids.
std::unique_ptr<vaulder_client_notification_data> vaulder_client::make_object_notification_data(
    const std::string& user_name) {
  auto record = std::make_unique<vaulder_client_notification_data>();
  record->text = user_name;
  record->timestamps[2] = database_->fetch_last_known_object_timestamp();
  record->timestamps[3] = database_->fetch_last_known_object_private_data_timestamp();
  return record;
}

// ---- Responses -------------------------------------------------------------------------------

void vaulder_client::handle_set_object_private_data_response(
    msg_sr_set_object_private_data& response) {
  require_ready_online("vaulder_client::handle_set_object_private_data_response");
  if (request_refused(response, kPrivateDataPrefix)) return;
  // The cast is unchecked: it relies on the pending request being the kind this response answers.
  // The reference points into that request, so it must not be used once the request is cleared or
  // completed.
  auto& sent = static_cast<msg_cr_set_object_private_data&>(*pending_request_);
  // The loop below indexes the answer's arrays by positions in the request, so this check has to
  // come before it.
  if (!response.fits(sent)) {
    return refuse_server_message(kOnMessage, kInvalidResponse,
                                 "the answer does not fit its request");
  }
  for (size_t i = 0; i < sent.private_data.size(); ++i) {
    sent.private_data[i]->set_timestamp(static_cast<uint64_t>(response.private_data_timestamps[i]));
  }
  if (!database_->merge_local_object_private_data(sent.private_data)) {
    return refuse_server_message(kOnMessage, kInvalidResponse, "private data refused");
  }
  complete_request(response.request_id, store_request_data(make_object_request_data()));
}

void vaulder_client::handle_create_objects_response(msg_sr_create_objects& response) {
  require_ready_online("vaulder_client::handle_create_objects_response");
  if (request_refused(response, kCreatePrefix)) return;
  auto& sent = static_cast<msg_cr_create_objects&>(*pending_request_);
  if (!response.fits(sent)) {
    return refuse_server_message(kOnMessage, kInvalidResponse,
                                 "the answer does not fit its request");
  }
  // Answer and request are matched by position alone. With two objects, of which only the first
  // has private data, object 0 takes object_ids[0] and both its timestamps; object 1 takes
  // object_ids[1] and object_timestamps[1], and private_data_timestamps[1] is never read.
  for (size_t i = 0; i < sent.objects.size(); ++i) {
    sent.objects[i]->set_object_id(response.object_ids[i]);
    sent.objects[i]->set_timestamp(static_cast<uint64_t>(response.object_timestamps[i]));
    sent.objects[i]->set_audit_timestamps(response.audit_time);
    // A null entry marks an object sent without private data. Where there is some, it must take
    // the same new id as its object, or the two would not belong together after the merge.
    if (vaulder_object_private_data* data = sent.private_data[i].get()) {
      data->set_object_id(response.object_ids[i]);
      data->set_timestamp(static_cast<uint64_t>(response.private_data_timestamps[i]));
    }
  }
  if (!merge_object_records(sent.objects, &sent.private_data, response.removed_object_ids,
                            response.private_data_timestamp)) {
    return;
  }
  auto record = make_object_request_data();
  // The new ids stay in the order the objects were sent, so the requester can pair each with its
  // object. The second list holds the ids the server removed along with the creation.
  record->first_ids = as_signed(response.object_ids);
  record->second_ids = as_signed(response.removed_object_ids);
  complete_request(response.request_id, store_request_data(std::move(record)));
}

void vaulder_client::handle_modify_objects_response(msg_sr_modify_objects& response) {
  require_ready_online("vaulder_client::handle_modify_objects_response");
  // Success is tested here instead of through request_refused alone, because a refusal needs one
  // step more than in the other handlers. The call below is made for its logging and clearing; its
  // result is already known.
  if (!response.success) {
    // A refused change of an object being uploaded releases the upload as an accepted one
    // does: nothing else would ever let it send its next chunk.
    static_cast<void>(request_refused(response, kModifyPrefix));
    release_upload_chunk_hold();
    return;
  }
  auto& sent = static_cast<msg_cr_modify_objects&>(*pending_request_);
  if (!response.fits(sent)) {
    return refuse_server_message(kOnMessage, kInvalidResponse,
                                 "the answer does not fit its request");
  }
  // Unlike a creation, the objects keep the ids they were sent with; only timestamps and audit
  // time are taken over.
  for (size_t i = 0; i < sent.objects.size(); ++i) {
    sent.objects[i]->set_timestamp(static_cast<uint64_t>(response.object_timestamps[i]));
    sent.objects[i]->set_audit_timestamps(response.audit_time);
    if (vaulder_object_private_data* data = sent.private_data[i].get()) {
      data->set_timestamp(static_cast<uint64_t>(response.private_data_timestamps[i]));
    }
  }
  if (!merge_object_records(sent.objects, &sent.private_data, response.removed_object_ids,
                            response.private_data_timestamp)) {
    return;
  }
  auto record = make_object_request_data();
  // The first id list stays empty, since a modification creates no ids.
  record->second_ids = as_signed(response.removed_object_ids);
  // The pending request is cleared before the hold is released, so an upload that goes on from
  // there does not find this finished request still pending. The record was built beforehand, and
  // nothing after this line reads sent.
  clear_pending_request();
  release_upload_chunk_hold();
  complete_request(response.request_id, store_request_data(std::move(record)));
}

void vaulder_client::handle_delete_objects_response(msg_sr_delete_objects& response) {
  require_ready_online("vaulder_client::handle_delete_objects_response");
  if (request_refused(response, kDeletePrefix)) return;
  auto& sent = static_cast<msg_cr_delete_objects&>(*pending_request_);
  // The ids come from the request, as this handler takes only a timestamp for the deletion from
  // the answer. The completion record is made afterwards, so it shows the database after the
  // deletion.
  database_->delete_local_objects(sent.object_ids, false,
                                  static_cast<uint64_t>(response.object_timestamp));
  complete_request(response.request_id, store_request_data(make_object_request_data()));
}

// ---- Notifications ---------------------------------------------------------------------------

void vaulder_client::handle_create_objects_notification(msg_sn_create_objects& notification) {
  if (!accepts_notification("vaulder_client::handle_create_objects_notification")) return;
  // Must precede the merge and the loop over the ids, which dereferences each object.
  if (holds_null(notification.objects)) {
    return refuse_server_message("vaulder_client::handle_create_objects_notification",
                                 kInvalidResponse, "no object");
  }
  if (!merge_object_records(notification.objects, nullptr, {}, 0)) return;
  auto record = make_object_notification_data(notification.user_name);
  for (const auto& object : notification.objects) {
    record->ids.push_back(static_cast<int64_t>(object->get_object_id()));
  }
  send_notification(vaulder::kEventObjectsCreated, notification.request_id,
                    store_notification_data(std::move(record)));
}

void vaulder_client::handle_modify_objects_notification(msg_sn_modify_objects& notification) {
  if (!accepts_notification("vaulder_client::handle_modify_objects_notification")) return;
  if (holds_null(notification.objects)) {
    return refuse_server_message("vaulder_client::handle_modify_objects_notification",
                                 kInvalidResponse, "no object");
  }
  // An overridden lock ends the upload that relied on it.
  for (const auto& change : notification.objects) {
    // This runs before the merge, so the upload is already ended when the new state of the object
    // is stored. The result is dropped, since the notification is handled the same way whatever
    // the abort returns.
    if (change->has_override_lock_audit()) {
      static_cast<void>(abort_request_upload_object_version(change->get_object_id()));
    }
  }
  if (!merge_object_records(notification.objects, nullptr, {}, 0)) return;
  auto record = make_object_notification_data(notification.user_name);
  // Ids and flags are pushed in step, so numbers[i] always describes ids[i]: for objects 7 and 9,
  // ids is {7, 9} and numbers holds the flags of 7, then those of 9.
  for (const auto& change : notification.objects) {
    record->ids.push_back(static_cast<int64_t>(change->get_object_id()));
    record->numbers.push_back(change->get_modify_flags());
  }
  send_notification(vaulder::kEventObjectsModified, notification.request_id,
                    store_notification_data(std::move(record)));
}

void vaulder_client::handle_delete_objects_notification(msg_sn_delete_objects& notification) {
  if (!accepts_notification("vaulder_client::handle_delete_objects_notification")) return;
  // Transfers of the deleted objects are ended first, while the objects' local records still
  // exist.
  abort_object_transfers(notification.object_ids, true);
  database_->delete_local_objects(notification.object_ids, false,
                                  static_cast<uint64_t>(notification.object_timestamp));
  auto record = make_object_notification_data(notification.user_name);
  record->ids = as_signed(notification.object_ids);
  send_notification(vaulder::kEventObjectsDeleted, notification.request_id,
                    store_notification_data(std::move(record)));
}
