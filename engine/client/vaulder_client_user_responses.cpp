// The answers to the user, key, office-data and share-group requests, and the server's
// notifications about users, their activity, the office data and the share groups.
//
// Each runs on the transport's event thread under the client lock, in a ready online
// session. A refused request: one log line (the handler's prefix and the server's text), the
// pending request cleared, event 18; nothing is stored. An accepted one: what was sent is
// merged only now, then the pending request is cleared and event 17 raised.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/key_recovery_messages.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/user_messages.h"

namespace {

// Goes as the second argument to the refuse_server_message calls below; the third argument tells
// which check failed.
constexpr char kInvalidResponse[] = "invalid response from server";
// These prefixes end in a colon and a space because request_refused puts the server's text
// straight behind them. A new one must do the same, or the log line runs together.
constexpr const char* kKeySignaturesPrefix =
    "vaulder_client::handle_set_user_key_signatures_user_response: ";
constexpr const char* kRecoveryMaterialPrefix =
    "vaulder_client::handle_get_user_key_recovery_material_response: ";
constexpr const char* kDisclosePrefix =
    "vaulder_client::handle_disclose_user_key_recovery_material_response: ";
constexpr const char* kRecoverPrefix = "vaulder_client::handle_recover_user_key_response: ";
constexpr const char* kModifyUserPrefix = "vaulder_client::handle_modify_user_response: ";
constexpr const char* kStatusPrefix = "vaulder_client::handle_change_user_status_response: ";
constexpr const char* kPrivateDataPrefix =
    "vaulder_client::handle_modify_user_private_data_response: ";
constexpr const char* kOfficeDataPrefix = "vaulder_client::handle_set_office_data_response: ";
constexpr const char* kShareGroupsPrefix = "vaulder_client::handle_set_share_groups_response: ";
constexpr const char* kOfficeDataNotificationPrefix =
    "vaulder_client::handle_set_office_data_notification: ";
constexpr const char* kShareGroupsNotificationPrefix =
    "vaulder_client::handle_set_share_groups_notification: ";

}  // namespace

// An answer belongs to a request of this client, so a session that is not ready is treated as a
// fatal error here, while accepts_notification refuses the message instead.
void vaulder_client::require_ready_online(const char* function) {
  if (state_ != kOnlineSession || online_state_ != kAuthenticated || !local_user_set_) {
    VAULDER_FATAL(function);
  }
}

// A wrong state_ is left to require_state. The refusal below covers an online session that is not
// yet authenticated or has no local user set. On false the caller must return without reading the
// message's content.
bool vaulder_client::accepts_notification(const char* function) {
  require_state(kOnlineSession, function);
  if (online_state_ == kAuthenticated && local_user_set_) return true;
  refuse_server_message(function, kInvalidResponse,
                        "a notification before the users' synchronisation");
  return false;
}

// True means the refusal is fully dealt with and the caller must return at once: the pending
// request is already cleared, so nothing may be read from it. Callers therefore take their
// reference to the sent request after this check. The -1 stands where a successful answer may pass
// a data id.
bool vaulder_client::request_refused(const vaulder::msg_response& response, const char* prefix) {
  if (response.success) return false;
  vaulder::WriteLogLine(prefix + response.error_text);
  clear_pending_request();
  send_notification(vaulder::kEventRequestFailed, response.request_id, -1);
  return true;
}

// Must be the last step of a handler: references into *pending_request_, such as the sent user or
// the office data, must not be used once it is cleared.
void vaulder_client::complete_request(int32_t request_id, int32_t data_id) {
  clear_pending_request();
  send_notification(vaulder::kEventRequestSucceeded, request_id, data_id);
}

// Keep this order: key_expiry_months_ is handed to the trust cache after the office data
// parameters have been fetched. Handlers call this after their merge, so that trust is computed
// from the new records.
void vaulder_client::recompute_trust() {
  get_office_data_parameters();
  database_->update_trust_cache(get_crypto_manager(), key_expiry_months_);
}

// Stores the record this client sent, now that the server has accepted it, under the time the
// server gave it. On false the refusal has already been reported, and the caller returns without
// raising the success event.
bool vaulder_client::merge_sent_user(vaulder_user& user, int64_t timestamp,
                                     const ObfuscatedString& passphrase) {
  // Set before the clone is made, so that the merged copy carries the server's time too.
  user.set_timestamp(timestamp);
  std::vector<std::unique_ptr<vaulder_user>> users;
  // The merge takes a list of owned records, so it gets a copy and the user inside the pending
  // request stays whole.
  users.push_back(user.clone());
  bool keys_changed = false;  // not reported for a record this client sent itself
  if (database_->merge_local_users(get_crypto_manager(), false, user_name_, passphrase, users,
                                   &keys_changed)) {
    return true;
  }
  refuse_server_message("vaulder_client::merge_sent_user", kInvalidResponse,
                        "the sent record's merge refused it");
  return false;
}

// The type decides how both the message and pending_request_ are cast, so the pending request must
// be the one this answer belongs to. Each successful case stores first and completes last, because
// what it stores often lives in the pending request.
void vaulder_client::handle_user_response(msg& message, uint32_t type) {
  require_ready_online("vaulder_client::handle_user_response");
  const int32_t request_id = message.request_id;
  switch (type) {
    case msg_sr_modify_user::kType: {
      auto& response = static_cast<msg_sr_modify_user&>(message);
      if (request_refused(response, kModifyUserPrefix)) return;
      auto& sent = static_cast<msg_cr_modify_user&>(*pending_request_);
      ObfuscatedString passphrase;
      // A record sent with a new passphrase hands it over here, and it is kept before the merge;
      // otherwise the current one is read. Either way the merge and set_current_local_user below
      // work with the passphrase that goes with the sent record.
      if (sent.user->take_pending_passphrase(passphrase)) {
        if (passphrase.GetLength() == 0)
          VAULDER_FATAL("vaulder_client::handle_modify_user_response");
        keep_passphrase(passphrase);
      } else {
        read_passphrase(passphrase, "vaulder_client::handle_modify_user_response");
      }
      if (!merge_sent_user(*sent.user, response.user_timestamp, passphrase)) return;
      streaming_settings_loaded_ = false;
      // The merge has just stored a new record for this user, so the current user is set again
      // from it before trust is recomputed.
      database_->set_current_local_user(user_name_, get_crypto_manager(), passphrase);
      recompute_trust();
      // After the user record, so that it verifies against the key set the message brought.
      if (sent.office_data_included) store_office_data(sent.office_data, kModifyUserPrefix);
      return complete_request(request_id);
    }
    // Nothing is merged for a status change; the answer just closes the request.
    case msg_sr_change_user_status::kType:
      if (request_refused(static_cast<vaulder::msg_response&>(message), kStatusPrefix)) return;
      return complete_request(request_id);
    case msg_sr_modify_user_private_data::kType: {
      auto& response = static_cast<msg_sr_modify_user_private_data&>(message);
      if (request_refused(response, kPrivateDataPrefix)) return;
      auto& sent = static_cast<msg_cr_modify_user_private_data&>(*pending_request_);
      // Private data has a timestamp of its own, so the user's record timestamp stays as it is.
      // This merge needs no passphrase and is not followed by a trust update.
      sent.user->set_private_data_timestamp(response.private_data_timestamp);
      database_->merge_local_user_private_data(*sent.user);
      return complete_request(request_id);
    }
    case msg_sr_set_user_key_signatures::kType: {
      auto& response = static_cast<msg_sr_set_user_key_signatures&>(message);
      if (request_refused(response, kKeySignaturesPrefix)) return;
      auto& sent = static_cast<msg_cr_set_user_key_signatures&>(*pending_request_);
      // The order matters: fits runs first, and an answer that does not match the sent request
      // never reaches the merge, which combines the sent signatures with the timestamps and users
      // from the answer.
      if (!response.fits(sent) ||
          !database_->merge_local_user_key_signatures(
              sent.signatures, response.signature_timestamps, response.users)) {
        return refuse_server_message("vaulder_client::handle_set_user_key_signatures_response",
                                     kInvalidResponse, "the key signatures' answer is refused");
      }
      recompute_trust();
      return complete_request(request_id);
    }
    case msg_sr_get_user_key_recovery_material::kType: {
      auto& response = static_cast<msg_sr_get_user_key_recovery_material&>(message);
      if (request_refused(response, kRecoveryMaterialPrefix)) return;
      auto record = std::make_unique<vaulder_client_request_data>();
      // The user is not merged into the database. It moves from the message into a request data
      // record, and the success event carries that record's id so that the receiver can fetch it.
      record->object = std::move(response.user);
      const int32_t data_id = store_request_data(std::move(record));
      return complete_request(request_id, data_id);
    }
    // Both answers bring back a timestamp for a user record the client sent, so they share one
    // path. They differ in the casts, the log prefix and the trust update at the end.
    case msg_sr_disclose_user_key_recovery_material::kType:
    case msg_sr_recover_user_key::kType: {
      const bool recover = type == msg_sr_recover_user_key::kType;
      if (request_refused(static_cast<vaulder::msg_response&>(message),
                          recover ? kRecoverPrefix : kDisclosePrefix)) {
        return;
      }
      const int64_t timestamp =
          recover
              ? static_cast<msg_sr_recover_user_key&>(message).user_timestamp
              : static_cast<msg_sr_disclose_user_key_recovery_material&>(message).user_timestamp;
      vaulder_user& sent =
          recover
              ? *static_cast<msg_cr_recover_user_key&>(*pending_request_).user
              : *static_cast<msg_cr_disclose_user_key_recovery_material&>(*pending_request_).user;
      ObfuscatedString passphrase;
      read_passphrase(passphrase, "vaulder_client::handle_user_response");
      if (!merge_sent_user(sent, timestamp, passphrase)) return;
      // Recovering a key updates the trust cache; disclosing recovery material merges the record
      // but leaves the cache alone.
      if (recover) recompute_trust();
      return complete_request(request_id);
    }
    case msg_sr_set_office_data::kType: {
      if (request_refused(static_cast<vaulder::msg_response&>(message), kOfficeDataPrefix)) return;
      // The data comes from the sent request, not from the answer, so it must be stored before
      // complete_request clears that request.
      store_office_data(static_cast<msg_cr_set_office_data&>(*pending_request_).office_data,
                        kOfficeDataPrefix);
      return complete_request(request_id);
    }
    case msg_sr_set_share_groups::kType: {
      if (request_refused(static_cast<vaulder::msg_response&>(message), kShareGroupsPrefix)) return;
      store_share_groups(static_cast<msg_cr_set_share_groups&>(*pending_request_).share_groups,
                         kShareGroupsPrefix);
      return complete_request(request_id);
    }
    // An unknown type is fatal here, whereas handle_user_notification refuses it as a bad server
    // message.
    default:
      VAULDER_FATAL("vaulder_client::handle_user_response");
  }
}

// Unlike an answer, a notification carries its own data and does not complete the pending request,
// so a request of this client may still be waiting while these cases run.
void vaulder_client::handle_user_notification(msg& message, uint32_t type) {
  if (!accepts_notification("vaulder_client::handle_user_notification")) return;
  const int32_t request_id = message.request_id;
  switch (type) {
    case msg_sn_user_activity::kType: {
      const vaulder_user_activity& activity =
          *static_cast<msg_sn_user_activity&>(message).user_activity;
      // Filled in by set_user_activity, which therefore has to run before the record is built.
      bool changed = false;
      set_user_activity(activity, changed);
      auto record = std::make_unique<vaulder_client_notification_data>();
      record->text = activity.user_name;
      record->second_text = activity.status_text;
      record->first_flag = changed;
      record->second_flag = activity.online;
      // True for an online user whose last activity differs from the login. With a login at 100,
      // activity at 100 gives false and activity at 160 gives true; an offline user gives false
      // whatever the times.
      record->third_flag = activity.online && activity.last_activity != activity.last_login;
      // The order is part of what the receiver reads: activity, login, logout, then a fourth value
      // that is 0 here.
      record->values = {activity.last_activity, activity.last_login, activity.last_logout, 0};
      const int32_t data_id = store_notification_data(std::move(record));
      return send_notification(vaulder::kEventUserActivity, request_id, data_id);
    }
    case msg_sn_modify_user::kType: {
      auto& notification = static_cast<msg_sn_modify_user&>(message);
      ObfuscatedString passphrase;
      read_passphrase(passphrase, "vaulder_client::handle_modify_user_notification");
      std::vector<std::unique_ptr<vaulder_user>> users;
      users.push_back(std::move(notification.user));
      bool keys_changed = false;
      // Passes true where merge_sent_user passes false, and here a change of the current user's
      // keys is reported. The user was moved into the list, so the notification no longer holds
      // it.
      if (!database_->merge_local_users(get_crypto_manager(), true, user_name_, passphrase, users,
                                        &keys_changed)) {
        return refuse_server_message("vaulder_client::handle_modify_user_notification",
                                     kInvalidResponse, "the user's merge refused it");
      }
      // Raised before the current user is set again and trust is recomputed; the general users
      // event follows once both are done.
      if (keys_changed) send_notification(vaulder::kEventCurrentUserKeysChanged);
      database_->set_current_local_user(user_name_, get_crypto_manager(), passphrase);
      recompute_trust();
      return send_notification(vaulder::kEventUsersChanged, request_id, -1);
    }
    // Several users may arrive at once. The current local user is not set again here, but trust is
    // recomputed over the merged records.
    case msg_sn_manage_users::kType: {
      database_->merge_managed_users(static_cast<msg_sn_manage_users&>(message).users);
      recompute_trust();
      return send_notification(vaulder::kEventUsersChanged, request_id, -1);
    }
    // Uses the same store function as the answer to this client's own request; the prefix and the
    // event raised are what differ.
    case msg_sn_set_office_data::kType:
      store_office_data(static_cast<msg_sn_set_office_data&>(message).office_data,
                        kOfficeDataNotificationPrefix);
      return send_notification(vaulder::kEventOfficeDataChanged, request_id, -1);
    case msg_sn_set_share_groups::kType:
      store_share_groups(static_cast<msg_sn_set_share_groups&>(message).share_groups,
                         kShareGroupsNotificationPrefix);
      return send_notification(vaulder::kEventShareGroupsChanged, request_id, -1);
    default:
      return refuse_server_message("vaulder_client::handle_user_notification", kInvalidResponse,
                                   "no handler for type " + std::to_string(type));
  }
}
