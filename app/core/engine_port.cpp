// The engine port over vaulder_client: the only application file that includes the engine
// client's header. Each operation forwards to the client's own; what the port states in its
// own terms (the profile, the open failure, the reconstruction's sinks) is translated here.
#include "app/core/engine_port.h"

#include <utility>

#include "app/core/connection_handoff.h"
#include "engine/client/vaulder_client.h"

namespace vaulder_app {
namespace {

// open copies proxy_type across as a plain number, so the two enums must agree value for value. If
// either side is renumbered the build stops here, where otherwise a wrong proxy kind would be used
// at run time.
static_assert(static_cast<int32_t>(EngineConnectionSettings::kNoProxy) ==
              static_cast<int32_t>(client::kNoProxy));
static_assert(static_cast<int32_t>(EngineConnectionSettings::kSocks4Proxy) ==
              static_cast<int32_t>(client::kSocks4Proxy));
static_assert(static_cast<int32_t>(EngineConnectionSettings::kHttpProxy) ==
              static_cast<int32_t>(client::kHttpProxy));
// get_state and get_online_state return the client's number unconverted. These checks keep it
// comparable with the port's own kEngine constants.
static_assert(static_cast<int32_t>(kEngineClosed) == static_cast<int32_t>(vaulder_client::kClosed));
static_assert(static_cast<int32_t>(kEngineOpen) == static_cast<int32_t>(vaulder_client::kOpen));
static_assert(static_cast<int32_t>(kEngineOfflineSession) ==
              static_cast<int32_t>(vaulder_client::kOfflineSession));
static_assert(static_cast<int32_t>(kEngineOnlineSession) ==
              static_cast<int32_t>(vaulder_client::kOnlineSession));

// Maps case by case, not by cast, so the two enums may be numbered differently. The switch has no
// default, which lets a compiler that checks enum switches point out a new enumerator left
// unmapped.
EngineOpenFailure::Result TranslateOpenResult(vaulder_database::open_result result) {
  switch (result) {
    case vaulder_database::open_result::kOpened:
      return EngineOpenFailure::kOpened;
    case vaulder_database::open_result::kLocked:
      return EngineOpenFailure::kLocked;
    case vaulder_database::open_result::kDamaged:
      return EngineOpenFailure::kDamaged;
    case vaulder_database::open_result::kInvalidDatabase:
      return EngineOpenFailure::kInvalidDatabase;
    case vaulder_database::open_result::kInvalidName:
      return EngineOpenFailure::kInvalidName;
  }
  // Reached only with a value outside the five cases. Reporting it as damaged means an unknown
  // result cannot be read as kOpened.
  return EngineOpenFailure::kDamaged;
}

EngineOfflineFailure::Kind TranslateOfflineKind(vaulder_client::offline_failure::kind kind) {
  using engine_kind = vaulder_client::offline_failure::kind;
  switch (kind) {
    case engine_kind::kNone:
      return EngineOfflineFailure::kNone;
    case engine_kind::kInvalidUserName:
      return EngineOfflineFailure::kInvalidUserName;
    case engine_kind::kInvalidPassphrase:
      return EngineOfflineFailure::kInvalidPassphrase;
    case engine_kind::kDamaged:
      return EngineOfflineFailure::kDamaged;
  }
  // An unnamed kind becomes kDamaged, not kNone, so that it does not look like the absence of a
  // failure.
  return EngineOfflineFailure::kDamaged;
}

// Holds one client and no other state. Returned bools are the client's own, and the port checks no
// argument except the optional pointers in open and start_offline. Waiting for the client's event
// thread has one route, WaitForEventThread, used by the destructor, open and
// wait_for_event_thread; a new method that waits for that thread must take it too.
class VaulderClientPort final : public EnginePort {
 public:
  // Every wait of the GUI thread for the connection's thread runs the store-all-states work
  // that thread may be handing over meanwhile (connection_handoff.h).
  ~VaulderClientPort() override { WaitForEventThread(); }

  void set_callbacks(const vaulder_client_callbacks& callbacks) override {
    client_.set_callbacks(callbacks);
  }
  void set_fatal_display_hook(FatalDisplayHook hook) override {
    client_.set_fatal_display_hook(hook);
  }
  // Builds the client's settings afresh on each call, waits out the previous connection's thread,
  // then opens and translates the outcome. The port keeps nothing of `settings` in its own fields.
  bool open(const EngineConnectionSettings& settings, EngineOpenFailure* failure) override {
    vaulder_client::connection_settings engine;
    engine.proxy_type = settings.proxy_type;
    engine.proxy_host = settings.proxy_host;
    engine.proxy_port = settings.proxy_port;
    engine.proxy_user = settings.proxy_user;
    // With a null pointer the field keeps the value that connection_settings constructs it with.
    // The passphrase below follows the same rule.
    if (settings.proxy_password != nullptr) engine.proxy_password = *settings.proxy_password;
    engine.server_host = settings.server_host;
    engine.server_port = settings.server_port;
    engine.keep_alive_seconds = settings.keep_alive_seconds;
    engine.data_directory = settings.data_directory;
    // The two sides name this flag differently: a port caller asking for reset_local_database sets
    // create_new for the client.
    engine.create_new = settings.reset_local_database;
    engine.user_name = settings.user_name;
    engine.office_name = settings.office_name;
    if (settings.password != nullptr) engine.passphrase = *settings.password;
    vaulder_client::open_failure why;
    // The open waits for the last connection's thread first: that wait is serviced here.
    WaitForEventThread();
    const bool opened = client_.open(engine, &why);
    // A caller that does not want the reason may pass null. Otherwise both fields are written
    // after a success too, so the returned bool, not the presence of a reason, decides whether the
    // open worked.
    if (failure != nullptr) {
      failure->result = TranslateOpenResult(why.result);
      failure->reason = why.reason;
    }
    return opened;
  }
  // `cancel` goes on as a pointer, not as a value, so that a flag set while the call runs can
  // still reach the client; what it points to must stay valid until the call returns.
  // `content_missing` is an answer of its own beside the returned bool.
  bool reconstruct_version(uint64_t object_id, uint32_t version_id, bool whole_version,
                           std::vector<std::unique_ptr<OutputStream>> sinks,
                           ProgressCallback progress, platform::MessageTarget* context,
                           const volatile uint8_t* cancel, bool& content_missing) override {
    OutputStreamArray array;
    // release leaves each unique_ptr null, so `sinks` deletes no stream when it is destroyed.
    // Passing get() instead would leave the vector deleting streams that were also handed on.
    // Order is kept: the first sink is added first.
    for (std::unique_ptr<OutputStream>& sink : sinks) array.Add(sink.release());
    return client_.reconstruct_version(object_id, version_id, whole_version, array, progress,
                                       context, cancel, content_missing);
  }

  bool start_online() override { return client_.start_online(); }
  void stop_online() override { client_.stop_online(); }
  // Unlike open, this does not wait for the event thread first. `failure` is optional, and when
  // given it is written after a successful start as well.
  bool start_offline(EngineOfflineFailure* failure) override {
    vaulder_client::offline_failure why;
    const bool started = client_.start_offline(&why);
    if (failure != nullptr) {
      failure->kind = TranslateOfflineKind(why.what);
      failure->reason = why.reason;
    }
    return started;
  }
  void stop_offline() override { client_.stop_offline(); }
  bool is_online_session() override { return client_.is_online_session(); }
  bool is_offline_session() override { return client_.is_offline_session(); }
  bool is_session_ready() override { return client_.is_session_ready(); }
  bool is_local_user_ready() override { return client_.is_local_user_ready(); }
  int32_t get_state() override { return client_.get_state(); }
  int32_t get_online_state() override { return client_.get_online_state(); }
  // Takes the serviced route rather than calling the client's method of the same name; a direct
  // call could block for good against an event thread sitting in HandOver.
  void wait_for_event_thread() override { WaitForEventThread(); }
  // The three strings share a type, as do the three integers, so the compiler would not notice two
  // of them exchanged; the order has to match the client's signature.
  bool get_server_information(int32_t& protocol_number, int32_t& server_version,
                              int32_t& latest_client_version, std::string& comment,
                              std::string& update_link, std::string& third_text) override {
    return client_.get_server_information(protocol_number, server_version, latest_client_version,
                                          comment, update_link, third_text);
  }
  std::string get_disconnect_reason() override { return client_.get_disconnect_reason(); }
  void release_blocked_notifications() override { client_.release_blocked_notifications(); }
  // The record comes back in a unique_ptr, so the caller owns what is put there, as with the other
  // getters that have such a parameter. `data_id` goes to the client unchecked.
  bool pop_request_data(int32_t data_id,
                        std::unique_ptr<vaulder_client_request_data>& out) override {
    return client_.pop_request_data(data_id, out);
  }
  bool pop_notification_data(int32_t data_id,
                             std::unique_ptr<vaulder_client_notification_data>& out) override {
    return client_.pop_notification_data(data_id, out);
  }
  bool get_current_user(std::unique_ptr<vaulder_user>& out) override {
    return client_.get_current_user(out);
  }
  bool get_current_user_private_data(std::unique_ptr<vaulder_serialized_object>& out) override {
    return client_.get_current_user_private_data(out);
  }
  bool get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override {
    return client_.get_user(user_name, out);
  }
  bool get_user_full_name(const std::string& user_name, std::string& out) override {
    return client_.get_user_full_name(user_name, out);
  }
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override {
    return client_.get_user_info(out);
  }
  bool get_usernames(std::vector<std::string>& out) override { return client_.get_usernames(out); }
  bool get_active_usernames(std::vector<std::string>& out) override {
    return client_.get_active_usernames(out);
  }
  bool get_office_data(std::unique_ptr<vaulder_serialized_object>& options,
                       int32_t& office_security_level, ClearBuffer& signature) override {
    return client_.get_office_data(options, office_security_level, signature);
  }
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) override {
    return client_.get_share_groups(out);
  }
  bool sign_user_key_set(vaulder_user& target, bool transitive,
                         std::unique_ptr<vaulder_user_key_signature>& out) override {
    return client_.sign_user_key_set(target, transitive, out);
  }
  bool calculate_trust(vaulder_user_info& users) override {
    // The client's second argument is fixed to false here, so users of the port cannot choose it.
    // Offering the choice means widening the EnginePort interface as well.
    return client_.calculate_trust(users, false);
  }
  bool get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override {
    return client_.get_object_info(object_id, mask, out);
  }
  bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) override {
    return client_.fetch_object_ids(object_type, out);
  }
  bool make_object_unique_id(const std::vector<std::string>& texts,
                             vaulder_object_unique_id& out) override {
    return client_.make_object_unique_id(texts, out);
  }
  bool fetch_matching_object_unique_id(const vaulder_object_unique_id& unique_id,
                                       uint64_t& object_id) override {
    return client_.fetch_matching_object_unique_id(unique_id, object_id);
  }
  // In this and the following permission queries the answer goes to `out`, while the return value
  // is the client's result for the call itself. A true return with `out` false is a refusal, not a
  // permission.
  bool current_user_may_lock_object(uint64_t object_id, bool& out) override {
    return client_.current_user_may_lock_object(object_id, out);
  }
  bool current_user_may_override_lock(uint64_t object_id, bool& out) override {
    return client_.current_user_may_override_lock(object_id, out);
  }
  bool current_user_has_share_bit_8(uint64_t object_id, bool& out) override {
    return client_.current_user_has_share_bit_8(object_id, out);
  }
  bool current_user_has_share_bits_16_32(uint64_t object_id, bool& out) override {
    return client_.current_user_has_share_bits_16_32(object_id, out);
  }
  bool current_user_has_share_bits_64_128_256(uint64_t object_id, bool& out) override {
    return client_.current_user_has_share_bits_64_128_256(object_id, out);
  }
  bool current_user_has_share_bit_512(uint64_t object_id, bool& out) override {
    return client_.current_user_has_share_bit_512(object_id, out);
  }
  bool current_user_may_delete_object(uint64_t object_id, bool& out) override {
    return client_.current_user_may_delete_object(object_id, out);
  }
  bool current_user_may_modify_share_list(uint64_t object_id, bool& out) override {
    return client_.current_user_may_modify_share_list(object_id, out);
  }
  bool get_common_share_list(const std::vector<uint64_t>& object_ids,
                             vaulder_object_share_list& out) override {
    return client_.get_common_share_list(object_ids, out);
  }
  bool get_union_share_list(const std::vector<uint64_t>& object_ids,
                            vaulder_object_share_list& out) override {
    return client_.get_union_share_list(object_ids, out);
  }
  bool get_last_known_object_timestamps(int64_t& object_timestamp,
                                        int64_t& private_data_timestamp) override {
    return client_.get_last_known_object_timestamps(object_timestamp, private_data_timestamp);
  }
  // The pointer carries no size, so the caller must provide room for `length` bytes: a length of
  // 32 needs a buffer of at least 32 bytes.
  bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) override {
    return client_.make_pseudorandom_bytes(length, buffer);
  }
  // Request methods hand `request_id` to the client by reference, and the port records nothing of
  // it. A caller that must match a later answer to its request has to keep the number itself.
  bool request_modify_current_user(const vaulder_user& user, int32_t& request_id) override {
    return client_.request_modify_current_user(user, request_id);
  }
  bool request_modify_current_user_and_office_data(const vaulder_user& user, int32_t security_level,
                                                   vaulder_serialized_object& office_options,
                                                   int32_t& request_id) override {
    return client_.request_modify_current_user_and_office_data(user, security_level, office_options,
                                                               request_id);
  }
  bool request_change_user_status(const std::string& status_text, int32_t& request_id) override {
    return client_.request_change_user_status(status_text, request_id);
  }
  bool request_modify_user_private_data(vaulder_serialized_object& user_options,
                                        int32_t& request_id) override {
    return client_.request_modify_user_private_data(user_options, request_id);
  }
  bool request_set_office_data(int32_t security_level, vaulder_serialized_object& office_options,
                               int32_t& request_id) override {
    return client_.request_set_office_data(security_level, office_options, request_id);
  }
  bool request_set_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      int32_t& request_id) override {
    return client_.request_set_user_key_signatures(signatures, request_id);
  }
  bool request_set_share_groups(const vaulder_share_groups& share_groups,
                                int32_t& request_id) override {
    return client_.request_set_share_groups(share_groups, request_id);
  }
  bool request_get_user_key_recovery_material(const std::string& user_name, int64_t user_timestamp,
                                              int32_t& request_id) override {
    return client_.request_get_user_key_recovery_material(user_name, user_timestamp, request_id);
  }
  bool request_recover_user_key(const vaulder_user& user, int32_t& request_id) override {
    return client_.request_recover_user_key(user, request_id);
  }
  bool request_disclose_user_key_recovery_material(const vaulder_user& user,
                                                   int32_t& request_id) override {
    return client_.request_disclose_user_key_recovery_material(user, request_id);
  }
  // `users` is a mutable reference to owning pointers, so the client is able to take the users out
  // of it; do not rely on the vector's contents after the call. `passwords` is a pointer and goes
  // on without a null check.
  bool enqueue_request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                                    std::vector<ObfuscatedString>* passwords,
                                    int32_t& request_id) override {
    return client_.enqueue_request_manage_users(users, passwords, request_id);
  }
  // `entries` is taken by value and moved on, so this layer makes no copy of its own and must not
  // read it after the call. The create, metadata and share list requests below work alike.
  bool enqueue_request_set_object_private_data(
      Payload<vaulder_client_object_private_data_entry> entries, int32_t& request_id) override {
    return client_.enqueue_request_set_object_private_data(std::move(entries), request_id);
  }
  bool enqueue_request_create_objects(Payload<vaulder_client_create_object_parameters> entries,
                                      int32_t& request_id) override {
    return client_.enqueue_request_create_objects(std::move(entries), request_id);
  }
  bool enqueue_request_modify_object_metadata(
      Payload<vaulder_client_modify_object_metadata_parameters> entries,
      int32_t& request_id) override {
    return client_.enqueue_request_modify_object_metadata(std::move(entries), request_id);
  }
  bool enqueue_request_modify_object_share_lists(
      Payload<vaulder_client_modify_object_share_list_parameters> entries,
      int32_t& request_id) override {
    return client_.enqueue_request_modify_object_share_lists(std::move(entries), request_id);
  }
  // One call carries the whole list: three ids give one request_id, not three. Unlock, unshare and
  // delete have the same shape.
  bool request_lock_objects(const std::vector<uint64_t>& object_ids, int32_t& request_id) override {
    return client_.request_lock_objects(object_ids, request_id);
  }
  bool request_unlock_objects(const std::vector<uint64_t>& object_ids,
                              int32_t& request_id) override {
    return client_.request_unlock_objects(object_ids, request_id);
  }
  bool request_unshare_objects(const std::vector<uint64_t>& object_ids,
                               int32_t& request_id) override {
    return client_.request_unshare_objects(object_ids, request_id);
  }
  bool request_delete_objects(const std::vector<uint64_t>& object_ids,
                              int32_t& request_id) override {
    return client_.request_delete_objects(object_ids, request_id);
  }
  // `metadata` and `private_data` are plain pointers that the port neither checks nor deletes.
  // `new_version_id` is a pointer too, where `request_id` is a reference, and a null one would be
  // passed on as it is.
  bool request_create_object_version(uint64_t object_id, bool keep_lock, uint32_t kind,
                                     uint32_t delta_parent_id, vaulder_serialized_object* metadata,
                                     vaulder_serialized_object* private_data, int32_t& request_id,
                                     uint32_t* new_version_id) override {
    return client_.request_create_object_version(object_id, keep_lock, kind, delta_parent_id,
                                                 metadata, private_data, request_id,
                                                 new_version_id);
  }
  bool request_modify_object_version_metadata(
      uint64_t object_id, bool keep_lock, uint32_t version_id,
      const std::vector<vaulder_serialized_object*>& metadata,
      vaulder_serialized_object* private_data, int32_t& request_id) override {
    return client_.request_modify_object_version_metadata(object_id, keep_lock, version_id,
                                                          metadata, private_data, request_id);
  }
  // `keep_lock` and `version_id` convert into each other silently, so exchanged arguments would
  // compile: version 7 in the place of `keep_lock` becomes true. Keep this order in step with the
  // client's.
  bool request_rollback_object_version(uint64_t object_id, bool keep_lock, uint32_t version_id,
                                       vaulder_serialized_object* private_data,
                                       int32_t& request_id) override {
    return client_.request_rollback_object_version(object_id, keep_lock, version_id, private_data,
                                                   request_id);
  }
  // The caller gives up `source` even if the call returns false, since the unique_ptr is taken by
  // value and moved on. A retry needs a fresh stream.
  bool request_upload_object_version(uint64_t object_id, bool keep_lock, uint32_t version_id,
                                     bool no_delta, std::unique_ptr<ConstructorInputStream> source,
                                     int32_t& request_id) override {
    return client_.request_upload_object_version(object_id, keep_lock, version_id, no_delta,
                                                 std::move(source), request_id);
  }
  // Names the object, not the request: the request_id from the upload is not asked for, and no new
  // one is produced. The download abort below works the same way.
  bool abort_request_upload_object_version(uint64_t object_id) override {
    return client_.abort_request_upload_object_version(object_id);
  }
  bool request_download_object_versions(uint64_t object_id, int32_t& request_id) override {
    return client_.request_download_object_versions(object_id, request_id);
  }
  bool abort_request_download_object_versions(uint64_t object_id) override {
    return client_.abort_request_download_object_versions(object_id);
  }
  bool desynchronize_object_versions(uint64_t object_id) override {
    return client_.desynchronize_object_versions(object_id);
  }
  bool test_delta(uint64_t object_id, int file, bool& small) override {
    return client_.test_delta(object_id, file, small);
  }
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override {
    return client_.store_local_persistent_state(kind, state);
  }
  // `files` is given up by the caller whatever the call returns. `with_files` is a separate flag,
  // not derived here from whether `files` is null, so the caller has to set the two consistently.
  // `files_not_stored` and `error_text` carry details beside the returned bool.
  bool set_local_persistent_state(int32_t kind, vaulder_serialized_object* state, bool with_files,
                                  std::unique_ptr<ConstructorInputStream> files,
                                  const volatile uint8_t* cancel, ProgressCallback progress,
                                  platform::MessageTarget* context, bool& files_not_stored,
                                  std::string& error_text) override {
    return client_.set_local_persistent_state(kind, state, with_files, std::move(files), cancel,
                                              progress, context, files_not_stored, error_text);
  }
  // The reverse direction of set_local_persistent_state: the files go to an OutputStream rather
  // than come from a ConstructorInputStream. There is no cancel flag here, so a caller cannot stop
  // the call by that means.
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
                                  std::unique_ptr<OutputStream> files, ProgressCallback progress,
                                  platform::MessageTarget* context,
                                  std::string& error_text) override {
    return client_.get_local_persistent_state(kind, state, std::move(files), progress, context,
                                              error_text);
  }
  bool request_open_chat(const std::vector<std::string>& participants, int64_t user_timestamp,
                         int32_t& request_id) override {
    return client_.request_open_chat(participants, user_timestamp, request_id);
  }
  bool request_chat_message(uint64_t chat_id, vaulder_serialized_object& message,
                            int32_t& request_id) override {
    return client_.request_chat_message(chat_id, message, request_id);
  }
  bool request_leave_chat(uint64_t chat_id, int32_t& request_id) override {
    return client_.request_leave_chat(chat_id, request_id);
  }
  // Two results: `match` says whether the passphrase is right, and the returned bool is the
  // client's result for the check. Treating a true return as a match would accept a wrong
  // passphrase.
  bool check_current_user_passphrase(const ObfuscatedString& typed, bool& match) override {
    return client_.check_current_user_passphrase(typed, match);
  }
  bool get_current_user_passphrase(ObfuscatedString& out) override {
    return client_.get_current_user_passphrase(out);
  }
  bool make_temporary_passphrase(ObfuscatedString& out) override {
    return client_.make_temporary_passphrase(out);
  }
  // Works on the caller's user object and yields no request_id, unlike the request methods.
  // `policy_snapshot` is an opaque buffer at this level and goes on unread.
  bool set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                           const ClearBuffer& policy_snapshot,
                           const ObfuscatedString& passphrase) override {
    return client_.set_user_passphrase(user, expiry_days, policy_snapshot, passphrase);
  }
  bool change_passphrase_policy_snapshot(vaulder_user& user,
                                         const ClearBuffer& policy_snapshot) override {
    return client_.change_passphrase_policy_snapshot(user, policy_snapshot);
  }
  bool get_passphrase_history(const vaulder_user& user, std::vector<ObfuscatedString>& passphrases,
                              std::vector<int64_t>& dates) override {
    return client_.get_passphrase_history(user, passphrases, dates);
  }
  bool current_user_has_null_key(bool& out) override {
    return client_.current_user_has_null_key(out);
  }
  bool current_user_has_recovered_key(bool& out) override {
    return client_.current_user_has_recovered_key(out);
  }
  bool is_current_user_account_recovery_threshold_exceeded(bool& out) override {
    return client_.is_current_user_account_recovery_threshold_exceeded(out);
  }
  // Measured in months, while the passphrase check below takes days; both are int32_t. Passing 90
  // here as if it were days would mean seven and a half years.
  bool current_user_has_expired_key(int32_t months, bool& out) override {
    return client_.current_user_has_expired_key(months, out);
  }
  bool current_user_has_expired_passphrase(int32_t days, bool& out) override {
    return client_.current_user_has_expired_passphrase(days, out);
  }
  bool current_user_has_obsolete_passphrase(const ClearBuffer& policy_snapshot,
                                            bool& out) override {
    return client_.current_user_has_obsolete_passphrase(policy_snapshot, out);
  }
  bool current_user_requires_password_reset_enrollment(int32_t office_setting, bool& out) override {
    return client_.current_user_requires_password_reset_enrollment(office_setting, out);
  }
  // `threshold` and `agent_count` are neighbours of the same type. With 2 and 5, an exchange would
  // compile and ask about a threshold of 5 with 2 agents.
  bool current_user_requires_account_recovery_enrollment(bool required, int32_t threshold,
                                                         int32_t agent_count, bool& out) override {
    return client_.current_user_requires_account_recovery_enrollment(required, threshold,
                                                                     agent_count, out);
  }
  // Takes no level despite its name: whatever level applies is settled within the client, not by
  // the caller of the port.
  bool set_security_level() override { return client_.set_security_level(); }
  bool make_user_key_set(vaulder_user& user, int32_t security_level,
                         int32_t expiry_months) override {
    return client_.make_user_key_set(user, security_level, expiry_months);
  }
  bool get_key_set_fingerprint(const vaulder_key_set& key_set, std::string& hex_text,
                               std::string& word_text) override {
    return client_.get_key_set_fingerprint(key_set, hex_text, word_text);
  }
  // Questions and answers have the same type, so only the argument order keeps them apart, here
  // and in the related methods below. `user` is not const, so the caller's object may be altered.
  bool split_encryption_master_key_for_password_reset(
      vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers) override {
    return client_.split_encryption_master_key_for_password_reset(user, questions, answers);
  }
  bool get_password_reset_questions_and_answers(const vaulder_user& user,
                                                std::vector<ObfuscatedString>& questions,
                                                std::vector<ObfuscatedString>& answers) override {
    return client_.get_password_reset_questions_and_answers(user, questions, answers);
  }
  bool check_password_reset_questions_and_answers(const vaulder_user& user,
                                                  const std::vector<ObfuscatedString>& questions,
                                                  const std::vector<ObfuscatedString>& answers,
                                                  bool& correct) override {
    return client_.check_password_reset_questions_and_answers(user, questions, answers, correct);
  }
  // There is no parameter for the answers, so a caller can show the questions without receiving
  // what answers them.
  bool get_password_reset_questions(const vaulder_user& target,
                                    std::vector<ObfuscatedString>& questions) override {
    return client_.get_password_reset_questions(target, questions);
  }
  bool clear_password_reset_data(vaulder_user& user) override {
    return client_.clear_password_reset_data(user);
  }
  bool clear_account_recovery_data(vaulder_user& user) override {
    return client_.clear_account_recovery_data(user);
  }
  bool recover_user_encryption_master_key_by_password_reset(
      vaulder_user& target, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers,
      const ObfuscatedString& new_passphrase) override {
    return client_.recover_user_encryption_master_key_by_password_reset(target, questions, answers,
                                                                        new_passphrase);
  }
  // `changed` is reported apart from the result, so a caller can tell an update that altered
  // nothing from one that did.
  bool update_password_reset_distribution(vaulder_user& user, bool& changed) override {
    return client_.update_password_reset_distribution(user, changed);
  }
  bool enroll_in_account_recovery(vaulder_user& user, int32_t threshold, int32_t agent_count,
                                  const std::vector<std::string>& agent_names) override {
    return client_.enroll_in_account_recovery(user, threshold, agent_count, agent_names);
  }
  bool disclose_account_recovery_splits(
      vaulder_user& target, const std::vector<std::string>& coordinator_names) override {
    return client_.disclose_account_recovery_splits(target, coordinator_names);
  }
  bool remove_invalid_account_recovery_disclosures(vaulder_user& user, bool& removed) override {
    return client_.remove_invalid_account_recovery_disclosures(user, removed);
  }
  // Takes no questions, answers or splits as arguments, so what the recovery needs beyond the new
  // passphrase has to be in `target` or held by the client already.
  bool recover_user_encryption_master_key_by_account_recovery(
      vaulder_user& target, const ObfuscatedString& new_passphrase) override {
    return client_.recover_user_encryption_master_key_by_account_recovery(target, new_passphrase);
  }

 private:
  // WaitServicing runs the lambda on a helper thread, so the client's wait is called off the GUI
  // thread while the GUI thread runs handed-over work. Capturing `this` is sound because
  // WaitServicing joins that helper before it returns. Call this on the GUI thread.
  void WaitForEventThread() {
    ConnectionHandoff::Instance().WaitServicing([this] { client_.wait_for_event_thread(); });
  }

  // Destroyed after the destructor's body has run, so the client still exists while the body waits
  // for its event thread.
  vaulder_client client_;
};

}  // namespace

// The class is local to this file, so callers get one only through here and see just EnginePort.
// Each call makes a separate client, while all these ports share ConnectionHandoff::Instance().
std::unique_ptr<EnginePort> MakeEnginePort() { return std::make_unique<VaulderClientPort>(); }

}  // namespace vaulder_app
