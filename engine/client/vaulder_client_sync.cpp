// The initial synchronisation after authentication, three stages of request and answer, each
// repeated while the server says there is more:
//   33 -> 34  users (with office data, share groups and presence)
//   49 -> 50  ids of objects changed since the last known object timestamp
//             (-> 51 -> 52 the changed objects themselves, merged with the deleted ids; while
//             52 is not done, 49 again from the timestamp the merge raises, sent before the
//             merge, which waits for its answer: when that names none of the held page's
//             objects, the next 51 leaves before the merge too, and the server gathers that
//             page while this one is merged)
//   53 -> 54  the user's private data of objects
// then event 14, the summary record with event 15, and every later event held until the user
// interface releases them. A refusal ends the connection (event 16); a reset answer deletes
// the local database (event 50). An answer that is not done but after which the next request
// would be the same as the last ends the stage like a refusal: asking again could only bring
// the same answer again, for ever.
//
// Office data and share groups are signed by a security officer: a signature that does not
// verify is that member's content, not a broken invariant of ours, so the record is refused
// with a log line and the stored one stays.
#include <algorithm>
#include <unordered_set>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/sync_messages.h"

namespace {

// The server's arrays may carry null elements (the format allows them); none of these may.
template <class T>
bool holds_null(const std::vector<std::unique_ptr<T>>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const std::unique_ptr<T>& record) { return record == nullptr; });
}

constexpr const char* kUsersPrefix = "vaulder_client::handle_sync_users_response: ";
constexpr const char* kObjectsPrefix = "vaulder_client::handle_sync_objects_response: ";
constexpr const char* kChangedObjectsPrefix =
    "vaulder_client::handle_get_changed_objects_response: ";
constexpr const char* kPrivateDataPrefix =
    "vaulder_client::handle_sync_object_private_data_response: ";

}  // namespace

void vaulder_client::require_synchronising(const char* function) {
  if (state_ != kOnlineSession || online_state_ != kAuthenticated) VAULDER_FATAL(function);
}

bool vaulder_client::sync_answer_ends_stage(const vaulder::msg_response& response, bool reset,
                                            const char* prefix) {
  if (!response.success) {
    end_synchronisation(prefix, response.error_text);
    return true;
  }
  if (reset) {
    database_->delete_database_files();
    send_notification(vaulder::kEventDatabaseReset);
    request_close();
    return true;
  }
  return false;
}

void vaulder_client::end_synchronisation(const char* prefix, const std::string& reason) {
  vaulder::WriteLogLine(prefix + reason);
  clear_pending_request();
  send_notification(vaulder::kEventSynchronisationFailed);
  request_close();
}

std::unique_ptr<msg> vaulder_client::make_sync_users_request() {
  auto request = std::make_unique<msg_cr_sync_users>();
  request->request_id = get_next_request_id();
  request->last_known_user_timestamp = database_->fetch_last_known_user_timestamp();
  request->private_data_timestamp = database_->fetch_user_private_data_revision(user_name_);
  const std::unique_ptr<vaulder_office_data> office_data = database_->fetch_office_data();
  if (office_data != nullptr && office_data->is_set()) {
    office_data->get_digest(get_crypto_manager(), request->office_data_digest);
  }
  const std::unique_ptr<vaulder_share_groups> share_groups = database_->fetch_share_groups();
  if (share_groups != nullptr && share_groups->is_set()) {
    share_groups->get_digest(get_crypto_manager(), request->share_groups_digest);
  }
  return request;
}

void vaulder_client::store_office_data(vaulder_office_data& office_data, const char* prefix) {
  if (!office_data.verify_signature(get_crypto_manager(), *database_, std::nullopt)) {
    vaulder::WriteLogLine(std::string(prefix) + "office data with an invalid signature");
    return;
  }
  database_->begin_transaction();
  database_->write_office_data(office_data);
  database_->commit_transaction();
  office_parameters_loaded_ = false;
}

void vaulder_client::store_share_groups(vaulder_share_groups& share_groups, const char* prefix) {
  if (!share_groups.verify_signature(get_crypto_manager(), *database_, std::nullopt)) {
    vaulder::WriteLogLine(std::string(prefix) + "share groups with an invalid signature");
    return;
  }
  database_->begin_transaction();
  database_->write_share_groups(share_groups);
  database_->commit_transaction();
}

void vaulder_client::handle_sync_users_response(msg_sr_sync_users& response) {
  require_synchronising("vaulder_client::handle_sync_users_response");
  if (sync_answer_ends_stage(response, response.database_out_of_sync, kUsersPrefix)) return;
  bool keys_changed = false;
  if (!response.users.empty()) {
    ObfuscatedString passphrase;
    read_passphrase(passphrase, "vaulder_client::handle_sync_users_response");
    if (!database_->merge_local_users(get_crypto_manager(), false, user_name_, passphrase,
                                      response.users, &keys_changed)) {
      return refuse_server_message("vaulder_client::handle_sync_users_response",
                                   "invalid response from server", "the users' merge refused them");
    }
    streaming_settings_loaded_ = false;
  }
  if (response.office_data_changed) store_office_data(response.office_data, kUsersPrefix);
  if (response.share_groups_changed) store_share_groups(response.share_groups, kUsersPrefix);
  if (keys_changed) send_notification(vaulder::kEventCurrentUserKeysChanged);
  if (!response.user_activities.empty()) {
    // Presence comes once, on one page.
    if (holds_null(response.user_activities) || !user_activity_.empty()) {
      return refuse_server_message("vaulder_client::handle_sync_users_response",
                                   "invalid response from server", "presence on a second page");
    }
    update_user_activity(response.user_activities);
  }

  const auto& last = static_cast<const msg_cr_sync_users&>(*pending_request_);
  const int64_t last_timestamp = last.last_known_user_timestamp;
  const int32_t last_revision = last.private_data_timestamp;
  clear_pending_request();
  if (!response.users_complete) {
    std::unique_ptr<msg> next = make_sync_users_request();
    const auto& sync = static_cast<const msg_cr_sync_users&>(*next);
    if (sync.last_known_user_timestamp == last_timestamp &&
        sync.private_data_timestamp == last_revision) {
      return end_synchronisation(kUsersPrefix, "no progress");
    }
    return send_pending_request(std::move(next), "vaulder_client::handle_sync_users_response");
  }

  // Pages out of timestamp order could leave the user's own record behind the last known
  // timestamp, never to come again: a session that ends without it is refused, not a stop.
  if (database_->fetch_user_cached(user_name_) == nullptr) {
    return refuse_server_message("vaulder_client::handle_sync_users_response",
                                 "invalid response from server",
                                 "the user's own record is missing");
  }
  ObfuscatedString passphrase;
  read_passphrase(passphrase, "vaulder_client::handle_sync_users_response");
  database_->set_current_local_user(user_name_, get_crypto_manager(), passphrase);
  local_user_set_ = true;
  get_office_data_parameters();
  database_->update_trust_cache(get_crypto_manager(), key_expiry_months_);
  sync_start_object_timestamp_ = database_->fetch_last_known_object_timestamp();
  sync_start_private_data_timestamp_ = database_->fetch_last_known_object_private_data_timestamp();
  send_sync_objects_request("vaulder_client::handle_sync_users_response");
  send_notification(vaulder::kEventUsersSynchronised);
}

void vaulder_client::send_sync_private_data_request(const char* function) {
  auto request = std::make_unique<msg_cr_sync_object_private_data>();
  request->request_id = get_next_request_id();
  request->last_known_private_data_timestamp =
      database_->fetch_last_known_object_private_data_timestamp();
  send_pending_request(std::move(request), function);
}

void vaulder_client::send_sync_objects_request(const char* function) {
  send_sync_objects_request_after(database_->fetch_last_known_object_timestamp(), function);
}

void vaulder_client::send_sync_objects_request_after(int64_t timestamp, const char* function) {
  auto request = std::make_unique<msg_cr_sync_objects>();
  request->request_id = get_next_request_id();
  request->last_known_object_timestamp = timestamp;
  sync_objects_request_timestamp_ = request->last_known_object_timestamp;
  send_pending_request(std::move(request), function);
}

void vaulder_client::handle_sync_objects_response(msg_sr_sync_objects& response) {
  require_synchronising("vaulder_client::handle_sync_objects_response");
  if (sync_answer_ends_stage(response, response.database_out_of_sync, kObjectsPrefix)) return;
  clear_pending_request();
  // Asked for while the previous page was merged, and that merge was cancelled: the connection
  // is closing, nothing more to ask.
  if (cancel_requested_.load()) return;
  if (!response.objects_complete) {
    auto request = std::make_unique<msg_cr_get_changed_objects>();
    request->request_id = get_next_request_id();
    std::vector<int32_t> numbers;
    database_->get_object_audit_timestamps(response.changed_object_ids, numbers);
    request->newest_audit_numbers = std::move(numbers);
    return send_pending_request(std::move(request), "vaulder_client::handle_sync_objects_response");
  }
  send_sync_private_data_request("vaulder_client::handle_sync_objects_response");
  send_notification(vaulder::kEventObjectsSynchronised);
}

vaulder_database::merge_callbacks vaulder_client::make_merge_callbacks() {
  vaulder_database::merge_callbacks c;
  c.builder = callbacks_.object_builder;
  c.header_class_tag = callbacks_.header_object_class;
  const auto unique_id = callbacks_.unique_id;
  c.unique_id = [unique_id](const vaulder_serialized_object& header, uint32_t type,
                            vaulder_object_unique_id& out) { unique_id(type, header, out); };
  c.cancel = &cancel_requested_;
  // Runs on this thread under the lock; the figure throttle keeps a 10k-object merge from
  // making 10k posts.
  c.progress = [this](int32_t thousandths, int32_t) {
    send_notification(vaulder::kEventProgress, thousandths, 0);
  };
  // The next page, asked for before this merge, arrives while the helpers make its last
  // checks: its packages are read and opened then, not after the merge.
  c.beside_checks = [this] { read_ahead_now(); };
  return c;
}

void vaulder_client::handle_get_changed_objects_response(msg_sr_get_changed_objects& response) {
  static constexpr char kFunction[] = "vaulder_client::handle_get_changed_objects_response";
  require_synchronising(kFunction);
  if (sync_answer_ends_stage(response, false, kChangedObjectsPrefix)) return;
  if (holds_null(response.objects)) {
    return refuse_server_message(kFunction, "invalid response from server", "no object");
  }
  for (const auto& object : response.objects) sync_changed_ids_.SetAt(object->get_object_id(), 1);
  for (const uint64_t id : response.removed_object_ids) sync_changed_ids_.SetAt(id, 1);
  for (const auto& object : response.objects) {
    if (static_cast<int64_t>(object->get_timestamp()) > response.object_timestamp) {
      object->set_timestamp(static_cast<uint64_t>(response.object_timestamp));
    }
  }
  get_office_data_parameters();
  clear_pending_request();
  auto page = std::make_unique<held_objects_page>();
  page->objects = std::move(response.objects);
  page->removed_object_ids = std::move(response.removed_object_ids);
  page->object_timestamp = response.object_timestamp;
  page->objects_complete = response.objects_complete;
  held_page_ = std::move(page);
  if (response.objects_complete || cancel_requested_.load()) {
    spent_page_.reset();
    static_cast<void>(merge_held_page());
    return;
  }
  // The next page's ids are asked for before this one is merged, and the merge waits for their
  // answer: when they leave this page alone, the next page is asked for before the merge starts
  // (asks_for_page_beside_held), and the server gathers it while the client merges this one.
  // The merge raises the last known object timestamp to the answer's (no item is stamped
  // later), so the next request's timestamp is known now.
  const int64_t next =
      std::max(database_->fetch_last_known_object_timestamp(), response.object_timestamp);
  if (next == sync_objects_request_timestamp_) {
    held_page_.reset();
    return end_synchronisation(kChangedObjectsPrefix, "no progress");
  }
  send_sync_objects_request_after(next, kFunction);
  send_queued_now();
  spent_page_.reset();
}

bool vaulder_client::asks_for_page_beside_held(const msg& message) const {
  if (held_page_ == nullptr || cancel_requested_.load() || server_refused_ ||
      message.get_class_tag() != msg_sr_sync_objects::kType ||
      !pairs_with_pending(message, msg_cr_sync_objects::kType)) {
    return false;
  }
  const auto& ids = static_cast<const msg_sr_sync_objects&>(message);
  // The last page, a refusal or a reset end the stage: they wait for the merge, as does a page
  // that names an object of the held one, whose audit number the merge may change.
  if (!ids.success || ids.database_out_of_sync || ids.objects_complete) return false;
  std::unordered_set<uint64_t> held;
  held.reserve(held_page_->objects.size() + held_page_->removed_object_ids.size());
  for (const auto& object : held_page_->objects) held.insert(object->get_object_id());
  held.insert(held_page_->removed_object_ids.begin(), held_page_->removed_object_ids.end());
  return std::none_of(ids.changed_object_ids.begin(), ids.changed_object_ids.end(),
                      [&held](uint64_t id) { return held.count(id) != 0; });
}

bool vaulder_client::merge_held_page() {
  static constexpr char kFunction[] = "vaulder_client::handle_get_changed_objects_response";
  if (held_page_ == nullptr) return true;
  std::unique_ptr<held_objects_page> page = std::move(held_page_);
  // stop_online cancelled the synchronisation and is closing the connection: the page is
  // asked for again by the next session.
  if (cancel_requested_.load() || server_refused_) return true;
  const auto timestamp = static_cast<uint64_t>(page->object_timestamp);
  const vaulder_database::merge_callbacks callbacks = make_merge_callbacks();
  if (!database_->merge_local_objects(&page->removed_object_ids, get_crypto_manager(),
                                      key_expiry_months_, false, timestamp, page->objects, nullptr,
                                      timestamp, callbacks)) {
    refuse_server_message(kFunction, "invalid response from server",
                          "the objects' merge refused them");
    return false;
  }
  // A merge cancelled by stop_online, or a page that is not the last: nothing more to ask here.
  if (cancel_requested_.load() || !page->objects_complete) {
    if (!cancel_requested_.load()) spent_page_ = std::move(page);
    return true;
  }
  send_sync_private_data_request(kFunction);
  send_notification(vaulder::kEventObjectsSynchronised);
  return true;
}

void vaulder_client::handle_sync_object_private_data_response(
    msg_sr_sync_object_private_data& response) {
  require_synchronising("vaulder_client::handle_sync_object_private_data_response");
  if (sync_answer_ends_stage(response, response.database_out_of_sync, kPrivateDataPrefix)) {
    return;
  }
  if (holds_null(response.private_data)) {
    return refuse_server_message("vaulder_client::handle_sync_object_private_data_response",
                                 "invalid response from server", "no private data record");
  }
  for (const auto& record : response.private_data)
    sync_changed_ids_.SetAt(record->get_object_id(), 1);
  if (!response.private_data.empty() &&
      !database_->merge_local_object_private_data(response.private_data)) {
    return refuse_server_message("vaulder_client::handle_sync_object_private_data_response",
                                 "invalid response from server", "private data refused");
  }
  const int64_t last_timestamp =
      static_cast<const msg_cr_sync_object_private_data&>(*pending_request_)
          .last_known_private_data_timestamp;
  clear_pending_request();
  if (!response.private_data_complete) {
    if (database_->fetch_last_known_object_private_data_timestamp() == last_timestamp) {
      return end_synchronisation(kPrivateDataPrefix, "no progress");
    }
    return send_sync_private_data_request(
        "vaulder_client::handle_sync_object_private_data_response");
  }
  send_notification(vaulder::kEventPrivateDataSynchronised);

  auto summary = std::make_unique<vaulder_client_notification_data>();
  sync_changed_ids_.ForEach([&summary](const uint64_t& id, const uint8_t&) {
    summary->ids.push_back(static_cast<int64_t>(id));
  });
  summary->timestamps = {sync_start_object_timestamp_, sync_start_private_data_timestamp_,
                         database_->fetch_last_known_object_timestamp(),
                         database_->fetch_last_known_object_private_data_timestamp()};
  reset_sync_tracking();
  const int32_t data_id = store_notification_data(std::move(summary));
  send_notification(vaulder::kEventSynchronisationSummary, -1, data_id);
  block_notifications();
}
