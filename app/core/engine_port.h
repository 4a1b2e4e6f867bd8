// EnginePort: the one way the application reaches the engine client. It is split in roles
// that the areas take one by one, each by reference through its constructor: `SessionPort`
// (the session, its event records and the areas' local persistent states), `ObjectsPort`
// (documents, messages and backup jobs as objects: queries, rights, requests and versions),
// `UsersKeysPort` (users, the office, share groups, keys, passphrases and recovery) and
// `ChatPort` (the chat requests). The central interface, which makes every request, takes the
// whole port. MakeEnginePort() gives the one implementation over vaulder_client
// (engine_port.cpp, the only application file that includes the engine client's header), and
// app/testing/ holds the recording port for tests that need no server. An engine change then
// rebuilds one file, not the user interface.
//
// Every engine type is forward-declared: a caller that uses a record includes that record's
// own header. The operations keep the engine client's names, contracts and threads (see
// engine/client/vaulder_client.h): each answers false when it did not run (no ready session,
// a request pending, a refused change), and a request writes its new id into `request_id`.
// Callbacks are registered through engine/client/client_callbacks.h.
#ifndef APP_CORE_ENGINE_PORT_H
#define APP_CORE_ENGINE_PORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClearBuffer;
class ConstructorInputStream;
class ObfuscatedString;
class OutputStream;
class vaulder_client_notification_data;
class vaulder_client_request_data;
class vaulder_key_set;
class vaulder_object_info;
class vaulder_object_share_list;
class vaulder_object_unique_id;
class vaulder_serialized_object;
class vaulder_share_groups;
class vaulder_user;
class vaulder_user_info;
class vaulder_user_key_signature;
struct vaulder_client_callbacks;
struct vaulder_client_create_object_parameters;
struct vaulder_client_modify_object_metadata_parameters;
struct vaulder_client_modify_object_share_list_parameters;
struct vaulder_client_object_private_data_entry;
namespace platform {
class MessageTarget;
}

namespace vaulder_app {

// What a connection profile hands to open(). The two passwords stay in the profile's masked
// strings (not copied here); null reads as empty.
struct EngineConnectionSettings {
  enum ProxyType : int32_t { kNoProxy = 0, kSocks4Proxy = 1, kHttpProxy = 2 };
  int32_t proxy_type = kNoProxy;
  std::string proxy_host;
  int32_t proxy_port = 0;
  std::string proxy_user;
  const ObfuscatedString* proxy_password = nullptr;
  std::string server_host;
  int32_t server_port = 0;
  int32_t keep_alive_seconds = 30;
  std::string data_directory;
  bool reset_local_database = false;  // a new local database even when one exists
  std::string user_name;
  std::string office_name;
  const ObfuscatedString* password = nullptr;
};

// Why open() failed: kLocked is another instance holding the local database; kDamaged and
// kInvalidDatabase are files that fail its checks or belong to another user, office or type;
// kInvalidName a user or office name that cannot name a folder.
struct EngineOpenFailure {
  enum Result : int32_t { kOpened, kLocked, kDamaged, kInvalidDatabase, kInvalidName };
  Result result = kOpened;
  std::string reason;
};

// Why start_offline refused: the user name or the passphrase (the user is told
// "Authentication failed."), or records of the local database that an offline session cannot
// rely on (kDamaged; the reason names them, and deleting the local database and synchronising
// again mends it).
struct EngineOfflineFailure {
  enum Kind : int32_t { kNone, kInvalidUserName, kInvalidPassphrase, kDamaged };
  Kind kind = kNone;
  std::string reason;
};

// The engine client's states.
enum EngineState : int32_t {
  kEngineClosed = 1,
  kEngineOpen = 2,
  kEngineOfflineSession = 3,
  kEngineOnlineSession = 4,
};

// Progress of persistent states (code 33) and of reconstruction (code 32), in the event
// poster's form; called on the working thread with the engine client's lock held: it may
// record or post, never wait for a thread that needs the engine.
using EngineProgressCallback = void (*)(int32_t code, platform::MessageTarget* context,
                                        int32_t parameter, int32_t data_id);

// The session: its opening, start and end, the event records, the engine's random source
// and each area's local persistent state.
class SessionPort {
 public:
  using ProgressCallback = EngineProgressCallback;
  using FatalDisplayHook = void (*)(const char* fatal_text);

  virtual ~SessionPort() = default;

  // ---- Session ------------------------------------------------------------------------
  virtual void set_callbacks(const vaulder_client_callbacks& callbacks) = 0;
  virtual void set_fatal_display_hook(FatalDisplayHook hook) = 0;
  // Closed to open: binds the profile and opens (or makes) the local database.
  [[nodiscard]] virtual bool open(const EngineConnectionSettings& settings,
                                  EngineOpenFailure* failure) = 0;
  [[nodiscard]] virtual bool start_online() = 0;
  // The end arrives as engine event 3. A session whose connection has ended on its own since
  // the caller saw it open is left as it is (its event 3 is on its way).
  virtual void stop_online() = 0;
  // False, closed, with the local files as they were; `failure` (may be null) says why.
  [[nodiscard]] virtual bool start_offline(EngineOfflineFailure* failure) = 0;
  [[nodiscard]] bool start_offline() { return start_offline(nullptr); }
  virtual void stop_offline() = 0;
  virtual bool is_online_session() = 0;
  virtual bool is_offline_session() = 0;
  virtual bool is_session_ready() = 0;
  virtual bool is_local_user_ready() = 0;
  virtual int32_t get_state() = 0;
  virtual int32_t get_online_state() = 0;
  // Until the connection's thread has returned; before the port is destroyed.
  virtual void wait_for_event_thread() = 0;
  virtual bool get_server_information(int32_t& protocol_number, int32_t& server_version,
                                      int32_t& latest_client_version, std::string& comment,
                                      std::string& update_link, std::string& third_text) = 0;
  virtual std::string get_disconnect_reason() = 0;
  virtual void release_blocked_notifications() = 0;
  // The record of an event's data id; ownership passes to the caller.
  [[nodiscard]] virtual bool pop_request_data(
      int32_t data_id, std::unique_ptr<vaulder_client_request_data>& out) = 0;
  [[nodiscard]] virtual bool pop_notification_data(
      int32_t data_id, std::unique_ptr<vaulder_client_notification_data>& out) = 0;

  [[nodiscard]] virtual bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) = 0;

  // ---- Local persistent states ------------------------------------------------------------
  [[nodiscard]] virtual bool store_local_persistent_state(int32_t kind,
                                                          vaulder_serialized_object* state) = 0;
  [[nodiscard]] virtual bool set_local_persistent_state(
      int32_t kind, vaulder_serialized_object* state, bool with_files,
      std::unique_ptr<ConstructorInputStream> files, const volatile uint8_t* cancel,
      ProgressCallback progress, platform::MessageTarget* context, bool& files_not_stored,
      std::string& error_text) = 0;
  [[nodiscard]] virtual bool get_local_persistent_state(
      int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
      std::unique_ptr<OutputStream> files, ProgressCallback progress,
      platform::MessageTarget* context, std::string& error_text) = 0;
};

// Documents, messages and backup jobs as the engine keeps them: objects with share lists,
// locks and versions.
class ObjectsPort {
 public:
  using ProgressCallback = EngineProgressCallback;
  template <class Entry>
  using Payload = std::shared_ptr<std::vector<Entry>>;

  virtual ~ObjectsPort() = default;

  // ---- Queries of the local database ----------------------------------------------------
  [[nodiscard]] virtual bool get_object_info(uint64_t object_id, uint32_t mask,
                                             vaulder_object_info& out) = 0;
  [[nodiscard]] virtual bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) = 0;
  [[nodiscard]] virtual bool make_object_unique_id(const std::vector<std::string>& texts,
                                                   vaulder_object_unique_id& out) = 0;
  [[nodiscard]] virtual bool fetch_matching_object_unique_id(
      const vaulder_object_unique_id& unique_id, uint64_t& object_id) = 0;
  // The logged-in user's rights on an object (share-list bits 0x2, 0x4 or the lock, 0x8,
  // 0x10|0x20, 0x40|0x80|0x100, 0x200, 0x400, 0x800).
  [[nodiscard]] virtual bool current_user_may_lock_object(uint64_t object_id, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_may_override_lock(uint64_t object_id, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_share_bit_8(uint64_t object_id, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_share_bits_16_32(uint64_t object_id, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_share_bits_64_128_256(uint64_t object_id,
                                                                    bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_share_bit_512(uint64_t object_id, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_may_delete_object(uint64_t object_id, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_may_modify_share_list(uint64_t object_id, bool& out) = 0;
  [[nodiscard]] virtual bool get_common_share_list(const std::vector<uint64_t>& object_ids,
                                                   vaulder_object_share_list& out) = 0;
  [[nodiscard]] virtual bool get_union_share_list(const std::vector<uint64_t>& object_ids,
                                                  vaulder_object_share_list& out) = 0;
  [[nodiscard]] virtual bool get_last_known_object_timestamps(int64_t& object_timestamp,
                                                              int64_t& private_data_timestamp) = 0;

  // ---- Object requests --------------------------------------------------------------------
  // The caller and the background request thread share the entries.
  [[nodiscard]] virtual bool enqueue_request_set_object_private_data(
      Payload<vaulder_client_object_private_data_entry> entries, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool enqueue_request_create_objects(
      Payload<vaulder_client_create_object_parameters> entries, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool enqueue_request_modify_object_metadata(
      Payload<vaulder_client_modify_object_metadata_parameters> entries, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool enqueue_request_modify_object_share_lists(
      Payload<vaulder_client_modify_object_share_list_parameters> entries, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_lock_objects(const std::vector<uint64_t>& object_ids,
                                                  int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_unlock_objects(const std::vector<uint64_t>& object_ids,
                                                    int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_unshare_objects(const std::vector<uint64_t>& object_ids,
                                                     int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_delete_objects(const std::vector<uint64_t>& object_ids,
                                                    int32_t& request_id) = 0;

  // ---- Versions -------------------------------------------------------------------------------
  // `private_data` (may be null) becomes the logged-in user's private data of the object;
  // `new_version_id` (may be null) receives the new version's id (0 when nothing was sent).
  [[nodiscard]] virtual bool request_create_object_version(uint64_t object_id, bool keep_lock,
                                                           uint32_t kind, uint32_t delta_parent_id,
                                                           vaulder_serialized_object* metadata,
                                                           vaulder_serialized_object* private_data,
                                                           int32_t& request_id,
                                                           uint32_t* new_version_id = nullptr) = 0;
  [[nodiscard]] virtual bool request_modify_object_version_metadata(
      uint64_t object_id, bool keep_lock, uint32_t version_id,
      const std::vector<vaulder_serialized_object*>& metadata,
      vaulder_serialized_object* private_data, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_rollback_object_version(
      uint64_t object_id, bool keep_lock, uint32_t version_id,
      vaulder_serialized_object* private_data, int32_t& request_id) = 0;
  // The engine owns `source` from the call on, whatever the answer.
  [[nodiscard]] virtual bool request_upload_object_version(
      uint64_t object_id, bool keep_lock, uint32_t version_id, bool no_delta,
      std::unique_ptr<ConstructorInputStream> source, int32_t& request_id) = 0;
  virtual bool abort_request_upload_object_version(uint64_t object_id) = 0;
  [[nodiscard]] virtual bool request_download_object_versions(uint64_t object_id,
                                                              int32_t& request_id) = 0;
  virtual bool abort_request_download_object_versions(uint64_t object_id) = 0;
  [[nodiscard]] virtual bool desynchronize_object_versions(uint64_t object_id) = 0;
  // On a worker thread: whether the open file `file` would delta-encode small.
  [[nodiscard]] virtual bool test_delta(uint64_t object_id, int file, bool& small) = 0;
  // On a worker thread: the version's plain content into every sink, in order (the sinks
  // are the engine's from the call on). `cancel` is checked before every chunk. False, like
  // any failed rebuild (`content_missing` false), while the object has a transfer queued or
  // running.
  [[nodiscard]] virtual bool reconstruct_version(
      uint64_t object_id, uint32_t version_id, bool whole_version,
      std::vector<std::unique_ptr<OutputStream>> sinks, ProgressCallback progress,
      platform::MessageTarget* context, const volatile uint8_t* cancel, bool& content_missing) = 0;
  // Persistent states of kind 1 documents, 2 messages, 3 backup, 5 chat.
};

// The office's users, its policy and share groups, and the logged-in user's keys, passphrase,
// password reset and account recovery.
class UsersKeysPort {
 public:
  virtual ~UsersKeysPort() = default;

  // ---- Queries of the local database ----------------------------------------------------
  [[nodiscard]] virtual bool get_current_user(std::unique_ptr<vaulder_user>& out) = 0;
  [[nodiscard]] virtual bool get_current_user_private_data(
      std::unique_ptr<vaulder_serialized_object>& out) = 0;
  [[nodiscard]] virtual bool get_user(const std::string& user_name,
                                      std::unique_ptr<vaulder_user>& out) = 0;
  [[nodiscard]] virtual bool get_user_full_name(const std::string& user_name, std::string& out) = 0;
  [[nodiscard]] virtual bool get_user_info(std::unique_ptr<vaulder_user_info>& out) = 0;
  [[nodiscard]] virtual bool get_usernames(std::vector<std::string>& out) = 0;
  [[nodiscard]] virtual bool get_active_usernames(std::vector<std::string>& out) = 0;
  [[nodiscard]] virtual bool get_office_data(std::unique_ptr<vaulder_serialized_object>& options,
                                             int32_t& office_security_level,
                                             ClearBuffer& signature) = 0;
  [[nodiscard]] virtual bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) = 0;
  [[nodiscard]] virtual bool sign_user_key_set(
      vaulder_user& target, bool transitive, std::unique_ptr<vaulder_user_key_signature>& out) = 0;
  // Trust level and path of every record of `users`, from the logged-in user (the key
  // dialogs' own copies of the user list).
  [[nodiscard]] virtual bool calculate_trust(vaulder_user_info& users) = 0;

  // ---- User requests ----------------------------------------------------------------------
  [[nodiscard]] virtual bool request_modify_current_user(const vaulder_user& user,
                                                         int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_modify_current_user_and_office_data(
      const vaulder_user& user, int32_t security_level, vaulder_serialized_object& office_options,
      int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_change_user_status(const std::string& status_text,
                                                        int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_modify_user_private_data(
      vaulder_serialized_object& user_options, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_set_office_data(int32_t security_level,
                                                     vaulder_serialized_object& office_options,
                                                     int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_set_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_set_share_groups(const vaulder_share_groups& share_groups,
                                                      int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_get_user_key_recovery_material(const std::string& user_name,
                                                                    int64_t user_timestamp,
                                                                    int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_recover_user_key(const vaulder_user& user,
                                                      int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_disclose_user_key_recovery_material(const vaulder_user& user,
                                                                         int32_t& request_id) = 0;
  // Both arrays are the caller's and live, unchanged, until the request completes or the
  // connection ends; `passwords` receives the created users' temporary passwords.
  [[nodiscard]] virtual bool enqueue_request_manage_users(
      std::vector<std::unique_ptr<vaulder_user>>& users, std::vector<ObfuscatedString>* passwords,
      int32_t& request_id) = 0;

  // ---- Passphrases, keys, password reset and account recovery ---------------------------
  // True says the work ran, never what a check found.
  [[nodiscard]] virtual bool check_current_user_passphrase(const ObfuscatedString& typed,
                                                           bool& match) = 0;
  [[nodiscard]] virtual bool get_current_user_passphrase(ObfuscatedString& out) = 0;
  [[nodiscard]] virtual bool make_temporary_passphrase(ObfuscatedString& out) = 0;
  [[nodiscard]] virtual bool set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                                                 const ClearBuffer& policy_snapshot,
                                                 const ObfuscatedString& passphrase) = 0;
  [[nodiscard]] virtual bool change_passphrase_policy_snapshot(
      vaulder_user& user, const ClearBuffer& policy_snapshot) = 0;
  [[nodiscard]] virtual bool get_passphrase_history(const vaulder_user& user,
                                                    std::vector<ObfuscatedString>& passphrases,
                                                    std::vector<int64_t>& dates) = 0;
  [[nodiscard]] virtual bool current_user_has_null_key(bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_recovered_key(bool& out) = 0;
  [[nodiscard]] virtual bool is_current_user_account_recovery_threshold_exceeded(bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_expired_key(int32_t months, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_expired_passphrase(int32_t days, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_has_obsolete_passphrase(
      const ClearBuffer& policy_snapshot, bool& out) = 0;
  [[nodiscard]] virtual bool current_user_requires_password_reset_enrollment(int32_t office_setting,
                                                                             bool& out) = 0;
  [[nodiscard]] virtual bool current_user_requires_account_recovery_enrollment(bool required,
                                                                               int32_t threshold,
                                                                               int32_t agent_count,
                                                                               bool& out) = 0;
  [[nodiscard]] virtual bool set_security_level() = 0;
  [[nodiscard]] virtual bool make_user_key_set(vaulder_user& user, int32_t security_level,
                                               int32_t expiry_months) = 0;
  [[nodiscard]] virtual bool get_key_set_fingerprint(const vaulder_key_set& key_set,
                                                     std::string& hex_text,
                                                     std::string& word_text) = 0;
  [[nodiscard]] virtual bool split_encryption_master_key_for_password_reset(
      vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers) = 0;
  [[nodiscard]] virtual bool get_password_reset_questions_and_answers(
      const vaulder_user& user, std::vector<ObfuscatedString>& questions,
      std::vector<ObfuscatedString>& answers) = 0;
  [[nodiscard]] virtual bool check_password_reset_questions_and_answers(
      const vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers, bool& correct) = 0;
  [[nodiscard]] virtual bool get_password_reset_questions(
      const vaulder_user& target, std::vector<ObfuscatedString>& questions) = 0;
  [[nodiscard]] virtual bool clear_password_reset_data(vaulder_user& user) = 0;
  [[nodiscard]] virtual bool clear_account_recovery_data(vaulder_user& user) = 0;
  [[nodiscard]] virtual bool recover_user_encryption_master_key_by_password_reset(
      vaulder_user& target, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers, const ObfuscatedString& new_passphrase) = 0;
  [[nodiscard]] virtual bool update_password_reset_distribution(vaulder_user& user,
                                                                bool& changed) = 0;
  [[nodiscard]] virtual bool enroll_in_account_recovery(
      vaulder_user& user, int32_t threshold, int32_t agent_count,
      const std::vector<std::string>& agent_names) = 0;
  [[nodiscard]] virtual bool disclose_account_recovery_splits(
      vaulder_user& target, const std::vector<std::string>& coordinator_names) = 0;
  [[nodiscard]] virtual bool remove_invalid_account_recovery_disclosures(vaulder_user& user,
                                                                         bool& removed) = 0;
  [[nodiscard]] virtual bool recover_user_encryption_master_key_by_account_recovery(
      vaulder_user& target, const ObfuscatedString& new_passphrase) = 0;
};

// The chat requests.
class ChatPort {
 public:
  virtual ~ChatPort() = default;

  [[nodiscard]] virtual bool request_open_chat(const std::vector<std::string>& participants,
                                               int64_t user_timestamp, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_chat_message(uint64_t chat_id,
                                                  vaulder_serialized_object& message,
                                                  int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_leave_chat(uint64_t chat_id, int32_t& request_id) = 0;
};

// The whole port: every role over one engine client.
class EnginePort : public SessionPort, public ObjectsPort, public UsersKeysPort, public ChatPort {
 public:
  using ProgressCallback = EngineProgressCallback;
  using FatalDisplayHook = SessionPort::FatalDisplayHook;
  template <class Entry>
  using Payload = ObjectsPort::Payload<Entry>;

  EnginePort() = default;
  EnginePort(const EnginePort&) = delete;
  EnginePort& operator=(const EnginePort&) = delete;
  ~EnginePort() override = default;
};

// The engine port over a new engine client, closed. Before it is destroyed, its session has
// ended (stop_offline, or stop_online and event 3); the destructor waits for the connection's
// thread.
std::unique_ptr<EnginePort> MakeEnginePort();

}  // namespace vaulder_app

#endif  // APP_CORE_ENGINE_PORT_H
