// The initial synchronisation after authentication, three stages of request and answer, each
// repeated while the server says there is more:
//   33 -> 34  users (with office data, share groups and presence)
//   49 -> 50  ids of objects changed since the last known object timestamp
//             (-> 51 -> 52 the changed objects themselves, while not done)
//   53 -> 54  the user's private data of objects
// then event 14, the summary record with event 15, and every later event held until the user
// interface releases them. A refusal ends the connection (event 16); a reset answer deletes
// the local database (event 50). An answer that is not done but after which the next request
// would be the same as the last ends the stage like a refusal: asking again could only bring
// the same answer again, for ever.
//
// What the local database cannot keep yet is left out here: object private data is not
// merged, and no object is held, so every newest audit number asked for is 0.
//
// Office data and share groups are signed by a security officer: a signature that does not
// verify is that member's content, not a broken invariant of ours, so the record is refused
// with a log line and the stored one stays.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/sync_messages.h"

namespace {

constexpr const char* kUsersPrefix = "vaulder_client::handle_sync_users_response: ";
constexpr const char* kObjectsPrefix = "vaulder_client::handle_sync_objects_response: ";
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
    database_->merge_local_users(get_crypto_manager(), false, user_name_, passphrase,
                                 response.users, &keys_changed);
    streaming_settings_loaded_ = false;
  }
  if (response.office_data_changed) store_office_data(response.office_data, kUsersPrefix);
  if (response.share_groups_changed) store_share_groups(response.share_groups, kUsersPrefix);
  if (keys_changed) send_notification(vaulder::kEventCurrentUserKeysChanged);
  if (!response.user_activities.empty()) update_user_activity(response.user_activities);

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

  ObfuscatedString passphrase;
  read_passphrase(passphrase, "vaulder_client::handle_sync_users_response");
  database_->set_current_local_user(user_name_, get_crypto_manager(), passphrase);
  local_user_set_ = true;
  get_office_data_parameters();
  database_->update_trust_cache(get_crypto_manager(), key_expiry_months_);
  sync_start_object_timestamp_ = database_->fetch_last_known_object_timestamp();
  sync_start_private_data_timestamp_ = database_->fetch_last_known_object_private_data_timestamp();
  auto request = std::make_unique<msg_cr_sync_objects>();
  request->request_id = get_next_request_id();
  request->last_known_object_timestamp = sync_start_object_timestamp_;
  send_pending_request(std::move(request), "vaulder_client::handle_sync_users_response");
  send_notification(vaulder::kEventUsersSynchronised);
}

void vaulder_client::send_sync_private_data_request(const char* function) {
  auto request = std::make_unique<msg_cr_sync_object_private_data>();
  request->request_id = get_next_request_id();
  request->last_known_private_data_timestamp =
      database_->fetch_last_known_object_private_data_timestamp();
  send_pending_request(std::move(request), function);
}

void vaulder_client::handle_sync_objects_response(msg_sr_sync_objects& response) {
  require_synchronising("vaulder_client::handle_sync_objects_response");
  if (sync_answer_ends_stage(response, response.database_out_of_sync, kObjectsPrefix)) return;
  clear_pending_request();
  if (!response.objects_complete) {
    auto request = std::make_unique<msg_cr_get_changed_objects>();
    request->request_id = get_next_request_id();
    request->newest_audit_numbers.assign(response.changed_object_ids.size(), 0);
    return send_pending_request(std::move(request), "vaulder_client::handle_sync_objects_response");
  }
  send_sync_private_data_request("vaulder_client::handle_sync_objects_response");
  send_notification(vaulder::kEventObjectsSynchronised);
}

void vaulder_client::handle_sync_object_private_data_response(
    msg_sr_sync_object_private_data& response) {
  require_synchronising("vaulder_client::handle_sync_object_private_data_response");
  if (sync_answer_ends_stage(response, response.database_out_of_sync, kPrivateDataPrefix)) {
    return;
  }
  for (const auto& record : response.private_data)
    sync_changed_ids_.SetAt(record->get_object_id(), 1);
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
