// vaulder_client: the engine's facade to the user interface. It is the transport `client` of
// the connection to the server, owns the local database and everything a session needs, and
// moves through four states:
//   1 closed -> open (profile bound, database open) -> 3 offline session (local work only)
//                                                  or 4 online session (connected; sub-states
//   1 waiting for the server's greeting, 2 init sent, 3 login sent, 4 authenticate sent,
//   5 authenticated: synchronising, then ready).
// Results reach the user interface as engine events (engine_events.h) through callback 18,
// with result records kept under data ids until popped.
//
// Threads and locks: `lock_` (re-entrant) guards everything below and is taken by every
// public operation, from the user interface's thread, the transport's event thread, the
// background request thread and dialog workers. Lock order: `lock_` before the transport's
// lock and the database's lock, never the reverse. Callback 20 (store all states) is called
// with `lock_` released; callback 18 (the event poster) with it held, which is why figure
// events are coalesced before they reach it.
//
// Broken invariants of this client (an operation in the wrong state, a request it cannot
// send) end the process through the fatal stop. What the server sends is not this client's
// invariant: a message out of order, one that does not decode, a response that pairs with
// nothing, content a merge refuses, ends that connection only (refuse_server_message): a log
// line, the reason kept for get_disconnect_reason, the database's open transaction aborted,
// nothing more of the connection handled. Whoever answers on the server's address, or a
// misbehaving server, cannot stop the client.
#ifndef ENGINE_CLIENT_VAULDER_CLIENT_H
#define ENGINE_CLIENT_VAULDER_CLIENT_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/critical_section.h"
#include "engine/base/fatal_error.h"
#include "engine/base/rehash_map.h"
#include "engine/client/client_callbacks.h"
#include "engine/client/client_result_records.h"
#include "engine/client/engine_events.h"
#include "engine/client/object_request_parameters.h"
#include "engine/client/streaming_settings.h"
#include "engine/crypto/signature_checks.h"
#include "engine/database/database.h"
#include "engine/messages/message_sender.h"
#include "engine/messages/msg.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/office_data.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"
#include "engine/streams/aes_constructor_input_stream.h"
#include "engine/streams/delta/delta_computor.h"
#include "engine/streams/delta/delta_reconstructor.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/output_stream.h"
#include "engine/transport/client.h"
#include "platform/manual_reset_event.h"
#include "platform/message_target.h"

class msg_sn_init;
class msg_sr_init;
class msg_sr_login;
class msg_sr_authenticate;
class msg_sn_remote_disconnect;
class msg_sr_sync_users;
class msg_sr_manage_users;
class msg_sr_sync_objects;
class msg_sr_get_changed_objects;
class msg_sr_sync_object_private_data;
class msg_sr_set_object_private_data;
class msg_sr_create_objects;
class msg_sr_modify_objects;
class msg_sr_delete_objects;
class msg_sn_create_objects;
class msg_sn_modify_objects;
class msg_sn_delete_objects;
class msg_sr_upload_object_version_chunk;
class msg_sr_download_object_version_chunks;
class msg_sr_open_chat;
class msg_sr_chat_message;
class msg_sr_leave_chat;
class msg_sn_open_chat;
class msg_sn_chat_message;
class msg_sn_leave_chat;
class vaulder_chat_session;

class vaulder_client : public client,
                       public vaulder::message_sender,
                       public vaulder::FatalErrorDisplay {
 public:
  enum state_value : int32_t { kClosed = 1, kOpen = 2, kOfflineSession = 3, kOnlineSession = 4 };
  enum online_state_value : int32_t {
    kWaitingForInit = 1,
    kInitSent = 2,
    kLoginSent = 3,
    kAuthenticateSent = 4,
    kAuthenticated = 5,
  };
  // Accepted iteration counts of a login answer's passphrase hash. Below the low bound the
  // hash refuses to run; above the high one hashing would hold the engine client lock for
  // minutes (counts are calibrated to about half a second on the user's machine).
  static constexpr int32_t kMinimumLoginIterations = 16384;
  static constexpr int32_t kMaximumLoginIterations = 16 * 1024 * 1024;

  // Slow request kinds the background thread builds and sends.
  enum background_kind : int32_t {
    kManageUsers = 1,
    kSetObjectPrivateData = 2,
    kCreateObjects = 3,
    kModifyObjectMetadata = 4,
    kModifyObjectShareLists = 5,
  };
  // The arrays a slow request works on. The front end and the item share them, so they live
  // until both are done, however the front end returns.
  class background_payload {
   public:
    virtual ~background_payload() = default;
  };
  struct background_request {
    int32_t kind = 0;
    int32_t reserved = 0;
    std::shared_ptr<background_payload> payload;
    int32_t request_id = 0;
  };

  vaulder_client();
  explicit vaulder_client(const services& services);
  // State must be closed or open. The transport's thread may still be returning from the
  // disconnection that closed the last session: the owner calls wait_for_event_thread()
  // first, so that no call of that thread meets an object being destroyed.
  ~vaulder_client() override;

  // ---- Session control (vaulder_client.cpp) ---------------------------------------------
  void set_callbacks(const vaulder_client_callbacks& callbacks);
  // What a connection profile holds: the proxy, the server, the keep-alive interval, and the
  // local database of user and office under `data_directory` with the passphrase that opens
  // the user's keys (never empty).
  struct connection_settings {
    int32_t proxy_type = kNoProxy;
    std::string proxy_host;
    int32_t proxy_port = 0;
    std::string proxy_user;
    ObfuscatedString proxy_password;
    std::string server_host;
    int32_t server_port = 0;
    int32_t keep_alive_seconds = 30;
    std::string data_directory;
    // Makes a new database even when one exists (one is made anyway when none exists).
    bool create_new = false;
    std::string user_name;
    std::string office_name;
    ObfuscatedString passphrase;
  };
  // Why open() failed: the local database's answer and its reason (empty after success).
  // kLocked is another instance holding the database; kDamaged and kInvalidDatabase are files
  // that fail the checks or belong to another user, office or type; kInvalidName is a user or
  // office name that cannot name a folder.
  struct open_failure {
    vaulder_database::open_result result = vaulder_database::open_result::kOpened;
    std::string reason;
  };
  // Binds the profile and opens (or creates) the local database. False, still closed, when the
  // database cannot be opened; `failure` (may be null) then says why.
  [[nodiscard]] bool open(const connection_settings& settings, open_failure* failure = nullptr);
  [[nodiscard]] bool start_online();
  // Ends the online session; its end arrives as the disconnect event. The connection can end on
  // its own event thread (the server closing it, a deadline) between a caller's look at the
  // state and this call: a session that has closed that way is left as it is.
  void stop_online();
  // Why start_offline refused: the user name or passphrase ("Authentication failed." to the
  // user), or records of the local database that an offline session cannot rely on, which the
  // user may delete and synchronise again.
  struct offline_failure {
    enum class kind { kNone, kInvalidUserName, kInvalidPassphrase, kDamaged };
    kind what = kind::kNone;
    std::string reason;
  };
  // False, closed, with the database's files as they were, when the user or passphrase is
  // refused or the records are damaged; `failure` (may be null) then says why.
  [[nodiscard]] bool start_offline(offline_failure* failure = nullptr);
  void stop_offline();
  bool is_online_session();
  bool is_offline_session();
  bool is_session_ready();
  // Ready, and the logged-in user is the local database's current user (offline at once,
  // online from the end of the users' synchronisation).
  bool is_local_user_ready();
  int32_t get_state();
  int32_t get_online_state();
  bool get_server_information(int32_t& protocol_number, int32_t& server_version,
                              int32_t& latest_client_version, std::string& first_text,
                              std::string& second_text, std::string& third_text);
  // Why the last online session ended when the server's or the network's bytes were refused
  // ("invalid response from server", "invalid message format", the transport's refusal), or
  // why it never came up: the system's reason the connect failed ("Connection refused");
  // empty when it ended otherwise. Kept from the end of a session (event 3), or from the
  // failed start, to the start of the next one.
  std::string get_disconnect_reason();
  // Shows the fatal text through the display hook (the user interface's message box).
  void display_fatal_error(const char* fatal_text) override;
  using fatal_display_hook = void (*)(const char* fatal_text);
  void set_fatal_display_hook(fatal_display_hook hook);
  void get_office_data_parameters();
  void get_streaming_settings();
  void clear_session_parameters();
  const std::string& get_data_directory() const { return data_directory_; }

  // Queues a message's bytes on the connection (the transport's send, for msg::send).
  [[nodiscard]] bool send(const uint8_t* bytes, uint32_t count) override {
    return client::send(bytes, count);
  }

  // ---- Events and result records (vaulder_client_events.cpp) ----------------------------
  void send_notification(int32_t code, int32_t parameter = 0, int32_t data_id = 0);
  void release_blocked_notifications();
  int32_t store_request_data(std::unique_ptr<vaulder_client_request_data> record);
  int32_t store_notification_data(std::unique_ptr<vaulder_client_notification_data> record);
  [[nodiscard]] bool pop_request_data(int32_t data_id,
                                      std::unique_ptr<vaulder_client_request_data>& out);
  [[nodiscard]] bool pop_notification_data(int32_t data_id,
                                           std::unique_ptr<vaulder_client_notification_data>& out);
  int32_t get_next_request_id();

  // ---- Background requests (background_requests.cpp) ------------------------------------
  void start_background_requests();
  void enqueue_background_request(background_request item);
  void stop_background_requests();

  // ---- Local queries (vaulder_client_queries.cpp) ---------------------------------------
  [[nodiscard]] bool get_current_user(std::unique_ptr<vaulder_user>& out);
  [[nodiscard]] bool get_current_user_private_data(std::unique_ptr<vaulder_serialized_object>& out);
  [[nodiscard]] bool get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out);
  [[nodiscard]] bool get_user_full_name(const std::string& user_name, std::string& out);
  [[nodiscard]] bool get_user_info(std::unique_ptr<vaulder_user_info>& out);
  [[nodiscard]] bool get_usernames(std::vector<std::string>& out);
  [[nodiscard]] bool get_active_usernames(std::vector<std::string>& out);
  [[nodiscard]] bool calculate_trust(vaulder_user_info& users, bool verify);
  [[nodiscard]] bool get_office_data(std::unique_ptr<vaulder_serialized_object>& office_options,
                                     int32_t& office_security_level, ClearBuffer& signature);
  [[nodiscard]] bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out);
  // A key-set signature by the logged-in user on `target`'s current key set (the target
  // record gets a copy of the signature), for request_set_user_key_signatures.
  [[nodiscard]] bool sign_user_key_set(vaulder_user& target, bool transitive,
                                       std::unique_ptr<vaulder_user_key_signature>& out);
  // ---- Object queries (vaulder_client_object_queries.cpp) -------------------------------
  // Also false, output untouched, until the logged-in user is the local database's current
  // one (online: from the end of the users' synchronisation), and for an object not stored.
  //
  // The summary of `mask` (vaulder_object_info's bits), the signatures checked. With
  // kVersionSummary the transfer flags are this client's: uploading while an upload is
  // queued or running, synchronizing while a download is; with kPrivateData an object
  // without the user's private data gets a default one of its type (callback 10).
  [[nodiscard]] bool get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out);
  // The ids of the stored objects of `object_type`, ascending.
  [[nodiscard]] bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out);
  // The unique id of content named by `texts` (in order, nothing between them) at the
  // office's security level. Texts that must match whatever their case are lower-cased by
  // the caller (vaulder::lower_case).
  [[nodiscard]] bool make_object_unique_id(const std::vector<std::string>& texts,
                                           vaulder_object_unique_id& out);
  // The id of the stored object with that unique id, 0 when none (or for a null id).
  [[nodiscard]] bool fetch_matching_object_unique_id(const vaulder_object_unique_id& unique_id,
                                                     uint64_t& object_id);
  // The logged-in user's rights on the object: whether its share-list entry is active and
  // holds every bit the test names (lock 0x2; override a lock 0x4, or holding the lock; 0x8;
  // 0x10 and 0x20; 0x40, 0x80 and 0x100; 0x200; delete 0x400; change the share list 0x800).
  [[nodiscard]] bool current_user_may_lock_object(uint64_t object_id, bool& out);
  [[nodiscard]] bool current_user_may_override_lock(uint64_t object_id, bool& out);
  [[nodiscard]] bool current_user_has_share_bit_8(uint64_t object_id, bool& out);
  [[nodiscard]] bool current_user_has_share_bits_16_32(uint64_t object_id, bool& out);
  [[nodiscard]] bool current_user_has_share_bits_64_128_256(uint64_t object_id, bool& out);
  [[nodiscard]] bool current_user_has_share_bit_512(uint64_t object_id, bool& out);
  [[nodiscard]] bool current_user_may_delete_object(uint64_t object_id, bool& out);
  [[nodiscard]] bool current_user_may_modify_share_list(uint64_t object_id, bool& out);
  // The objects' share lists folded together: common (members missing from some list or
  // with differing rights marked, the smaller rights kept) or united (each member's largest
  // rights). False, `out` holding what was folded so far, when an object is not stored or
  // its share-list signature is refused.
  [[nodiscard]] bool get_common_share_list(const std::vector<uint64_t>& object_ids,
                                           vaulder_object_share_list& out);
  [[nodiscard]] bool get_union_share_list(const std::vector<uint64_t>& object_ids,
                                          vaulder_object_share_list& out);
  [[nodiscard]] bool get_last_known_object_timestamps(int64_t& object_timestamp,
                                                      int64_t& private_data_timestamp);
  [[nodiscard]] bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer);
  [[nodiscard]] bool make_pseudorandom_permutation(int32_t count, std::vector<int>& out);
  // Persistent states of the user interface (vaulder_client_persistent_states.cpp). The
  // progress callback has the event poster's form and is called with code 33.
  using progress_callback = void (*)(int32_t code, platform::MessageTarget* context,
                                     int32_t parameter, int32_t data_id);
  // The stored state of `kind`, or a new default one (callback 13) when none is stored;
  // `output` receives a side stream's bytes and is owned (and deleted) by the callee.
  [[nodiscard]] bool get_local_persistent_state(int32_t kind,
                                                std::unique_ptr<vaulder_serialized_object>& state,
                                                std::unique_ptr<OutputStream> output,
                                                progress_callback progress,
                                                platform::MessageTarget* context,
                                                std::string& error_text);
  // `source` (owned from the call on) gives the side stream's plain bytes.
  [[nodiscard]] bool set_local_persistent_state(int32_t kind, vaulder_serialized_object* state,
                                                bool side_stream,
                                                std::unique_ptr<ConstructorInputStream> source,
                                                const volatile uint8_t* cancel,
                                                progress_callback progress,
                                                platform::MessageTarget* context, bool& fallback,
                                                std::string& error_text);
  [[nodiscard]] bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state);

  void update_user_activity(const std::vector<std::unique_ptr<vaulder_user_activity>>& records);
  void set_user_activity(const vaulder_user_activity& record, bool& changed);

  // ---- Simple requests (vaulder_client_requests.cpp) ------------------------------------
  // Each builds its message, sends it and makes it the pending request on the caller's
  // thread. True: sent, its id in `request_id`; false: nothing sent (no ready online
  // session, or a request is pending). The server's answer completes it with event 17 or 18.
  // The caller keeps what it passes; the messages carry copies.
  [[nodiscard]] bool request_modify_current_user(const vaulder_user& user, int32_t& request_id);
  // With office data at `security_level` holding `office_options`, signed with the current
  // key set of the record sent (so it verifies against the keys the same message brings).
  [[nodiscard]] bool request_modify_current_user_and_office_data(
      const vaulder_user& user, int32_t security_level, vaulder_serialized_object& office_options,
      int32_t& request_id);
  [[nodiscard]] bool request_change_user_status(const std::string& status_text,
                                                int32_t& request_id);
  [[nodiscard]] bool request_modify_user_private_data(vaulder_serialized_object& private_data,
                                                      int32_t& request_id);
  [[nodiscard]] bool request_set_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      int32_t& request_id);
  [[nodiscard]] bool request_get_user_key_recovery_material(const std::string& user_name,
                                                            int64_t user_timestamp,
                                                            int32_t& request_id);
  [[nodiscard]] bool request_disclose_user_key_recovery_material(const vaulder_user& user,
                                                                 int32_t& request_id);
  [[nodiscard]] bool request_recover_user_key(const vaulder_user& user, int32_t& request_id);
  [[nodiscard]] bool request_set_share_groups(const vaulder_share_groups& share_groups,
                                              int32_t& request_id);
  [[nodiscard]] bool request_set_office_data(int32_t security_level,
                                             vaulder_serialized_object& office_options,
                                             int32_t& request_id);

  // ---- Passphrases, password reset, account recovery (vaulder_client_passphrases.cpp) ----
  // Each answers false, writing no output, unless the session is ready (offline, or online
  // with the users synchronised); true says the work ran, never what a check found.
  [[nodiscard]] bool check_current_user_passphrase(const ObfuscatedString& typed, bool& match);
  [[nodiscard]] bool get_current_user_passphrase(ObfuscatedString& out);
  // Ten characters of "abcdefghijkmnpqrstuvwxyz23456789".
  [[nodiscard]] bool make_temporary_passphrase(ObfuscatedString& out);
  // Rewraps the user's keys under `passphrase` and keeps it with the record as the passphrase
  // the modify-user answer installs.
  [[nodiscard]] bool set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                                         const ClearBuffer& policy_data,
                                         const ObfuscatedString& passphrase);
  [[nodiscard]] bool change_passphrase_policy_snapshot(vaulder_user& user,
                                                       const ClearBuffer& policy_data);
  [[nodiscard]] bool get_passphrase_history(const vaulder_user& user,
                                            std::vector<ObfuscatedString>& passphrases,
                                            std::vector<int64_t>& dates);
  // The logged-in user's state, as the local database stores it.
  [[nodiscard]] bool current_user_has_null_key(bool& out) {
    return current_user_test(user_test::null_key, 0, nullptr, out);
  }
  [[nodiscard]] bool current_user_has_recovered_key(bool& out) {
    return current_user_test(user_test::recovered_key, 0, nullptr, out);
  }
  [[nodiscard]] bool is_current_user_account_recovery_threshold_exceeded(bool& out) {
    return current_user_test(user_test::recovery_threshold_exceeded, 0, nullptr, out);
  }
  [[nodiscard]] bool current_user_has_expired_key(int32_t months, bool& out) {
    return current_user_test(user_test::expired_key, months, nullptr, out);
  }
  [[nodiscard]] bool current_user_has_obsolete_passphrase(const ClearBuffer& policy_data,
                                                          bool& out) {
    return current_user_test(user_test::obsolete_passphrase, 0, &policy_data, out);
  }
  [[nodiscard]] bool current_user_has_expired_passphrase(int32_t days, bool& out) {
    return current_user_test(user_test::expired_passphrase, days, nullptr, out);
  }
  [[nodiscard]] bool current_user_requires_password_reset_enrollment(int32_t office_setting,
                                                                     bool& out) {
    return current_user_test(user_test::requires_password_reset_enrollment, office_setting, nullptr,
                             out);
  }
  [[nodiscard]] bool current_user_requires_account_recovery_enrollment(bool recovery_on,
                                                                       int32_t threshold,
                                                                       int32_t agent_count,
                                                                       bool& out);
  // Fatal unless the office still has no security level.
  [[nodiscard]] bool set_security_level();
  [[nodiscard]] bool make_user_key_set(vaulder_user& user, int32_t security_level,
                                       int32_t expiry_months);
  [[nodiscard]] bool get_key_set_fingerprint(const vaulder_key_set& key_set, std::string& hex_text,
                                             std::string& word_text);
  [[nodiscard]] bool split_encryption_master_key_for_password_reset(
      vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers);
  [[nodiscard]] bool get_password_reset_questions_and_answers(
      const vaulder_user& user, std::vector<ObfuscatedString>& questions,
      std::vector<ObfuscatedString>& answers);
  [[nodiscard]] bool check_password_reset_questions_and_answers(
      const vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers, bool& correct);
  // The target's questions as its coordinator (the logged-in user) reads them.
  [[nodiscard]] bool get_password_reset_questions(const vaulder_user& target,
                                                  std::vector<ObfuscatedString>& questions);
  // Takes `user` out of password reset: every password-reset member of its master keys wiped.
  [[nodiscard]] bool clear_password_reset_data(vaulder_user& user);
  // Takes `user` out of account recovery (the office turned it off): the agents' splits and
  // the recovery package wiped.
  [[nodiscard]] bool clear_account_recovery_data(vaulder_user& user);
  [[nodiscard]] bool recover_user_encryption_master_key_by_password_reset(
      vaulder_user& target, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers, const ObfuscatedString& new_passphrase);
  // Hands the other half of the user's split to every security officer over the user with a
  // usable newest key set who lacks it, and takes it back from holders who are no longer
  // officers over the user; `changed` says the record must go to the server.
  [[nodiscard]] bool update_password_reset_distribution(vaulder_user& user, bool& changed);
  [[nodiscard]] bool enroll_in_account_recovery(vaulder_user& user, int32_t threshold,
                                                int32_t agent_count,
                                                const std::vector<std::string>& agent_names);
  // As agent (the logged-in user) of `target`, to the coordinators named.
  [[nodiscard]] bool disclose_account_recovery_splits(
      vaulder_user& target, const std::vector<std::string>& coordinator_names);
  // Removes the disclosures made for coordinators who are no longer security officers over the
  // user (which must hold account-recovery data).
  [[nodiscard]] bool remove_invalid_account_recovery_disclosures(vaulder_user& user, bool& removed);
  [[nodiscard]] bool recover_user_encryption_master_key_by_account_recovery(
      vaulder_user& target, const ObfuscatedString& new_passphrase);

  // ---- Delta test and version reconstruction (vaulder_client_reconstruction.cpp) --------
  // Both run on the caller's (worker) thread, never on the event thread, and read only the
  // local database. The progress callback is called with the client lock held (code 32, the
  // context, the step word: the one-based pass position in the low 16 bits and the chain's
  // length in the high 16, and the pass's progress in thousandths): it may only record or
  // post, never wait for a thread that needs the engine client.
  //
  // Whether the first delta window of the open file `file` (positioned anywhere; left at its
  // start) would delta-encode against the newest complete version to at most the delta factor
  // of its size: `small`. True when the test ran or there was nothing to compare against
  // (`small` false); false when it could not run (not ready, the object or a version's content
  // not held, the file unreadable: logged).
  [[nodiscard]] bool test_delta(uint64_t object_id, int file, bool& small);
  // Rebuilds version `version_id` (with `whole_version`, a version stored whole) into `sinks`,
  // which are moved into the pipeline (the array is left empty) and destroyed with it. Every
  // pass caches the version it produced and drops the object's other cached versions. True
  // when the target reached the sinks completely; false when not ready, the signatures do not
  // verify, content is missing (`content_missing` set), a key or step fails, the session ends
  // or `*cancel` becomes non-zero (checked before every chunk). Also false (logged,
  // `content_missing` false, nothing reaches the sinks) when the object has an upload or
  // download queued or running as the call starts: checked under the lock that marks
  // transfers, so that a transfer started by another thread meets a failed rebuild, never a
  // half-changed chain; a caller needs no check of its own.
  [[nodiscard]] bool reconstruct_version(uint64_t object_id, uint32_t version_id,
                                         bool whole_version, OutputStreamArray& sinks,
                                         progress_callback progress,
                                         platform::MessageTarget* context,
                                         const volatile uint8_t* cancel, bool& content_missing);

  // ---- Manage users (vaulder_client_manage_users.cpp) -----------------------------------
  // Queues the security officer's created (change mark 2) and changed (3) users for the
  // background thread; false, nothing queued, without a ready online session or with a
  // request pending. Both arrays are the caller's and must live, unchanged, until the
  // request's completion event (17, 18 or 20) or the end of the connection. `passwords`
  // (may be null; empty) receives the created users' temporary passwords in input order.
  [[nodiscard]] bool enqueue_request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                                                  std::vector<ObfuscatedString>* passwords,
                                                  int32_t& request_id);

  // ---- Object requests (vaulder_client_object_requests.cpp) ----------------------------
  // The slow object requests queue their entries for the background thread and hand out the
  // request id; false, nothing queued, without a ready online session or with a request
  // pending. The caller and the queued work share the entries. The worker builds one record
  // per entry (encrypted and signed for the logged-in user) and sends them in one message,
  // completed by the server's answer with event 17 or 18. Creating objects or changing their
  // metadata raises event 19 instead, sending nothing, when an entry's unique id is already
  // stored (result record: "duplicate id", the entries' indexes and the stored objects' ids).
  // A worker that gives up (a request pending when it starts, two entries of one unique id,
  // a change the local database refuses) raises event 18 after a log line; one stopped by the
  // end of the connection sends nothing and raises nothing.
  [[nodiscard]] bool enqueue_request_set_object_private_data(
      object_request_payload<vaulder_client_object_private_data_entry> entries,
      int32_t& request_id);
  [[nodiscard]] bool enqueue_request_create_objects(
      object_request_payload<vaulder_client_create_object_parameters> entries, int32_t& request_id);
  [[nodiscard]] bool enqueue_request_modify_object_metadata(
      object_request_payload<vaulder_client_modify_object_metadata_parameters> entries,
      int32_t& request_id);
  [[nodiscard]] bool enqueue_request_modify_object_share_lists(
      object_request_payload<vaulder_client_modify_object_share_list_parameters> entries,
      int32_t& request_id);
  // Simple object requests, built and sent on the caller's thread. Lock, unlock and unshare
  // write the request id before they build the changes: when the local database refuses one
  // (the object is not stored, or its lock state forbids the action) they answer false with
  // that id spent. Unlock overrides another member's lock. Unlock cancels the objects'
  // uploads; unshare and delete cancel their uploads and downloads.
  [[nodiscard]] bool request_lock_objects(const std::vector<uint64_t>& object_ids,
                                          int32_t& request_id);
  [[nodiscard]] bool request_unlock_objects(const std::vector<uint64_t>& object_ids,
                                            int32_t& request_id);
  [[nodiscard]] bool request_unshare_objects(const std::vector<uint64_t>& object_ids,
                                             int32_t& request_id);
  [[nodiscard]] bool request_delete_objects(const std::vector<uint64_t>& object_ids,
                                            int32_t& request_id);

  // ---- Version requests, uploads and downloads (vaulder_client_version_requests.cpp) -----
  // The version changes go through the request frame: false, nothing sent, without a ready
  // online session, with a request pending, or when the database refuses the change. An
  // object with a transfer queued or running is a broken invariant ("object is enqueued").
  // `private_data` (may be null) becomes the logged-in user's private data of the object.
  // `new_version_id` (may be null) receives the id the new version gets (0 when nothing was
  // sent), so that the upload that follows can name it before the answer arrives.
  [[nodiscard]] bool request_create_object_version(uint64_t object_id, bool keep_lock,
                                                   uint32_t kind, uint32_t delta_parent_id,
                                                   vaulder_serialized_object* metadata,
                                                   vaulder_serialized_object* private_data,
                                                   int32_t& request_id,
                                                   uint32_t* new_version_id = nullptr);
  [[nodiscard]] bool request_modify_object_version_metadata(
      uint64_t object_id, bool keep_lock, uint32_t version_id,
      const std::vector<vaulder_serialized_object*>& metadata,
      vaulder_serialized_object* private_data, int32_t& request_id);
  [[nodiscard]] bool request_rollback_object_version(uint64_t object_id, bool keep_lock,
                                                     uint32_t version_id,
                                                     vaulder_serialized_object* private_data,
                                                     int32_t& request_id);
  // Queues the upload of the object's incomplete newest version from `source` (owned from the
  // call on, whatever the answer): event 21 (running) or 23 (waiting). False, nothing queued,
  // when the session is not ready, the object's signatures do not verify, the version is not
  // the object's incomplete newest one, or the parent version of a delta is not all held
  // locally (the request id is then spent).
  [[nodiscard]] bool request_upload_object_version(uint64_t object_id, bool keep_lock,
                                                   uint32_t version_id, bool no_delta,
                                                   std::unique_ptr<ConstructorInputStream> source,
                                                   int32_t& request_id);
  // Event 24; false when the object has no upload.
  bool abort_request_upload_object_version(uint64_t object_id);
  // Event 28, then the download driver runs; false when the object is not stored.
  [[nodiscard]] bool request_download_object_versions(uint64_t object_id, int32_t& request_id);
  // Event 30; false when the object has no download.
  bool abort_request_download_object_versions(uint64_t object_id);
  // Drops the local copies of every version of the object (no server message, no event).
  [[nodiscard]] bool desynchronize_object_versions(uint64_t object_id);

  // ---- Enqueued marks and the transfer drivers (vaulder_client_transfer_marks.cpp,
  // vaulder_client_upload_driver.cpp, vaulder_client_download_driver.cpp) ------------------
  // An object has at most one transfer at a time: marking a marked object is fatal ("duplicate
  // id"), unmarking or asking the request id of an unmarked one fatal ("invalid id").
  void mark_enqueued(uint64_t object_id, int32_t request_id, bool upload, bool keep_locked);
  void unmark_enqueued(uint64_t object_id);
  bool is_enqueued(uint64_t object_id);
  bool is_enqueued_for_upload(uint64_t object_id);
  bool is_enqueued_for_download(uint64_t object_id);
  bool get_marked_enqueued(uint64_t object_id, int32_t& request_id, bool& upload,
                           bool& keep_locked);
  int32_t get_marked_enqueued_request_id(uint64_t object_id);
  bool get_marked_enqueued_keep_locked(uint64_t object_id);
  // Wakes the upload driver on the transport's event thread (nothing unless ready).
  void kick_uploads();
  // One step of the upload driver, on the transport's event thread.
  void do_uploads_background_work();
  // Writes the bytes of the upload chunk in flight to the local data file ahead of its answer
  // (nothing when none is in flight, its upload was stopped since, or they were written
  // already).
  void write_chunk_in_flight_ahead();
  // Sends the next download-chunks request while none is pending and downloads are listed.
  void drive_downloads();
  // The next download-chunks request, sent before the answer to the last one is stored: the
  // answered pieces of `answered_object` count as held. Nothing when a request is pending or
  // the object in turn has nothing left (drive_downloads finishes it after the store).
  void ask_before_storing(uint64_t answered_object, const vaulder_version_pieces& answered);
  void send_download_chunks_request(uint64_t object_id, int32_t transfer,
                                    const vaulder_version_pieces& pieces);
  [[nodiscard]] bool verify_upload_chunk_locally(uint64_t object_id, uint32_t version_id,
                                                 uint64_t offset, uint32_t length,
                                                 const uint8_t* bytes, bool& mismatch);
  [[nodiscard]] bool make_upload_chunk_change(uint64_t object_id, uint32_t version_id,
                                              uint32_t chunk_size, double progress, bool last,
                                              const ClearBuffer& hmac, const ClearBuffer& metadata,
                                              bool keep_locked,
                                              std::unique_ptr<vaulder_object>& change);
  // Empties the upload lists (deleting their chains), the download list and both chunk slots.
  void clear_transfers();
  // Sets the chunk hold (a change of an uploading object is being sent with no chunk in
  // flight), or clears it and wakes the upload driver (that change was answered).
  void set_upload_chunk_hold();
  void release_upload_chunk_hold();
  // ---- Chat sessions (vaulder_client_chat.cpp) ------------------------------------------
  // Requests of the request frame; false, nothing sent, without a ready online session whose
  // users are synchronised or with a request pending. Open: `participants` (the logged-in
  // user among them, at least two) chosen from the user list of `user_timestamp`; also false,
  // after a log line, when a participant's public key is refused; its completion's record
  // holds the chat id (first_value) and the session's trust level (number). Message and leave: a
  // chat id in the map (else a broken invariant).
  [[nodiscard]] bool request_open_chat(const std::vector<std::string>& participants,
                                       int64_t user_timestamp, int32_t& request_id);
  [[nodiscard]] bool request_chat_message(uint64_t chat_id, vaulder_serialized_object& message,
                                          int32_t& request_id);
  [[nodiscard]] bool request_leave_chat(uint64_t chat_id, int32_t& request_id);

 protected:
  // The transport's calls (vaulder_client_dispatch.cpp).
  void on_client_connect() override;
  void on_client_connect_failed() override;
  void on_client_disconnect(bool unexpected) override;
  void on_client_message(const uint8_t* bytes, uint32_t length) override;
  void on_client_total_bytes_sent(uint64_t total, uint32_t per_mille) override;
  void on_client_total_bytes_received(uint64_t total, uint32_t per_mille) override;
  void on_client_background_work() override;

  // The worker of a background item, run on the background thread without the lock: the
  // manage-users worker for kind 1, the object workers for 2 to 5; a kind outside 1..5 is a
  // broken invariant.
  virtual void run_background_request(background_request& item);

  // The manage-users worker on the background thread: builds and sends the request under
  // `given_request_id` (-1: a new one). Gives up with event 18 when a request is pending or
  // the session is no longer ready; stops silently when the connection is being closed.
  bool request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                            std::vector<ObfuscatedString>* passwords, int32_t& request_id,
                            int32_t given_request_id);
  void run_manage_users(background_request& item);
  void handle_manage_users_response(msg_sr_manage_users& response);

  // The object workers on the background thread (vaulder_client_object_requests.cpp), each
  // under `given_request_id` (-1: a new one).
  template <class Entry>
  [[nodiscard]] bool enqueue_object_request(int32_t kind, object_request_payload<Entry> entries,
                                            int32_t& request_id);
  void run_object_request(background_request& item);
  bool request_set_object_private_data(
      std::vector<vaulder_client_object_private_data_entry>& entries, int32_t& request_id,
      int32_t given_request_id);
  bool request_create_objects(std::vector<vaulder_client_create_object_parameters>& entries,
                              int32_t& request_id, int32_t given_request_id);
  bool request_modify_object_metadata(
      std::vector<vaulder_client_modify_object_metadata_parameters>& entries, int32_t& request_id,
      int32_t given_request_id);
  bool request_modify_object_share_lists(
      std::vector<vaulder_client_modify_object_share_list_parameters>& entries, int32_t& request_id,
      int32_t given_request_id);
  // The workers' frame: the start (a ready online session and no request pending, else event
  // 18 for a given id), the step after each entry (false when the connection is being
  // closed; else progress 48), giving up (log line and event 18), and the send, which holds a
  // change of an object being uploaded back while a chunk of that upload is in flight.
  [[nodiscard]] bool begin_object_worker(int32_t given_request_id, int32_t& request_id);
  [[nodiscard]] bool object_worker_step(size_t index, size_t count);
  bool give_up_object_worker(const char* function, const char* reason, int32_t request_id);
  // False after ending the request when an entry's unique id is taken: by another entry of
  // the batch (the worker gives up), or by a stored object other than the entry's `own_id`
  // (event 19 with the "duplicate id" record).
  template <class Entry, class OwnId>
  [[nodiscard]] bool unique_ids_free(const std::vector<Entry>& entries, OwnId own_id,
                                     int32_t request_id, const char* function);
  bool send_object_request(std::unique_ptr<msg> request, bool ordered_with_uploads,
                           const char* function);
  // The private-data record of the logged-in user for `object_id`, none without `object`.
  std::unique_ptr<vaulder_object_private_data> make_object_private_data(
      uint64_t object_id, vaulder_serialized_object* object);
  // Lock, unlock and unshare: one change per object from `build`, the transfers cancelled,
  // sent; false when the database refuses a change.
  using object_change_builder = bool (vaulder_database::*)(vaulder_crypto_manager&, uint64_t,
                                                           std::unique_ptr<vaulder_object>&);
  [[nodiscard]] bool request_object_changes(const std::vector<uint64_t>& object_ids,
                                            object_change_builder build, bool cancel_uploads,
                                            bool cancel_downloads, int32_t& request_id,
                                            const char* function);
  void abort_object_transfers(const std::vector<uint64_t>& object_ids, bool downloads);

  // Object responses and notifications (vaulder_client_object_responses.cpp).
  void handle_set_object_private_data_response(msg_sr_set_object_private_data& response);
  void handle_create_objects_response(msg_sr_create_objects& response);
  void handle_modify_objects_response(msg_sr_modify_objects& response);
  void handle_delete_objects_response(msg_sr_delete_objects& response);
  void handle_create_objects_notification(msg_sn_create_objects& notification);
  void handle_modify_objects_notification(msg_sn_modify_objects& notification);
  void handle_delete_objects_notification(msg_sn_delete_objects& notification);
  // The objects of an answer or notification merged into the local database; false after the
  // connection was refused when the database refused the answer.
  [[nodiscard]] bool merge_object_records(
      const std::vector<std::unique_ptr<vaulder_object>>& objects,
      const std::vector<std::unique_ptr<vaulder_object_private_data>>* private_data,
      const std::vector<uint64_t>& removed_ids, int64_t server_timestamp);
  // A result record holding the local database's last known object and private-data
  // timestamps.
  std::unique_ptr<vaulder_client_request_data> make_object_request_data();
  std::unique_ptr<vaulder_client_notification_data> make_object_notification_data(
      const std::string& user_name);
  // Chat sessions (vaulder_client_chat.cpp); callers hold the lock. A chat id of 0 or one
  // already present, and a missing one, are broken invariants of set and remove.
  void set_chat_session(std::unique_ptr<vaulder_chat_session> session);
  void remove_chat_session(uint64_t chat_id);
  void set_message_with_chat_key(uint64_t chat_id, vaulder_serialized_object& message,
                                 ClearBuffer& out);
  // The message a member sent: false after a log line when the chat is not held, the sender
  // is no participant, or the bytes do not open as an object of the chat class.
  [[nodiscard]] bool get_message_with_chat_key(uint64_t chat_id, const std::string& sender,
                                               const ClearBuffer& encrypted,
                                               std::unique_ptr<vaulder_serialized_object>& out);
  void clear_chat_sessions();
  void handle_open_chat_response(msg_sr_open_chat& response);
  void handle_chat_message_response(msg_sr_chat_message& response);
  void handle_leave_chat_response(msg_sr_leave_chat& response);
  void handle_open_chat_notification(msg_sn_open_chat& notification);
  void handle_chat_message_notification(msg_sn_chat_message& notification);
  void handle_leave_chat_notification(msg_sn_leave_chat& notification);

  // Handshake (vaulder_client_handshake.cpp) and the server's notices.
  void handle_init(msg_sn_init& init);
  void handle_init_response(msg_sr_init& response);
  void handle_login_response(msg_sr_login& response);
  void handle_authenticate_response(msg_sr_authenticate& response);
  void handle_remote_disconnect_notification(msg_sn_remote_disconnect& notification);

  // The initial synchronisation (vaulder_client_sync.cpp).
  void handle_sync_users_response(msg_sr_sync_users& response);
  void handle_sync_objects_response(msg_sr_sync_objects& response);
  void handle_get_changed_objects_response(msg_sr_get_changed_objects& response);
  void handle_sync_object_private_data_response(msg_sr_sync_object_private_data& response);

  // The server's bytes broke the protocol: logs "function: text" (with `detail` when given),
  // keeps `text` as the disconnect reason, aborts the database's open transaction, clears the
  // pending requests and ends the connection as unexpected; later messages of the connection
  // are dropped. Handlers return right after it.
  void refuse_server_message(const char* function, const char* text,
                             const std::string& detail = std::string());
  // A refused handshake step: the log line, the step's event, and the connection closed.
  void refuse_step(const char* prefix, const std::string& reason, int32_t event);
  // Synchronisation helpers: the handlers' common start (authenticated online session); the
  // refusal and reset paths, true when the answer ended the stage; the end of a stage as a
  // refusal; the next users request; the private-data request made pending.
  void require_synchronising(const char* function);
  [[nodiscard]] bool sync_answer_ends_stage(const vaulder::msg_response& response, bool reset,
                                            const char* prefix);
  void end_synchronisation(const char* prefix, const std::string& reason);
  std::unique_ptr<msg> make_sync_users_request();
  // Verifies the signed record and stores it in a transaction of its own; a signature that
  // does not verify is logged (after `prefix`) and nothing changes.
  void store_office_data(vaulder_office_data& office_data, const char* prefix);
  void store_share_groups(vaulder_share_groups& share_groups, const char* prefix);
  void send_sync_private_data_request(const char* function);
  // The request frame's gate: a ready online session with no request pending.
  [[nodiscard]] bool may_send_request();
  // Sends `request` as the pending request and hands its id out.
  void send_request(std::unique_ptr<msg> request, int32_t& request_id, const char* function);
  // Office data of the request kinds: set, at `security_level`, holding `office_options` in
  // its envelope, signature cleared (the caller signs).
  void make_request_office_data(int32_t security_level, vaulder_serialized_object& office_options,
                                vaulder_office_data& out);
  // The digests of the office data and share groups stored now (empty when none is set).
  void get_local_office_data_digest(ClearBuffer& digest);
  void get_local_share_groups_digest(ClearBuffer& digest);

  // Responses and notifications of the user requests (vaulder_client_user_responses.cpp).
  // True after the refusal's log line, pending request cleared and event 18.
  [[nodiscard]] bool request_refused(const vaulder::msg_response& response, const char* prefix);
  void complete_request(int32_t request_id, int32_t data_id = -1);
  void require_ready_online(const char* function);
  // The gate of the server's notifications after the handshake: true in a ready online session
  // with the users synchronised; otherwise the server spoke out of turn, and the connection
  // is refused (false).
  [[nodiscard]] bool accepts_notification(const char* function);
  // Gives the sent record the server's timestamp and merges it with `passphrase`; false after
  // the connection was refused when the database refused it.
  [[nodiscard]] bool merge_sent_user(vaulder_user& user, int64_t timestamp,
                                     const ObfuscatedString& passphrase);
  void recompute_trust();
  void handle_user_response(msg& response, uint32_t type);
  void handle_user_notification(msg& notification, uint32_t type);

  // Sends 49 with the database's last known object timestamp and makes it pending.
  void send_sync_objects_request(const char* function);
  // The same, asking for the objects changed after `timestamp`.
  void send_sync_objects_request_after(int64_t timestamp, const char* function);
  // True when `message` is the answer to the pending 49 naming the next page's objects, the
  // held page's merge can change nothing that the request for them carries, and that request
  // may leave before the merge: an answer that is not the last page, and none of whose ids is
  // an object or a removed id of the held page.
  bool asks_for_page_beside_held(const msg& message) const;
  // Merges the held page of changed objects, if any (see held_page_); false when the merge
  // refused it and the connection was refused.
  bool merge_held_page();
  // What a merge of server objects needs from the user interface and the session: callbacks
  // 1, 2 and 15, the cancel flag of stop_online and the poster of progress figures (48).
  vaulder_database::merge_callbacks make_merge_callbacks();
  // Deletes the pending request and the deferred one.
  void clear_pending_request();
  // Sends `request` and makes it the pending request (a refused send is a broken invariant:
  // messages of the engine client always fit).
  void send_pending_request(std::unique_ptr<msg> request, const char* function);
  void reset_sync_tracking();
  // True while any of the handshake's secrets (hashed passphrase, its salt, the client's
  // challenge) is held: from the login answer to the authentication answer only.
  bool holds_handshake_secrets();
  // From now on every event is held until release_blocked_notifications (the end of the
  // initial synchronisation switches this on).
  void block_notifications();

  // The version chunk responses (vaulder_client_chunk_responses.cpp), each with the request
  // taken from its slot.
  void handle_upload_object_version_chunk_response(msg_sr_upload_object_version_chunk& response,
                                                   std::unique_ptr<msg> request);
  void handle_download_object_version_chunks_response(
      msg_sr_download_object_version_chunks& response, std::unique_ptr<msg> request);
  // The chain that rebuilds version `version_id` of the object from the local database, every
  // reader of `chunk_size` (vaulder_client_version_chains.cpp): from the nearest complete
  // cached copy, else from the version held whole, through each later delta. False when the
  // chain cannot be built or a version's content is not all held locally. Stepped under the
  // client lock (delta stages share its work area).
  // The request frame of the version changes: `build` makes the change (false: refused).
  template <class BuildChange>
  [[nodiscard]] bool request_version_change(uint64_t object_id,
                                            vaulder_serialized_object* private_data,
                                            int32_t& request_id, const char* function,
                                            const BuildChange& build);
  // Whether `version_id` is the object's newest version and still incomplete.
  bool is_newest_incomplete_version(uint64_t object_id, uint32_t version_id);
  // Moves waiting uploads to the active list while the memory limit allows (event 21 each).
  void admit_waiting_uploads();
  [[nodiscard]] bool make_version_rebuild_chain(uint64_t object_id, uint32_t version_id,
                                                uint32_t chunk_size,
                                                std::unique_ptr<InputStream>& out);

 private:
  enum class user_test {
    null_key,
    recovered_key,
    recovery_threshold_exceeded,
    expired_key,
    obsolete_passphrase,
    expired_passphrase,
    requires_password_reset_enrollment,
  };
  // The gate of the passphrase operations: offline, or online with the users synchronised.
  bool passphrase_gate();
  [[nodiscard]] bool current_user_test(user_test test, int32_t value,
                                       const ClearBuffer* policy_data, bool& out);
  // Requires the state (and, for an online session, that the lock is held) else fatal.
  void require_state(int32_t state, const char* function) const;
  void require_online_state(int32_t online_state, const char* function) const;
  // The resets shared by the start and the end of a session.
  void reset_session_values();
  // Wipes the hashed passphrase, the server's salt and the client's challenge.
  void wipe_handshake_secrets();
  void read_passphrase(ObfuscatedString& out, const char* function);
  void keep_passphrase(const ObfuscatedString& passphrase);
  void delete_database();
  // The office options object from office data's envelope (class from callback 7, built with
  // callback 1); false after a log line when it does not decode as that class.
  [[nodiscard]] bool read_office_options(const ClearBuffer& envelope,
                                         std::unique_ptr<vaulder_serialized_object>& out);
  // Persistent-state helpers: runs a stream chain to its end taking the lock per step (false
  // when a step fails, the cancel byte is set or the session ends), adding the bytes of its
  // chunks to *bytes when given; deletes the side stream of `kind` (true when none is left).
  [[nodiscard]] bool run_state_chain(InputStream& chain, const volatile uint8_t* cancel,
                                     progress_callback progress, platform::MessageTarget* context,
                                     uint64_t* bytes);
  [[nodiscard]] bool drop_state_side_stream(uint32_t kind, std::string& error_text);
  // Runs one reconstruction pass to its end, one chunk step per lock hold; `top` is destroyed
  // either way. True when `version_id` was produced and recorded as the object's one cached
  // version.
  [[nodiscard]] bool run_reconstruction_pipeline(std::unique_ptr<InputStream> top,
                                                 uint64_t object_id, uint32_t version_id,
                                                 int32_t position, int32_t length,
                                                 progress_callback progress,
                                                 platform::MessageTarget* context,
                                                 const volatile uint8_t* cancel);
  // A sink array for one pass: the caller's sinks when `target`, then the writer of the cached
  // copy of `version_id` (a fresh cache record). False when the record cannot be made.
  [[nodiscard]] bool make_pass_sinks(uint64_t object_id, uint32_t version_id, bool target,
                                     OutputStreamArray& sinks,
                                     std::unique_ptr<OutputStreamArray>& out);
  // The permission tests' frame: the gate, then the database's test.
  using permission_test = bool (vaulder_database::*)(uint64_t, bool*);
  [[nodiscard]] bool current_user_test_object(uint64_t object_id, permission_test test, bool& out);
  using share_list_fold = bool (vaulder_database::*)(vaulder_crypto_manager&, int32_t,
                                                     const std::vector<uint64_t>&,
                                                     vaulder_object_share_list&);
  [[nodiscard]] bool fold_share_lists(const std::vector<uint64_t>& object_ids, share_list_fold fold,
                                      vaulder_object_share_list& out);
  // Callback 20 with the lock released around it.
  void call_store_all_states(bool unexpected);
  void background_request_thread();
  void dispatch(msg& message, uint32_t type);
  // Whether the response pairs with its slot: a chunk answer with its own slot, any other with
  // the pending request of the type it answers, both by request id.
  [[nodiscard]] bool pairs_with_pending(const msg& response, uint32_t answers) const;

  vaulder::critical_section lock_;
  platform::MonotonicClock& clock_;
  platform::ManualResetEvent cancel_event_;
  // Mirrors cancel_event_ for the database's merges, which poll a flag between items.
  std::atomic<bool> cancel_requested_{false};
  platform::ManualResetEvent work_event_;
  platform::ManualResetEvent stop_event_;
  fatal_display_hook fatal_display_hook_ = nullptr;
  vaulder_client_callbacks callbacks_;
  bool callbacks_set_ = false;

  std::string data_directory_;
  std::string user_name_;
  std::string office_name_;
  ProtectedBuffer passphrase_;

  int32_t state_ = kClosed;
  int32_t online_state_ = kWaitingForInit;
  // Set by refuse_server_message until the session ends: the connection's further messages
  // are dropped.
  bool server_refused_ = false;
  std::string disconnect_reason_;
  bool local_user_set_ = false;

  int32_t protocol_number_ = 0;
  int32_t server_version_ = 0;
  int32_t latest_client_version_ = 0;
  std::string server_texts_[3];

  ClearBuffer server_transport_public_key_;
  ClearBuffer login_challenge_;    // the client's own challenge
  ClearBuffer hashed_passphrase_;  // for the login answer's salt and count
  ClearBuffer passphrase_salt_;

  bool office_parameters_loaded_ = false;
  int32_t office_security_level_ = 0;
  int32_t key_expiry_months_ = 0;
  bool streaming_settings_loaded_ = false;
  vaulder::streaming_settings streaming_settings_;
  int64_t upload_memory_total_ = 0;

  std::unique_ptr<vaulder_database> database_;

  int32_t request_id_ = 0;
  int32_t request_data_id_ = 0;
  int32_t notification_data_id_ = 0;
  CRehashMap<int32_t, vaulder_client_request_data*> request_data_;
  CRehashMap<int32_t, vaulder_client_notification_data*> notification_data_;
  bool blocked_ = false;
  vaulder::held_event_queue held_events_;
  vaulder::figure_event_throttle figure_throttle_;

  std::unique_ptr<msg> pending_request_;
  // A metadata or share-list change of an object whose upload has a chunk in flight, built
  // and waiting for that chunk's answer; emptied with the pending request.
  std::unique_ptr<msg> deferred_request_;
  std::unique_ptr<msg> pending_upload_chunk_request_;
  std::unique_ptr<msg> pending_download_chunks_request_;
  // The transfer (its request id) each chunk slot's request was sent for: an answer that
  // arrives after that transfer ended is dropped, even when the object has a new transfer.
  int32_t pending_upload_chunk_transfer_ = 0;
  int32_t pending_download_chunks_transfer_ = 0;
  // Set while a metadata or share-list change of an uploading object is pending: the upload
  // driver sends no chunk until its answer.
  bool upload_chunk_hold_ = false;

  // Version transfers. Marks: object id -> request id (low 32 bits) and flags (bit 32 upload,
  // bit 33 keep the lock after the upload).
  CRehashMap<uint64_t, uint64_t> enqueued_;
  struct upload_entry {
    std::unique_ptr<AesConstructorInputStream> chain;
    uint32_t buffer_memory = 0;  // counted in upload_memory_total_ while active
  };
  std::vector<upload_entry> waiting_uploads_;
  std::vector<upload_entry> active_uploads_;
  size_t current_upload_ = 0;  // into active_uploads_ while it is not empty
  std::vector<uint64_t> downloads_;
  size_t current_download_ = 0;  // into downloads_ while it is not empty
  // The delta work areas of uploads and rebuilds, used under lock_ only.
  DeltaComputor delta_computor_;
  DeltaReconstructor delta_reconstructor_;

  std::thread background_thread_;
  std::deque<background_request> background_queue_;

  std::map<std::string, std::unique_ptr<vaulder_user_activity>> user_activity_;
  int64_t sync_start_object_timestamp_ = 0;
  int64_t sync_start_private_data_timestamp_ = 0;
  // The timestamp the last 49 carried: a changed-objects answer that is not done but leaves
  // the database's timestamp there would only bring the same pages again.
  int64_t sync_objects_request_timestamp_ = 0;
  CRehashMap<uint64_t, uint8_t> sync_changed_ids_;
  // A page of changed objects (52) whose merge waits for the answer to the request for the next
  // page's ids (sent before it), so that the request for that page can leave first and the
  // server gathers it while this one is merged. Merged before any later message is handled.
  struct held_objects_page {
    std::vector<std::unique_ptr<vaulder_object>> objects;
    std::vector<uint64_t> removed_object_ids;
    int64_t object_timestamp = 0;
    bool objects_complete = false;
  };
  std::unique_ptr<held_objects_page> held_page_;
  // The page merged last, freed once the request for the page after next has left: freeing it
  // then overlaps the wait for that answer instead of delaying the next page.
  std::unique_ptr<held_objects_page> spent_page_;
  // The chats the user takes part in, by chat id; the map owns the sessions.
  CRehashMap<uint64_t, vaulder_chat_session*> chat_sessions_;
};

#endif  // ENGINE_CLIENT_VAULDER_CLIENT_H
