// vaulder_database: the local database of one user in one office. It keeps the records of the
// shared data model in a record store (engine/store/datastore.h), one store record per data
// model record, each the serialization envelope of the record; finds them through its own
// index (database_index.h), which it stores with the store's index file at close; keeps the
// most recently used records of each cached kind in a cache of 64 (record_cache.h) and the
// one-of-a-kind records in memory; and holds the current local user, whose open master keys
// sign, decrypt and wrap for every operation of the session.
//
// Files, for root R, user U and office O (U and O must be plain folder names, see
// database_path.h): the folder R/U/O/ holding the record file "vaulder.dat" with the store's
// side files, and the "datastreams" tree of data files (engine/store/datastream_files.h).
//
// Failures:
// - Broken invariants of our own state or of the caller (a missing index while open, an index
//   that contradicts itself after our own writes, a user asked about that is not stored, an
//   operation while closed) stop the process through the fatal stop, with the source file
//   and "vaulder_database::<operation>".
// - Files that fail the database's checks at create or open (records that do not decode or do
//   not belong, one-of-a-kind records missing or doubled, an attached index that is no index or
//   does not describe the store, another user's, office's or type's files) are logged and
//   answered with an open_result other than kOpened; get_failure_reason() names the check, so
//   that the engine client can report it. Such files never stop the process at every start.
// - Records that others supplied (users, signatures, objects, office data and share groups)
//   and that fail their checks are refused with a log line where the operation documents it;
//   a refused object is remembered in a deleted-object record, so its later changes are
//   skipped in later sessions too.
//
// Threads: every public operation enters the database's critical section, a re-entrant lock,
// for its whole duration; the engine client, which usually holds its own lock first, calls
// from the user-interface thread, the transport thread and the background request thread.
// Record pointers are counted without atomics and never leave the lock.
#ifndef ENGINE_DATABASE_DATABASE_H
#define ENGINE_DATABASE_DATABASE_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/critical_section.h"
#include "engine/base/rehash_map.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/signature_checks.h"
#include "engine/database/record_cache.h"
#include "engine/objects/signature_verdicts.h"
#include "engine/records/cached_reconstructed_version.h"
#include "engine/records/global_values.h"
#include "engine/records/object.h"
#include "engine/records/object_private_data.h"
#include "engine/records/office_data.h"
#include "engine/records/persistent_state.h"
#include "engine/records/record_database.h"
#include "engine/records/record_pointer.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/records/user_trust_path.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/store/datastore.h"
#include "engine/store/datastream_files.h"
#include "platform/clock.h"
#include "platform/confined_file_system.h"
#include "platform/file_system_interface.h"

class vaulder_database : public vaulder_record_database {
 public:
  class index;

  // The one database type this client creates and opens.
  static constexpr uint32_t kDatabaseType = 1;
  static constexpr uint32_t kNoRecord = vaulder_datastore::kNoRecord;
  static constexpr const char* kRecordFileName = "vaulder.dat";

  enum class open_result {
    kOpened,
    kLocked,           // another instance holds the database; nothing was touched
    kDamaged,          // the files fail the database's checks (logged)
    kInvalidDatabase,  // the files belong to another user, office or type (logged)
    kInvalidName,      // the user or office name cannot name a folder (logged)
  };

  // The file system and the clock (key and passphrase expiry) are the caller's and must
  // outlive the database. The real file system (the default) is used confined below the root
  // of the last create or open: no symbolic link there is followed, each one met is refused
  // and logged ("a symbolic link is refused: <path>"), so that a link planted in the data
  // folder cannot turn a read or a write to a file outside it.
  explicit vaulder_database(platform::FileSystem& file_system = platform::GetLinuxFileSystem(),
                            platform::Clock& clock = platform::SystemClock());
  ~vaulder_database() override;
  vaulder_database(const vaulder_database&) = delete;
  vaulder_database& operator=(const vaulder_database&) = delete;

  // ---- Static helpers (no lock) -------------------------------------------------------
  // Whether R/U/O/vaulder.dat exists; false for names that cannot name a folder.
  static bool database_exists(const std::string& root, const std::string& office_name,
                              const std::string& user_name,
                              platform::FileSystem& file_system = platform::GetLinuxFileSystem());
  // A new database object, created or opened; *out is null unless the result is kOpened.
  static open_result create_for_user(std::unique_ptr<vaulder_database>* out,
                                     const std::string& root, uint32_t type,
                                     const std::string& office_name, const std::string& user_name);
  static open_result open_for_user(std::unique_ptr<vaulder_database>* out, const std::string& root,
                                   uint32_t type, const std::string& office_name,
                                   const std::string& user_name);

  // ---- Lifecycle (database_open.cpp) --------------------------------------------------
  // Makes a new, empty database in R/U/O/, replacing whatever the folder held. The store's
  // lock is taken before anything in the folder is touched, so a database another instance
  // has open answers kLocked and stays as it was. `type` must be kDatabaseType.
  [[nodiscard]] open_result create_database(const std::string& root, uint32_t type,
                                            const std::string& office_name,
                                            const std::string& user_name);
  // Opens the database in R/U/O/, whose record file must exist (database_exists). With
  // `rebuild` the stored index is not used and the index is built from every record.
  [[nodiscard]] open_result open_database(const std::string& root, uint32_t type,
                                          const std::string& office_name,
                                          const std::string& user_name, bool rebuild);
  // Stores the index with the store's index file, closes the store and drops every record
  // held in memory. Nothing happens while closed.
  void close_database();
  // Closes the database and deletes everything in the folder of the names the database was
  // last created or opened with; the folder itself remains. Logged when that fails.
  void delete_database_files();
  // Why the last create or open failed (empty after success).
  const std::string& get_failure_reason() const { return failure_reason_; }
  bool is_open() const { return index_ != nullptr; }
  // Damage the datastream files met since the last create or open ("not a folder: <path>"
  // where a folder goes); empty while none.
  std::string get_files_damage();

  // ---- Transactions -------------------------------------------------------------------
  void begin_transaction();
  // Commits; after a compaction every record number is stale, so the index is rebuilt and
  // the caches and held records start again from the store.
  void commit_transaction();
  // Drops the open transaction; the index is rebuilt, so nothing held keeps an uncommitted
  // change.
  void abort_transaction();
  // Whether a transaction is open (false while the database is closed).
  bool in_transaction();
  // Drops the held records and caches and builds the index of `type` from every record.
  void rebuild_index(uint32_t type);

  // Transfer progress: stored chunks are made durable in batches instead of one commit with
  // four syncs each. Their bytes go to the data files unsynced and their records into a store
  // transaction left open; once a version is complete, any other transaction begins, the
  // database closes or this is called (a transfer pauses, stops or ends), the data files are
  // synced and only then the records committed. A batch that reaches kTransferBatchBytes
  // syncs its files on a helper thread while the next chunk travels, and commits when that
  // chunk is stored. Chunks that arrive while a batch syncs are written at once and recorded
  // when the sync is done, unless one completes a version: the download plan counts the
  // pieces meanwhile, and an upload's record as merged is what fetch_object_cached answers.
  // A crash loses at most the last two batches and what was stored ahead, which are fetched
  // or sent again; a record never counts bytes that a crash could take from the file. A file
  // that does not sync drops the batch's records and what was stored after it.
  void flush_transfer_progress();
  static constexpr uint64_t kTransferBatchBytes = 4u << 20;

  // ---- Record storage (database_records.cpp) ------------------------------------------
  // The cached user of that record number, shared with the cache: read it, do not change it.
  vaulder_record_pointer<vaulder_user> fetch_user_record_cached(uint32_t record_number);
  // A deep copy of the stored user of that name, owned by the caller; null when absent.
  std::unique_ptr<vaulder_user> fetch_user_cached(const std::string& user_name);
  // Stores the user under its name inside the open transaction; the cache receives a copy.
  void write_user(vaulder_user& user);
  // Writes the global values held in memory inside the open transaction.
  void store_global_values();

  // The cached private data of (user, object), shared with the cache; empty when absent.
  vaulder_record_pointer<vaulder_object_private_data> fetch_object_private_data_cached(
      const std::string& user_name, uint64_t object_id);
  // Stores the record under its user and object inside the open transaction.
  void write_object_private_data(vaulder_object_private_data& record);
  // The cached version record of (object, version), shared with the cache; empty when absent.
  vaulder_record_pointer<vaulder_cached_reconstructed_version>
  fetch_cached_reconstructed_version_cached(uint64_t object_id, uint32_t version_number);
  void write_cached_reconstructed_version(vaulder_cached_reconstructed_version& record);
  // Removes the record of (object, version) when there is one.
  void remove_cached_reconstructed_version(uint64_t object_id, uint32_t version_number);
  // Removes every cached version of the object but `kept`; their version numbers go to
  // `removed`, ascending.
  void remove_cached_reconstructed_versions(uint64_t object_id, uint32_t kept,
                                            std::vector<uint32_t>& removed);
  // A new copy of the stored state of that kind, owned by the caller; null when absent.
  std::unique_ptr<vaulder_persistent_state> fetch_persistent_state(uint32_t kind);
  // Stores the state under its kind inside the open transaction (never cached).
  void write_persistent_state(vaulder_persistent_state& state);

  // The office data and share groups held in memory: copies out, and writes that replace the
  // held record and store it inside the open transaction.
  std::unique_ptr<vaulder_office_data> fetch_office_data();
  void write_office_data(const vaulder_office_data& office_data);
  std::unique_ptr<vaulder_share_groups> fetch_share_groups();
  void write_share_groups(const vaulder_share_groups& share_groups);

  // ---- Global values (database_global_values.cpp) -------------------------------------
  std::string fetch_username();
  std::string fetch_officename();
  // In a transaction of its own.
  void write_magic_number(uint64_t magic_number);
  uint64_t fetch_magic_number();
  int64_t fetch_last_known_user_timestamp();
  int64_t fetch_last_known_object_timestamp();
  int64_t fetch_last_known_object_private_data_timestamp();
  // Inside the open transaction.
  void write_last_known_object_timestamp(int64_t timestamp);
  // Every stored user name in ascending byte order; `names` must be empty.
  void fetch_usernames(std::vector<std::string>& names);

  // ---- Persistent states (database_persistent_state.cpp) ------------------------------
  // False when no state of that kind is stored, or when the stored one does not open (each
  // reason logged, then that the state starts afresh): its area takes its defaults as for a
  // missing one. Otherwise `out` is the inline state read with
  // `builder` as class `class_tag`, *size the side stream's byte count (-1: none) and, with a
  // side stream, its metadata, key (opened with the current user's local-database key) and
  // initialisation vector; without one those are emptied.
  bool get_local_persistent_state(vaulder_crypto_manager& manager, uint32_t kind,
                                  vaulder_object_builder builder, uint32_t class_tag,
                                  std::unique_ptr<vaulder_serialized_object>& out,
                                  ClearBuffer& metadata,
                                  vaulder_persistent_state::symmetric_reference& key,
                                  ClearBuffer& iv, int64_t* size);
  // Stores `object` as the state of that kind without a side stream, in a transaction.
  void set_local_persistent_state_inline(vaulder_crypto_manager& manager, uint32_t kind,
                                         vaulder_serialized_object* object);
  // Stores `object` as the state of that kind with the side stream the pending side file holds:
  // its metadata, key, vector and byte count (-1 is a broken invariant). The pending file is
  // made durable first (false, nothing stored, when it cannot be), then the record committed,
  // then the pending file renamed over the state file; `*moved` tells whether that rename was
  // done (when not, finish_local_persistent_state_replace does it later).
  [[nodiscard]] bool set_local_persistent_state(
      const ClearBuffer& metadata, vaulder_crypto_manager& manager, uint32_t kind,
      vaulder_serialized_object* object, const vaulder_persistent_state::symmetric_reference& key,
      const ClearBuffer& iv, int64_t size, bool* moved);
  // Finishes a side stream's replace that a crash cut after the record's commit: when a pending
  // file is there and the state file does not read whole under the stored record (its HMAC
  // checked), the pending file is checked the same way and, only when it reads whole, renamed
  // over the state file. A pending file left by a store cut before its commit thus never
  // replaces a state file that reads. Reads `chunk_size` bytes a step, under the lock; a
  // missing pending file costs one look-up.
  void finish_local_persistent_state_replace(vaulder_crypto_manager& manager, uint32_t kind,
                                             uint32_t chunk_size);

  // ---- Persistent-state side streams (database_global_values.cpp) ---------------------
  // Locked calls of the datastream files' state-stream operations for state kind `kind`.
  bool local_persistent_state_exists(uint32_t kind);
  [[nodiscard]] bool delete_local_persistent_state(uint32_t kind);
  [[nodiscard]] bool abort_local_persistent_state(uint32_t kind);
  [[nodiscard]] bool commit_local_persistent_state(uint32_t kind);
  // Reads the state file, or with `pending` the pending file.
  [[nodiscard]] bool fetch_local_persistent_state_chunk(uint32_t kind, uint64_t offset,
                                                        uint32_t size, uint8_t* bytes,
                                                        bool pending = false);
  // The bytes go through a wiped buffer to the pending side file.
  [[nodiscard]] bool append_local_persistent_state_chunk(uint32_t kind, uint64_t offset,
                                                         uint32_t size, const uint8_t* bytes);

  // ---- Current local user and lookups (database_users.cpp) ----------------------------
  // The copy of the stored user `user_name` becomes the current local user, with its master
  // keys opened from `passphrase` in `manager`'s session.
  void set_current_local_user(const std::string& user_name, vaulder_crypto_manager& manager,
                              const ObfuscatedString& passphrase);
  // The held copy itself (not a copy); fatal when none is set.
  vaulder_user& fetch_current_local_user();
  std::unique_ptr<vaulder_user> fetch_current_local_user_copy();
  // The current user's private data read with `builder`; true with none when it has none,
  // false after a log line when it does not open.
  [[nodiscard]] bool get_current_user_private_data(vaulder_crypto_manager& manager,
                                                   vaulder_object_builder builder,
                                                   std::unique_ptr<vaulder_serialized_object>& out);
  // A new record holding only the current user's names and `object` as private data, sealed
  // under the current key set's private-data key.
  std::unique_ptr<vaulder_user> make_current_user_private_data_record(
      vaulder_crypto_manager& manager, vaulder_serialized_object* object);

  // A secret-free copy of the stored user; "user not found" when absent.
  std::unique_ptr<vaulder_user> get_safe_user(const std::string& user_name) override;
  // One copy per stored record: a user written anew is a new record in the cache, so the next
  // call copies it afresh.
  std::shared_ptr<const vaulder_user> find_safe_user(const std::string& user_name) override;
  void user_exists(const std::string& user_name, bool* exists, bool* enabled);
  // The records' name for user_exists.
  void fetch_user_cached(const std::string& user_name, bool* exists, bool* enabled) override {
    user_exists(user_name, exists, enabled);
  }
  // The current user's private data of the object, opened with the current user's keys; false
  // (logged by the record) when there is none or it does not open.
  [[nodiscard]] bool get_current_user_object_private_data(
      vaulder_crypto_manager& manager, uint64_t object_id, vaulder_object_builder builder,
      uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) override;
  bool get_user_full_name(const std::string& user_name, std::string* full_name);
  // The user's private-data revision, 0 when the name is absent.
  int32_t fetch_user_private_data_revision(const std::string& user_name);

  // What an offline session of the stored user `user_name` relies on, checked before it
  // starts: the files come from the disk, where a record that decodes may still hold what no
  // merge stores, and the session must fail with the reason instead of stopping at a key's
  // first use. Nothing is written; false with `*reason` (logged) when the records are damaged.
  // Before the passphrase is known: the user's record carries passphrase material the hash can
  // take, a security level the engine knows, and the users' newest timestamp is the one the
  // global values remember (the trust calculation relies on it).
  [[nodiscard]] bool check_local_user_records(const std::string& user_name, std::string* reason);
  // After check_user_passphrase accepted `passphrase`: the user's master keys open with it.
  [[nodiscard]] bool check_local_user_master_keys(const std::string& user_name,
                                                  vaulder_crypto_manager& manager,
                                                  const ObfuscatedString& passphrase,
                                                  std::string* reason);
  // User state tests; the user must be stored ("user not found").
  bool check_user_passphrase(const std::string& user_name, vaulder_crypto_manager& manager,
                             const ObfuscatedString& passphrase);
  bool user_has_null_key(const std::string& user_name);
  bool user_has_recovered_key(const std::string& user_name);
  bool user_has_expired_key(const std::string& user_name, int32_t month_limit);
  bool user_has_obsolete_passphrase(const std::string& user_name, vaulder_crypto_manager& manager,
                                    const ClearBuffer& passphrase_policy);
  bool user_has_expired_passphrase(const std::string& user_name, int32_t day_limit);
  bool user_requires_password_reset_enrollment(const std::string& user_name,
                                               bool office_requires_password_reset);
  bool is_user_account_recovery_threshold_exceeded(const std::string& user_name);

  // A key-signature record by the current local user on `target`'s current key set (which
  // also receives a copy of the signature).
  std::unique_ptr<vaulder_user_key_signature> make_user_key_signature(
      vaulder_user& target, vaulder_crypto_manager& manager, bool transitive);
  // Sign the record as the current local user.
  void sign_office_data(vaulder_office_data& office_data, vaulder_crypto_manager& manager);
  void sign_share_groups(vaulder_share_groups& share_groups, vaulder_crypto_manager& manager);

  // ---- User merges (database_user_merges.cpp) -----------------------------------------
  // Full user records from the server, in one transaction. A record whose key sets do not
  // extend the stored ones is refused with a log line: the stored record stays and its
  // timestamp does not count. *keys_changed tells whether the current user received new keys.
  // A record the server may not send (an old one of another user, none at all, the user's own
  // without its passphrase material) refuses the answer whole: logged, nothing stored, false.
  // So does the user's own record that `passphrase` no longer opens (changed elsewhere under
  // another passphrase): the session cannot go on with it.
  [[nodiscard]] bool merge_local_users(vaulder_crypto_manager& manager, bool skip_old_records,
                                       const std::string& user_name,
                                       const ObfuscatedString& passphrase,
                                       std::vector<std::unique_ptr<vaulder_user>>& users,
                                       bool* keys_changed);
  void merge_local_user_private_data(const vaulder_user& server_copy);
  void merge_managed_users(std::vector<std::unique_ptr<vaulder_user>>& users);
  // Signatures[i] with timestamps[i]; a timestamp of 0 takes the next of `full_users`
  // instead. Fewer timestamps than signatures, or fewer full records than zero timestamps,
  // are the server's invalid response (false, logged, nothing stored), as are a signature of
  // the user's own key set and one of a user not held; entries beyond those are not used.
  [[nodiscard]] bool merge_local_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      const std::vector<int64_t>& timestamps,
      std::vector<std::unique_ptr<vaulder_user>>& full_users);

  // ---- Web of trust (database_trust.cpp) ----------------------------------------------
  // Fills the trust path of every user of `users` as seen by `root_name`. With `verify` the
  // signatures it relies on are checked (verification cache of the current local user) and
  // records whose cache changed are written back in one transaction; `users` must then be
  // exactly the stored users. A signature that does not verify, or whose signer is not in the
  // list or has no key set, counts for nothing (logged).
  void calculate_trust(vaulder_crypto_manager& manager, const std::string& root_name,
                       vaulder_user_info& users, int32_t month_limit, bool verify);
  void update_trust_cache(vaulder_crypto_manager& manager, int32_t month_limit);
  // A copy of the stored user with its cached trust path ("missing trust path" when none).
  std::unique_ptr<vaulder_user> get_local_user_info(const std::string& user_name);
  // Every stored user as a secret-free copy with the master keys' non-secret part
  // (vaulder_user::clone_public: no passphrase material, wrapped keys, recovery shares or
  // private data; the list goes to the views, the records and the recovery dialogs, which ask
  // who is enrolled and who coordinates), ascending by name; with `with_trust` each carries
  // its cached trust path, else a fresh "Untrusted" one.
  void get_local_user_info(vaulder_user_info& users, bool with_trust) override;

  // ---- Object records (database_object_records.cpp) -----------------------------------
  // The cached object, shared with the cache (read it, do not change it, do not keep it past
  // the lock); null when absent.
  vaulder_record_pointer<vaulder_object> fetch_object_cached(uint64_t object_id);
  // Writes inside the open transaction, keeping the index in step; the cache gets a copy.
  void write_object(vaulder_object& object);
  // The same for a record the caller no longer needs: the cache keeps it instead of a copy.
  void write_object(std::unique_ptr<vaulder_object> object);
  // Removal inside the open transaction; an absent object is ignored.
  void remove_object(uint64_t object_id);
  // The id of a stored object whose unique id equals `unique_id` byte for byte, else 0 (also
  // for a null id, without a search).
  uint64_t fetch_matching_object_unique_id(const vaulder_object_unique_id& unique_id);
  // Objects this client refused (a change from another member that failed its checks): a
  // deleted-object record keeps the id across sessions, so that later changes of the object
  // are skipped like those of a deleted one. Inside the open transaction.
  void write_refused_object(uint64_t object_id, const std::string& reason);
  bool is_refused_object(uint64_t object_id);
  void write_last_known_object_private_data_timestamp(int64_t timestamp);

  // ---- Office data and share groups (database_office.cpp) -----------------------------
  // Office data and share groups are signed by a security officer of the office. A record
  // whose signature does not verify is refused with a log line: set stores nothing and
  // answers false, get answers false. Each held record is verified once per opening.
  [[nodiscard]] bool set_local_office_data(vaulder_crypto_manager& manager,
                                           const vaulder_office_data& office_data);
  // The signer's key index (-1 when not set), the options object read with `builder` (none
  // when not set) and a copy of the signature (empty when not set).
  [[nodiscard]] bool get_local_office_data(vaulder_crypto_manager& manager,
                                           vaulder_object_builder builder, int32_t* key_index,
                                           std::unique_ptr<vaulder_serialized_object>& options,
                                           vaulder_digital_signature& signature);
  void get_local_office_data_digest(vaulder_crypto_manager& manager, ClearBuffer& digest);
  [[nodiscard]] bool set_local_share_groups(vaulder_crypto_manager& manager,
                                            const vaulder_share_groups& share_groups);
  // A copy owned by the caller; null when its signature does not verify.
  std::unique_ptr<vaulder_share_groups> get_local_share_groups(vaulder_crypto_manager& manager);
  void get_local_share_groups_digest(vaulder_crypto_manager& manager, ClearBuffer& digest);

  // ---- Objects and permission tests (database_objects.cpp) ----------------------------
  // Every stored object id of that type, ascending; `ids` must be empty.
  void fetch_object_ids(uint32_t object_type, std::vector<int64_t>& ids);
  // False when the object is not stored; else true with *result telling whether the current
  // local user has an active entry holding every bit the test names.
  [[nodiscard]] bool current_user_may_lock_object(uint64_t object_id, bool* result);
  // Also true for the holder of the object's lock named `lock_user_name`.
  [[nodiscard]] bool current_user_may_override_lock(uint64_t object_id,
                                                    const std::string& lock_user_name,
                                                    bool* result);
  [[nodiscard]] bool current_user_has_share_bit_8(uint64_t object_id, bool* result);
  [[nodiscard]] bool current_user_has_share_bits_16_32(uint64_t object_id, bool* result);
  [[nodiscard]] bool current_user_has_share_bits_64_128_256(uint64_t object_id, bool* result);
  [[nodiscard]] bool current_user_has_share_bit_512(uint64_t object_id, bool* result);
  [[nodiscard]] bool current_user_may_delete_object(uint64_t object_id, bool* result);
  [[nodiscard]] bool current_user_may_modify_share_list(uint64_t object_id, bool* result);
  // The share lists of `object_ids` folded together (combine_with: missing members and smaller
  // rights marked; union_with: each member's largest word), each object's share-list
  // signature checked on the way. False, with what was folded so far, when an object is not
  // stored or is refused; the transaction is closed either way.
  [[nodiscard]] bool get_common_share_list(vaulder_crypto_manager& manager, int32_t month_limit,
                                           const std::vector<uint64_t>& object_ids,
                                           vaulder_object_share_list& out);
  [[nodiscard]] bool get_union_share_list(vaulder_crypto_manager& manager, int32_t month_limit,
                                          const std::vector<uint64_t>& object_ids,
                                          vaulder_object_share_list& out);
  // The object's summary for the current local user. False when the object is not stored,
  // when a part does not open (logged) or, unless `skip_verification`, when its signatures do
  // not verify (logged: the object is refused).
  struct object_class_tags {
    vaulder_object_builder builder = nullptr;
    vaulder_object::type_class_tag header = nullptr;
    vaulder_object::type_class_tag metadata = nullptr;
    vaulder_object::version_class_tag version_metadata = nullptr;
    vaulder_object::type_class_tag private_data = nullptr;
  };
  [[nodiscard]] bool get_local_object_info(vaulder_crypto_manager& manager, int32_t month_limit,
                                           uint64_t object_id, vaulder_object_info& info,
                                           bool skip_verification, uint32_t mask,
                                           const object_class_tags& tags);
  // The signature check alone; false when not stored or refused.
  [[nodiscard]] bool check_local_object_signatures(vaulder_crypto_manager& manager,
                                                   int32_t month_limit, uint64_t object_id);
  // A new private data record of the current user for `object_id`, sealing `object`.
  void make_object_private_data(std::unique_ptr<vaulder_object_private_data>& out,
                                uint64_t object_id, vaulder_crypto_manager& manager,
                                vaulder_serialized_object* object);
  // False for a null id; else whether a stored object has that unique id (its id in *out).
  [[nodiscard]] bool find_object_by_unique_id(const vaulder_object_unique_id& unique_id,
                                              uint64_t* object_id);

  // ---- Object changes made locally (database_object_changes.cpp) ----------------------
  // A new object made by the current local user (vaulder_object::action_create); the caller
  // owns it. The share list must grant someone all twelve rights. Null after a log line when a
  // member's public key is refused.
  std::unique_ptr<vaulder_object> make_new_object(
      vaulder_crypto_manager& manager, const vaulder_object_share_list& share_list,
      int64_t timestamp, uint32_t type, vaulder_serialized_object* header,
      vaulder_serialized_object* metadata, const vaulder_object_unique_id& unique_id,
      uint32_t first_version_kind, vaulder_serialized_object* first_version_metadata, bool lock);
  // The change family: each builds the change record of one action by the current local user
  // on a clone of the stored object, which never changes. False, with `change` empty, when the
  // object is not stored or its lock state refuses the action (a new share list also when a
  // member's public key is refused). Unless `keep_lock`, an Unlock
  // follows the action so that the request also releases the lock.
  [[nodiscard]] bool make_object_lock_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                             std::unique_ptr<vaulder_object>& change);
  [[nodiscard]] bool make_object_unlock_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                               std::unique_ptr<vaulder_object>& change);
  [[nodiscard]] bool make_modify_metadata_change(
      vaulder_crypto_manager& manager, uint64_t object_id,
      const vaulder_object_unique_id& unique_id, vaulder_serialized_object* header,
      vaulder_serialized_object* metadata, bool keep_lock, std::unique_ptr<vaulder_object>& change);
  [[nodiscard]] bool make_modify_share_list_change(vaulder_crypto_manager& manager,
                                                   uint64_t object_id,
                                                   const vaulder_object_share_list& share_list,
                                                   int64_t timestamp, bool keep_lock,
                                                   std::unique_ptr<vaulder_object>& change);
  [[nodiscard]] bool make_unshare_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                         std::unique_ptr<vaulder_object>& change);
  [[nodiscard]] bool make_create_version_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                                uint32_t kind, uint32_t delta_parent_id,
                                                vaulder_serialized_object* metadata, bool keep_lock,
                                                uint32_t* version_id,
                                                std::unique_ptr<vaulder_object>& change);
  [[nodiscard]] bool make_upload_version_chunk_change(
      vaulder_crypto_manager& manager, uint64_t object_id, uint32_t version_id,
      const ClearBuffer& first_buffer, const ClearBuffer& second_buffer, int32_t chunk_size,
      bool complete, double upload_value, bool keep_lock, std::unique_ptr<vaulder_object>& change);
  [[nodiscard]] bool make_modify_version_metadata_change(
      vaulder_crypto_manager& manager, uint64_t object_id, const std::vector<uint32_t>& version_ids,
      const std::vector<vaulder_serialized_object*>& metadata, bool keep_lock,
      std::unique_ptr<vaulder_object>& change);
  // Rolls back the newest version, which must be incomplete (else refused).
  [[nodiscard]] bool make_rollback_version_change(vaulder_crypto_manager& manager,
                                                  uint64_t object_id, bool keep_lock,
                                                  std::unique_ptr<vaulder_object>& change);

  // ---- Version bookkeeping (database_versions.cpp) ------------------------------------
  // An object's versions lie one after another in its data file, each at its datastream
  // offset; a version's synchronized size counts the prefix of its bytes held there. Unless
  // stated otherwise these answer false when the object or the version is not stored.
  [[nodiscard]] bool get_version_datastream_size(uint64_t object_id, uint32_t version_id,
                                                 uint64_t* size);
  [[nodiscard]] bool get_test_delta_parent_version_id(uint64_t object_id, uint32_t* version_id);
  [[nodiscard]] bool get_version_upload_info(vaulder_crypto_manager& manager, uint64_t object_id,
                                             uint32_t version_id, uint32_t* delta_parent_id,
                                             vaulder_object::symmetric_reference& datastream_key,
                                             ClearBuffer& iv, int64_t* size);
  [[nodiscard]] bool get_version_datastream_key(vaulder_crypto_manager& manager, uint64_t object_id,
                                                uint32_t version_id,
                                                ClearBuffer& first_completion_buffer,
                                                vaulder_object::symmetric_reference& datastream_key,
                                                ClearBuffer& iv);
  [[nodiscard]] bool get_object_unsynchronized_size(uint64_t object_id, uint64_t* size);
  [[nodiscard]] bool get_unsynchronized_versions(uint64_t object_id, int32_t budget,
                                                 std::vector<uint32_t>& version_ids,
                                                 std::vector<uint64_t>& offsets,
                                                 std::vector<uint32_t>& amounts,
                                                 bool* all_synchronized,
                                                 const vaulder_version_pieces* fetched = nullptr);
  // The versions that rebuild `version_id`, oldest first; *start_index is where a rebuild
  // starts: 0 (the full version), or the position of the element nearest the requested
  // version that has a complete cached copy whose file holds all its bytes. A cached copy
  // whose file is missing or short is dropped with its record (logged).
  [[nodiscard]] bool get_version_reconstruction_chain(uint64_t object_id, uint32_t version_id,
                                                      std::vector<uint32_t>& chain,
                                                      bool* all_held_locally, int32_t* start_index);
  // A batch of downloaded chunks of one object: chunk i of sizes[i] bytes belongs to version
  // version_ids[i] at offsets[i] within it; the chunks lie back to back in `chunks`. Lists of
  // different lengths, sizes that do not add up to the buffer, or a synchronized size that
  // would pass the version's size are broken invariants. *progress: held over all bytes.
  [[nodiscard]] bool store_local_object_version_download_chunks(
      uint64_t object_id, const std::vector<uint32_t>& version_ids,
      const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes,
      const ClearBuffer& chunks, double* progress);
  // The same for `chunks_size` bytes at `chunks` (a received answer's own bytes).
  [[nodiscard]] bool store_local_object_version_download_chunks(
      uint64_t object_id, const std::vector<uint32_t>& version_ids,
      const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes,
      const uint8_t* chunks, uint64_t chunks_size, double* progress);
  // The chunk the server confirmed with `change`: merged, then stored where the change's
  // newest version places it. When request `request_id` had its bytes written ahead, they are
  // counted without a second write.
  [[nodiscard]] bool store_local_object_version_upload_chunk(const vaulder_object& change,
                                                             vaulder_crypto_manager& manager,
                                                             const ClearBuffer& chunk,
                                                             double* progress, bool* complete,
                                                             int32_t request_id = 0);
  // Writes the bytes of the upload chunk that request `request_id` (above 0) sent with
  // `change` to the data file before the server's answer, while the client waits for it;
  // nothing counts them until that answer's store. Bytes written ahead that no store counts
  // are cut off again at the next upload store, a flush, a download store of the object and
  // the close, so that the file ends where its records do. Nothing happens when that request's
  // bytes were written already. False when the write failed (logged); the store then writes the
  // bytes itself.
  bool write_upload_chunk_ahead(const vaulder_object& change, const ClearBuffer& chunk,
                                int32_t request_id);
  // Reads `size` bytes at `offset` within the version. A data file shorter than the records
  // claim desynchronizes the versions whose held bytes it lost (logged), so that they are
  // downloaded again instead of failing every read.
  [[nodiscard]] bool get_local_object_version_chunk(uint64_t object_id, uint32_t version_id,
                                                    uint64_t offset, uint32_t size, uint8_t* bytes);
  [[nodiscard]] bool verify_local_version_chunk(uint64_t object_id, uint32_t version_id,
                                                uint64_t offset, uint32_t size,
                                                const uint8_t* expected, bool* mismatch);
  // Every version's synchronized size becomes 0 and the data file is removed.
  [[nodiscard]] bool desynchronize_object_versions(uint64_t object_id);

  // ---- Cached reconstructed versions (database_cached_versions.cpp) -------------------
  // Plain copies of rebuilt versions, re-encrypted under a key of their own wrapped with the
  // current local-database key, filled chunk by chunk in order.
  [[nodiscard]] bool create_cached_reconstructed_version(vaulder_crypto_manager& manager,
                                                         uint64_t object_id, uint32_t version_id,
                                                         ClearBuffer& iv);
  [[nodiscard]] bool get_cached_reconstructed_version_size(uint64_t object_id, uint32_t version_id,
                                                           uint64_t* size);
  [[nodiscard]] bool get_cached_reconstructed_version_datastream_key(
      vaulder_crypto_manager& manager, uint64_t object_id, uint32_t version_id,
      ClearBuffer& metadata, vaulder_object::symmetric_reference& key, ClearBuffer& iv);
  // The copy must be complete (else a broken invariant). A file that lost bytes drops the
  // copy with its record (logged) and answers false.
  [[nodiscard]] bool get_cached_reconstructed_version_chunk(uint64_t object_id, uint32_t version_id,
                                                            uint64_t offset, uint32_t size,
                                                            uint8_t* bytes);
  // Chunks come strictly in order (`offset` equals the size so far); the last one carries
  // the stream's metadata, the others none.
  [[nodiscard]] bool store_cached_reconstructed_version_chunk(uint64_t object_id,
                                                              uint32_t version_id, uint64_t offset,
                                                              const uint8_t* chunk, uint32_t length,
                                                              bool last,
                                                              const ClearBuffer& metadata);
  [[nodiscard]] bool delete_cached_reconstructed_version(uint64_t object_id, uint32_t version_id,
                                                         bool delete_file);
  // Every cached copy of the object but `kept_version_id`, records and files.
  bool delete_cached_reconstructed_versions(uint64_t object_id, uint32_t kept_version_id);

  // ---- Merging server data (database_merges.cpp) --------------------------------------
  // What the user interface supplies to a merge: the builder and the class tag of an object
  // type's header (to open headers), the unique id of a header, a cancel flag tested between
  // items, and the progress in thousandths.
  struct merge_callbacks {
    vaulder_object_builder builder = nullptr;
    vaulder_object::type_class_tag header_class_tag = nullptr;
    std::function<void(const vaulder_serialized_object& header, uint32_t type,
                       vaulder_object_unique_id& out)>
        unique_id;
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(int32_t thousandths, int32_t)> progress;
    // Work of the caller's own that may run while the helper threads make a merge's last
    // checks: called on the merge's thread between the checks that thread makes. Optional:
    // a caller with nothing to do meanwhile leaves it unset.
    std::function<void()> beside_checks;
  };
  // Takes in an answer's objects (whole ones, first audit Create, or changes of stored ones)
  // in one store transaction. An item older than the last known object timestamp, or a change
  // of an object that is neither stored, deleted this session nor refused, refuses the whole
  // answer: logged, the transaction aborted, false (the server broke the protocol). An item whose
  // change removes the current user deletes the object. An item that fails its checks (the merge,
  // its header, its unique id, its signatures) is refused: logged, skipped, and remembered in a
  // deleted-object record so that its later changes are skipped in this and later sessions.
  // `private_data`, when given, runs parallel to `items` (entries may be null). A cancel aborts the
  // transaction and leaves the database as it was (true). The signatures are checked once, by
  // the merge itself, whatever `month_limit` and `skip_verification` say: a merged record is
  // never taken unchecked.
  [[nodiscard]] bool merge_local_objects(
      const std::vector<uint64_t>* deleted_ids, vaulder_crypto_manager& manager,
      int32_t month_limit, bool skip_verification, uint64_t newest_object_timestamp,
      const std::vector<std::unique_ptr<vaulder_object>>& items,
      const std::vector<std::unique_ptr<vaulder_object_private_data>>* private_data,
      uint64_t deletion_timestamp, const merge_callbacks& callbacks);
  void delete_local_objects(const std::vector<uint64_t>& object_ids, bool in_transaction,
                            uint64_t timestamp);
  void remove_object_private_data(bool in_transaction, const std::vector<uint64_t>& object_ids);
  // The current user's private data records from the server; another user's record, one of an
  // object that is not stored or one with timestamp 0 refuses the answer whole (false, logged,
  // nothing stored).
  [[nodiscard]] bool merge_local_object_private_data(
      const std::vector<std::unique_ptr<vaulder_object_private_data>>& records);
  void remember_deleted_object(uint64_t object_id);
  bool is_deleted_object(uint64_t object_id);
  // For each id, the number of the object's newest audit (0 when absent or without audits);
  // `numbers` must be empty.
  void get_object_audit_timestamps(const std::vector<uint64_t>& object_ids,
                                   std::vector<int32_t>& numbers);

  // ---- For tests and checks -----------------------------------------------------------
  const index* get_index() const { return index_.get(); }
  const vaulder::record_cache<vaulder_user>& get_user_cache() const { return user_cache_; }
  const vaulder::record_cache<vaulder_cached_reconstructed_version>& get_cached_version_cache()
      const {
    return cached_version_cache_;
  }
  const vaulder_datastore& get_store() const { return store_; }

 private:
  // Both set `failure_reason_`, log it and answer false.
  bool fail(const char* function, const std::string& reason);
  open_result fail_open(open_result result, const char* function, const std::string& reason);
  // Checks the names, sets the root and names and makes the folder; kOpened when it is there.
  open_result prepare_folder(const char* function, const std::string& root, uint32_t type,
                             const std::string& office_name, const std::string& user_name);
  // Closes the store after a failed create or open, without writing an index file.
  void abandon_open();
  // Builds the index of `type` from the store and loads the held records; false (reason in
  // failure_reason_) when the store's records fail the checks.
  [[nodiscard]] bool try_rebuild_index(uint32_t type);
  [[nodiscard]] bool preload_cache_values();
  // Copies the store record `record_number` into `held` (nothing when kNoRecord); false with
  // the reason when it is not a T.
  template <class T>
  [[nodiscard]] bool preload_held_record(uint32_t record_number, T& held);
  void drop_cached_values();
  void clear_trust_cache();
  // Uses the store's attached object as the index when it is one that describes the store.
  [[nodiscard]] bool adopt_attached_index(std::unique_ptr<vaulder_serialized_object> attached);

  void require_open(const char* function) const;
  // The progress transaction: begun when none is open; ended durably as flush_transfer_progress
  // says.
  void begin_progress_locked();
  void flush_progress_locked();
  // A full batch: its data files sync on a helper thread while the transfer goes on, and its
  // records stay in the open transaction; finish_batch_sync_locked waits for the helper and
  // commits them (or drops them when a file did not sync), then records what was stored
  // ahead meanwhile. A chunk stored while the helper runs goes ahead unless it completes a
  // version; that store and anything else that needs the store finishes the batch first, so
  // no record joins the batch after its files began to sync.
  void start_batch_sync_locked();
  void finish_batch_sync_locked();
  // Ends the progress transaction: commits it when its files synced, drops it otherwise.
  void end_progress_locked(bool synced);
  // While a batch syncs, download pieces that complete no version are written and kept in
  // stored_ahead_ instead of waiting: *stored_ahead then, with *progress. False when a piece
  // does not follow what is held (logged) or a write fails.
  [[nodiscard]] bool store_download_pieces_ahead_locked(uint64_t object_id,
                                                        const std::vector<uint32_t>& version_ids,
                                                        const std::vector<uint64_t>& offsets,
                                                        const std::vector<uint32_t>& sizes,
                                                        const uint8_t* chunks, double* progress,
                                                        bool* stored_ahead);
  // The bytes of the version stored ahead from `offset` on, piece after piece.
  [[nodiscard]] int64_t stored_ahead_after_locked(uint64_t object_id, uint32_t version_id,
                                                  int64_t offset) const;
  // After the batch they waited for committed: records what was stored ahead in a new
  // progress transaction.
  void record_stored_ahead_locked();
  // Writes a chunk's bytes unsynced into the object's data file for the progress transaction.
  [[nodiscard]] bool write_progress_chunk(uint64_t object_id, uint64_t file_offset, uint32_t size,
                                          const uint8_t* bytes);
  // The upload chunk written ahead, if it is this request's at this place: counted for the
  // progress transaction and forgotten. Another one is cut off. False when the bytes are
  // still to be written.
  [[nodiscard]] bool count_chunk_written_ahead_locked(int32_t request_id, uint64_t object_id,
                                                      uint64_t file_offset, uint32_t size);
  // The same without counting it: *created tells whether its write made the data file.
  [[nodiscard]] bool take_chunk_written_ahead_locked(int32_t request_id, uint64_t object_id,
                                                     uint64_t file_offset, uint32_t size,
                                                     bool* created);
  // Whether a full batch's files are still syncing on the helper.
  [[nodiscard]] bool batch_syncing_locked();
  // An answered upload chunk while a batch syncs: its bytes in the data file, the record as
  // merged kept in uploads_stored_ahead_ until the sync is done. False when a write fails.
  [[nodiscard]] bool store_upload_answer_ahead_locked(std::unique_ptr<vaulder_object> merged,
                                                      int32_t request_id, uint64_t file_offset,
                                                      const ClearBuffer& chunk);
  // Cuts the data file back to where the chunk written ahead began, and forgets it.
  void cut_chunk_written_ahead_locked();
  // After a chunk's record is written: commits the batch when it is full or a version ended.
  void end_progress_step_locked(bool version_complete);
  vaulder_global_values& global_values(const char* function);
  // The record of `record_number` through `cache`: a hit moves to the front, a miss is read
  // from the store and enters at the front.
  template <class T>
  vaulder_record_pointer<T> fetch_record_cached(vaulder::record_cache<T>& cache,
                                                uint32_t record_number, const char* function);
  // Writes `record` under *record_number (kNoRecord allocates one) and caches a copy.
  template <class T>
  void write_record_cached(vaulder::record_cache<T>& cache, T& record, uint32_t* record_number);
  // The same, caching `record` itself.
  template <class T>
  void write_record_cached(vaulder::record_cache<T>& cache, std::unique_ptr<T> record,
                           uint32_t* record_number);
  // The stored user of that name or fatal "user not found".
  vaulder_record_pointer<vaulder_user> require_user(const std::string& user_name,
                                                    const char* function);
  vaulder_record_pointer<vaulder_user> find_user(const std::string& user_name);
  void set_last_known_user_timestamp(int64_t timestamp);
  // Serializes a record and writes it under *record_number (the cached kinds too).
  void write_record(vaulder_serialized_object& record, uint32_t* record_number);
  // Reads the one-of-a-kind record of that number into `out`; false (reason set) when it is
  // not one of class T.
  template <class T>
  bool preload_single(uint32_t record_number, const char* what, std::unique_ptr<T>& out);

  // Checks `object` (a clone of a stored object) as the current local user: through the user's
  // verification cache when the user has a usable key set for `month_limit`, writing the clone
  // back when the cache changed (inside the open transaction with `in_transaction`, else in a
  // transaction of its own); else without the cache. `share_list_only` checks the share-list
  // signature alone. False after a log line naming `function` when a signature fails.
  [[nodiscard]] bool check_object(vaulder_crypto_manager& manager, int32_t month_limit,
                                  vaulder_object& object, bool share_list_only, bool in_transaction,
                                  const char* function);
  // check_object on a clone of the stored object `stored`, unless its checks passed since it
  // was last written; a pass is remembered.
  [[nodiscard]] bool check_stored_object(vaulder_crypto_manager& manager, int32_t month_limit,
                                         const vaulder_object& stored, bool share_list_only,
                                         bool in_transaction, const char* function);
  void remember_checked_object(uint64_t object_id, bool share_list_only);
  // The permission test of `mask` on a stored object.
  [[nodiscard]] bool current_user_has(uint64_t object_id, uint32_t mask, bool* result);
  // Both share-list combinations; `fold` folds one list into `out`.
  [[nodiscard]] bool fold_share_lists(
      vaulder_crypto_manager& manager, int32_t month_limit, const std::vector<uint64_t>& object_ids,
      vaulder_object_share_list& out,
      void (vaulder_object_share_list::*fold)(const vaulder_object_share_list&));

  // What a change's lock state must be.
  enum class lock_rule {
    kUnlocked,      // refused when locked by anybody
    kLocked,        // refused when not locked
    kOwnConfirmed,  // the current user's lock, confirmed by the server
    kNotForeign,    // refused when locked by another user or by an own unconfirmed lock
  };
  using object_action = std::function<void(vaulder_object&, vaulder_user&)>;
  // The common steps of the change family; `unlock` adds the final Unlock after the action.
  [[nodiscard]] bool make_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                 lock_rule rule, const object_action& action, bool unlock,
                                 std::unique_ptr<vaulder_object>& change);

  // The length of a datastream file; 0 when it is missing or cannot be read.
  uint64_t datastream_file_length(const std::filesystem::path& path);
  // Whether the cached copy's file holds all the bytes its record counts; when not, the copy
  // and its record are dropped (logged from `function`).
  bool keep_cached_copy_if_whole(const vaulder_cached_reconstructed_version& cached,
                                 const char* function);

  // One item of merge_local_objects; false when it was refused or skipped. Ids whose data
  // files must go, or be cut back, are added to `removed` and `truncated`.
  // `last_known`: the last known object timestamp when the merge began.
  bool merge_object_item(vaulder_crypto_manager& manager, int64_t last_known,
                         const vaulder_object& item, const merge_callbacks& callbacks,
                         std::vector<uint64_t>& removed,
                         std::vector<std::pair<uint64_t, uint64_t>>& truncated, uint64_t* newest,
                         const char** refusal);
  // One walk of merge_local_objects over its items, in the store transaction it begins and
  // leaves open: what it found, for the caller to commit, abort or walk again.
  struct merge_pass {
    int64_t last_known = 0;  // the last known object timestamp when the walk began
    uint64_t newest = 0;
    uint64_t newest_private_data = 0;
    std::vector<uint64_t> removed;
    std::vector<std::pair<uint64_t, uint64_t>> truncated;
    std::string refusal;  // why the answer is refused whole, or empty
    bool cancelled = false;
  };
  merge_pass merge_items(
      const std::vector<uint64_t>* deleted_ids, vaulder_crypto_manager& manager,
      const std::vector<std::unique_ptr<vaulder_object>>& items,
      const std::vector<std::unique_ptr<vaulder_object_private_data>>* private_data,
      uint64_t deletion_timestamp, const merge_callbacks& callbacks);
  // Logs the refusal and remembers the object as refused (inside the open transaction).
  void refuse_object(uint64_t object_id, const std::string& reason);
  // The server's answer breaks the protocol: logs "function: answer refused: reason", aborts
  // the open transaction, answers false.
  bool refuse_answer(const char* function, const std::string& reason);

  // Trust helpers (database_trust.cpp).
  void copy_cached_trust_path(vaulder_user& user, const char* function);
  // get_local_user_info's list, of whole records unless `safe` (then vaulder_user::clone_public).
  void list_local_users(vaulder_user_info& users, bool with_trust, bool safe);

  vaulder::critical_section section_;
  // The real file system confined below the root (no link followed there); null when the
  // caller substituted a file system of its own.
  std::unique_ptr<platform::ConfinedFileSystem> confined_;
  platform::FileSystem& file_system_;
  platform::Clock& clock_;
  std::string root_;
  // The names the database was last created or opened with: its folder's names.
  std::string user_name_;
  std::string office_name_;
  std::string failure_reason_;
  std::unique_ptr<vaulder_user> current_local_user_;
  // The own record's passphrase key as the last merge of it opened it (handle included), so
  // that making that record current does not derive the same key again once the user cache
  // has let the record go (a page of more than 64 users does).
  vaulder_passphrase_key opened_own_passphrase_key_;
  CRehashMap<uint64_t, uint8_t> deleted_objects_;
  // The stored objects whose checks passed since they were last written, as the current
  // local user checked them: id -> every check (true) or the share list's alone (false). In
  // memory only; forgotten with the record's next write or removal, with any user record's
  // write (a signer's keys), with a change of current user and with every rebuild of the index
  // (an aborted transaction among them).
  std::unordered_map<uint64_t, bool> checked_objects_;
  // The current local user's passed cached signature checks, kept across the records' writes
  // (a verdict holds only for exactly the inputs it was made on); dropped with the current user
  // and when the database closes.
  vaulder::signature_verdicts verdicts_;
  // User name -> the cached record find_safe_user last copied (held, so that its address is
  // never another record's) and its secret-free copy.
  struct safe_user_copy {
    vaulder_record_pointer<vaulder_user> source;
    std::shared_ptr<const vaulder_user> copy;
  };
  std::unordered_map<std::string, safe_user_copy> safe_users_;
  // User name -> owned trust path of the last update_trust_cache.
  CRehashMap<std::string, vaulder_user_trust_path*> trust_cache_;
  vaulder_datastore store_;
  std::unique_ptr<vaulder::datastream_files> datastreams_;
  std::unique_ptr<index> index_;
  std::unique_ptr<vaulder_global_values> global_values_;
  std::unique_ptr<vaulder_office_data> office_data_;
  std::unique_ptr<vaulder_share_groups> share_groups_;
  vaulder::record_cache<vaulder_user> user_cache_;
  vaulder::record_cache<vaulder_object> object_cache_;
  vaulder::record_cache<vaulder_object_private_data> private_data_cache_;
  vaulder::record_cache<vaulder_cached_reconstructed_version> cached_version_cache_;
  // Whether the held office data and share groups were verified since the last open, rebuild
  // or write.
  bool office_data_verified_ = false;
  bool share_groups_verified_ = false;
  // Transfer progress in batches: the store transaction that chunk storage leaves open across
  // calls, the chunk bytes it counts and the data files written unsynced in it (object id ->
  // the file was created in the batch).
  bool progress_open_ = false;
  uint64_t progress_bytes_ = 0;
  std::map<uint64_t, bool> progress_files_;
  // The helper syncing a full batch's files (start_batch_sync_locked); valid while one runs.
  std::future<bool> batch_sync_;
  // Download pieces written while a batch synced, oldest first, not yet in any record.
  struct piece_stored_ahead {
    uint64_t object_id = 0;
    uint32_t version_id = 0;
    uint64_t offset = 0;  // within the version
    uint32_t length = 0;
    bool created = false;  // the write made the data file
  };
  std::vector<piece_stored_ahead> stored_ahead_;
  // Upload answers stored while a batch synced, by object id: the record as merged, which
  // fetch_object_cached answers until it is written; the chunk bytes it counts; whether a
  // write made the data file; its newest object timestamp.
  struct upload_stored_ahead {
    vaulder_record_pointer<vaulder_object> merged;
    uint64_t bytes = 0;
    bool created = false;
    int64_t timestamp = 0;
  };
  std::map<uint64_t, upload_stored_ahead> uploads_stored_ahead_;
  // The upload chunk whose bytes were written before its answer (write_upload_chunk_ahead).
  struct chunk_written_ahead {
    int32_t request_id = 0;
    uint64_t object_id = 0;
    uint64_t file_offset = 0;
    uint32_t size = 0;
    bool created = false;  // the write made the data file
  };
  std::optional<chunk_written_ahead> written_ahead_;
  // The block size write_record starts a record's serialization with, from the last record.
  uint32_t write_size_hint_ = 0;
};

#endif  // ENGINE_DATABASE_DATABASE_H
