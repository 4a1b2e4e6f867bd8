// vaulder_object: the shared unit of documents (type 1), messages (type 2) and backup jobs
// (type 3): who may read and change it and whether it is genuine. The content of each
// version lives in chunked datastreams whose keys the versions carry; the record holds the
// share list and its signature, the header and metadata objects encrypted under a header key
// with their signature, the object key (one wrapped entry per member on the server side, the
// local user's copy re-wrapped under its local-database key locally), the signed audit trail
// and the versions.
//
// Serialized form (class tag 15, versions 2..2), members in this order:
//    1 type                   varint32
//    2 object id              varint64 (0 until the server assigns one)
//    3 timestamp              varint64 (the server's stamp of the latest change)
//    4 unique id              embedded vaulder_object_unique_id (tag 12)
//    5 lock token             varint64 (0: this client holds no lock of its own)
//    6 share list             embedded vaulder_object_share_list (tag 6)
//    7 share-list signature   embedded vaulder_digital_signature (tag 26)
//    8 next audit number      varint32
//    9 audits                 object array of vaulder_object_audit (tag 10), numbers ascending
//   10 object keys            object array of vaulder_object_key (tag 11), recipients ascending
//   11 local object key       ClearBuffer (tag 89): the object key under the local-database key
//   12 local key index        varint32 (signed; -1: none)
//   13 encrypted header       ClearBuffer: package of the header envelope under the header key
//   14 encrypted metadata     ClearBuffer: package of the metadata envelope under the header key
//   15 header key             ClearBuffer: the header key wrapped under the object key
//   16 header signature       embedded vaulder_digital_signature over 13, 14 and 4
//   17 next version id        varint32
//   18 versions               object array of vaulder_object_version (tag 13), ids ascending
// A read refuses a null element in any of the three arrays. Not serialized: the verified flags
// of the two signatures, false after every copy and read.
//
// Trust: a record read from the database or the wire has only been checked for its form.
// Whatever other members made (signatures, keys, header, versions) is believed only after
// check_signatures; every failure of what they supplied is a logged refusal of that merge,
// check or summary, never a fatal stop. Broken invariants of this client's own work (actions
// on a record in the wrong state) are fatal.
//
// Not locked: used by one thread at a time; the local database holds stored records under
// its lock and hands out clones.
#ifndef ENGINE_RECORDS_OBJECT_H
#define ENGINE_RECORDS_OBJECT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/object_audit.h"
#include "engine/records/object_info.h"
#include "engine/records/object_key.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version.h"
#include "engine/records/record.h"
#include "engine/records/record_database.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"

namespace vaulder::records_testing {
struct object_access;  // tests that compose damaged records
}

class vaulder_object : public vaulder::serialized_class<vaulder_object, 15, 2, 2>,
                       public vaulder_record {
 public:
  using symmetric_reference = vaulder_user::symmetric_reference;
  using audit_array = std::vector<std::unique_ptr<vaulder_object_audit>>;
  using key_array = std::vector<std::unique_ptr<vaulder_object_key>>;
  using version_array = std::vector<std::unique_ptr<vaulder_object_version>>;
  // The class tag of the user interface's object for an object type (header, metadata,
  // private data) or for an object type and a version kind (version metadata).
  using type_class_tag = uint32_t (*)(uint32_t type);
  using version_class_tag = uint32_t (*)(uint32_t type, uint32_t kind);

  vaulder_object() = default;
  vaulder_object& operator=(const vaulder_object&) = delete;
  ~vaulder_object() override;

  // ---- Record (object.cpp) ----------------------------------------------------------------
  // A deep copy; its verified flags and those of its versions are false.
  std::unique_ptr<vaulder_object> clone() const;

  // Encrypts a new header and metadata under a fresh header key wrapped by `object_key`.
  // Both objects must be given (else a broken invariant). Does not re-sign.
  void set_header_metadata(const symmetric_reference& object_key, vaulder_crypto_manager& manager,
                           vaulder_serialized_object* header, vaulder_serialized_object* metadata);
  // The header read with `builder` as class `class_tag`; false after a log line when the local
  // key, the header key or the header does not open or decode.
  [[nodiscard]] bool get_header(vaulder_crypto_manager& manager, vaulder_user& user,
                                vaulder_object_builder builder, uint32_t class_tag,
                                std::unique_ptr<vaulder_serialized_object>& out) const;
  // The object key from the local copy under `user`'s local-database key of `local_key_index`.
  // False after a log line when the record holds no local copy, the user lacks that key set or
  // the copy does not open.
  [[nodiscard]] bool open_object_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                     symmetric_reference& out) const;

  // Newest to oldest: Unlock or Override Lock ends "not locked", Lock ends "locked" with its
  // signer and time; other codes are passed over. `lock_token` receives the token always.
  bool get_lock_info(std::string* lock_user_name, int64_t* lock_time, uint64_t* lock_token) const;
  // The OR of one bit per audit: Lock 0x1, Unlock and withdrawn lock 0x2, Override Lock 0x4,
  // Modify Metadata 0x8, Modify Share List 0x10, Modify Unshare List 0x20, Create Version
  // 0x40, Upload Version 0x80, Modify Version Metadata 0x100, Rollback Version 0x200. Meant
  // for change records; a Create audit (a record sent whole to a member who gains it) adds
  // nothing, an unknown code is a broken invariant.
  uint32_t get_modify_flags() const;
  bool has_header_change() const;      // a Create or Modify Metadata audit
  bool has_share_list_change() const;  // a Create, Modify Share List or Modify Unshare List audit
  bool has_override_lock() const;      // an Override Lock audit
  bool has_header_audit() const { return has_header_change(); }
  bool has_share_list_audit() const { return has_share_list_change(); }
  bool has_override_lock_audit() const { return has_override_lock(); }
  // Stamps every audit with the server's time of a response.
  void set_audit_timestamps(int64_t time);
  // Adds 1 to every audit number and to the next audit number: the change of a prepared
  // request after the server accepted an earlier one.
  void increment_audit_numbers();
  // The same for a change built by `user` and held back while the server took one more audit
  // of the object: each audit's signature covers its number, so every renumbered audit is
  // signed again. An audit of another member is a broken invariant.
  void advance_change_counters(vaulder_crypto_manager& manager, vaulder_user& user);

  // ---- Summary (object_summary.cpp) -------------------------------------------------------
  // Fills `info` with the parts of `mask` (vaulder_object_info's bits). False after a log line
  // when a part others supplied does not open, decode or hang together (a missing Create
  // audit, a version without its Create Version audit, versions out of order); `info` then
  // holds what was filled before.
  [[nodiscard]] bool get_info(vaulder_crypto_manager& manager, vaulder_user& user,
                              vaulder_record_database& database, uint32_t mask,
                              vaulder_object_info& info, vaulder_object_builder builder,
                              type_class_tag header_class_tag, type_class_tag metadata_class_tag,
                              version_class_tag version_metadata_class_tag,
                              type_class_tag private_data_class_tag) const;

  // ---- Object keys (object_keys.cpp) ------------------------------------------------------
  // Wraps the object key for every active Reader of the share list, with each member's key
  // set valid at `timestamp`, then empties the local copy. The record must hold a local copy
  // and no entries (else a broken invariant); a member without key sets: "missing key". A
  // member's public key that the engine refuses (a damaged record of another member) gives
  // false after a log line, with no entries made and the local copy kept.
  [[nodiscard]] bool share_object_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                      int64_t timestamp, vaulder_record_database& database);
  // Takes `user`'s entry out of `source`'s object keys and keeps the key re-wrapped under the
  // user's local-database key; this record's entries are emptied. Only an entry wrapped by the
  // signer of `source`'s newest Create or Modify Share List audit is taken. False after a log
  // line, with this record unchanged, when there is no such entry, its sharer or key sets are
  // unknown, or it does not open.
  [[nodiscard]] bool localize_object_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                         vaulder_record_database& database,
                                         const vaulder_object& source);
  // Ahead of a walk that will localise this record's entry for `user`: hands the agreement its
  // receipt makes to the manager's helper threads
  // (vaulder_crypto_manager::prepare_shared_symmetric_key). Decides nothing: an entry that
  // would be refused is refused by the localisation all the same.
  void prepare_object_key(vaulder_crypto_manager& manager, vaulder_user& user) const;
  // Binary search by recipient; a missing entry is null when allowed, else a broken invariant
  // ("missing key").
  const vaulder_object_key* fetch_key(const std::string& user_name, bool missing_allowed) const;
  // Replaces this record's entries by copies of `source`'s.
  void copy_object_keys(const vaulder_object& source);

  // ---- Signatures (object_checks.cpp) -----------------------------------------------------
  // Digest feeds: the share list's own feed; encrypted header || encrypted metadata || one
  // byte (1: unique id null, 0: not) || unique id bytes.
  void calculate_share_list_digest(vaulder_crypto_manager& manager, int32_t level,
                                   ClearBuffer& digest) const;
  void calculate_header_metadata_unique_id_digest(vaulder_crypto_manager& manager, int32_t level,
                                                  ClearBuffer& digest) const;
  void sign_share_list(vaulder_crypto_manager& manager, vaulder_user& user);
  void sign_header_metadata_unique_id(vaulder_crypto_manager& manager, vaulder_user& user);
  // False after the log line "vaulder_object::<method>: invalid username | invalid key index |
  // invalid signature"; the result becomes the verified flag.
  [[nodiscard]] bool verify_share_list_signature(vaulder_crypto_manager& manager,
                                                 const vaulder_user& signer, int32_t* key_index);
  [[nodiscard]] bool verify_share_list_signature_with_caching(vaulder_crypto_manager& manager,
                                                              const vaulder_user& signer,
                                                              int32_t* key_index,
                                                              vaulder_user& verifying,
                                                              bool* changed);
  [[nodiscard]] bool verify_header_metadata_unique_id_signature(vaulder_crypto_manager& manager,
                                                                const vaulder_user& signer,
                                                                int32_t* key_index);
  [[nodiscard]] bool verify_header_metadata_unique_id_signature_with_caching(
      vaulder_crypto_manager& manager, const vaulder_user& signer, int32_t* key_index,
      vaulder_user& verifying, bool* changed);
  // Checks the audit trail from the newest audit down to the one numbered like `change`'s first
  // audit (all audits without a change or a match): each audit's signature by the user it
  // names, that user's right in the share list in force before the audit, and what the audit
  // vouches for (share list, header, version metadata and datastream) by the same signer.
  // False after a log line "vaulder_object::check_signatures: ..." at the first failure.
  [[nodiscard]] bool check_signatures(const vaulder_object* change, vaulder_crypto_manager& manager,
                                      vaulder_record_database& database);
  // The same through `verifying`'s cached verifications; a new cache value sets `*changed`.
  [[nodiscard]] bool check_signatures_with_caching(const vaulder_object* change,
                                                   vaulder_crypto_manager& manager,
                                                   vaulder_record_database& database,
                                                   vaulder_user& verifying, bool* changed);
  // The audits from the newest down to the newest Create or Modify Share List audit, whose
  // signer must have signed the share list. False after a log line ("missing audit" when there
  // is none).
  [[nodiscard]] bool check_share_list_signature(vaulder_crypto_manager& manager,
                                                vaulder_record_database& database);
  [[nodiscard]] bool check_share_list_signature_with_caching(vaulder_crypto_manager& manager,
                                                             vaulder_record_database& database,
                                                             vaulder_user& verifying,
                                                             bool* changed);
  // True when, walking the audits from the newest down, a Rollback Version audit whose
  // version id is not above `version_id` comes before that version's Create Version audit.
  bool is_version_rolled_back(uint32_t version_id) const;

  // ---- Versions (object_versions.cpp) -----------------------------------------------------
  // Binary search by id. Missing: `*index` receives the insertion point, and the result is
  // null when allowed, else a broken invariant ("invalid version id").
  vaulder_object_version* fetch_version(uint32_t version_id, int32_t* index,
                                        bool missing_allowed) const;
  // The newest version's id (which must be complete: else "invalid version"), 0 without one.
  uint32_t get_test_delta_parent_version_id() const;
  // The newest, incomplete version `version_id`: its delta parent, datastream key, IV and
  // size. Anything else is a broken invariant; a datastream key that does not open answers
  // false after a log line.
  [[nodiscard]] bool get_version_upload_info(vaulder_crypto_manager& manager, vaulder_user& user,
                                             uint32_t version_id, uint32_t* delta_parent_id,
                                             symmetric_reference& datastream_key, ClearBuffer& iv,
                                             int64_t* size) const;
  // Version `version_id`'s datastream metadata, key and IV; false after a log line when a key
  // does not open.
  [[nodiscard]] bool get_version_datastream_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                                uint32_t version_id,
                                                ClearBuffer& first_completion_buffer,
                                                symmetric_reference& datastream_key,
                                                ClearBuffer& iv) const;
  // The newest version's id, upload value and complete flag; the result is where its last
  // chunk of `chunk_size` bytes began in the cumulative stream. No version: a broken invariant.
  uint64_t get_last_version_info(uint32_t* version_id, int32_t chunk_size, double* upload_value,
                                 bool* complete) const;
  // The download plan: for each version, oldest first, whose synchronized size differs from its
  // size, its id, the synchronized size (where the download resumes) and the bytes to fetch,
  // the rest of the version cut to what remains of `budget`; the walk stops once the budget is
  // below 1. `*all_synchronized` when no version needs bytes. `fetched`, when given, holds
  // pieces already answered or written but not yet recorded: a piece that starts at its
  // version's synchronized size counts as held, and so does each one that starts where the
  // last one ended, so that the plan goes on after them.
  void get_unsynchronized_versions(int32_t budget, std::vector<uint32_t>& version_ids,
                                   std::vector<uint64_t>& offsets, std::vector<uint32_t>& amounts,
                                   bool* all_synchronized,
                                   const vaulder_version_pieces* fetched = nullptr) const;
  // The ids from the full base version to `version_id`, oldest first, into the empty `ids` (else
  // a broken invariant); a broken chain is a broken invariant ("invalid version id").
  void get_version_reconstruction_chain(std::vector<uint32_t>& ids, uint32_t version_id,
                                        bool* not_all_local, uint32_t* base_parent_id) const;
  uint64_t get_versions_size() const;
  uint64_t get_unsynchronized_versions_size() const;
  // (size - unsynchronized size) / size; 0 when the sizes add up to 0.
  double get_synchronize_progress() const;
  uint64_t get_total_datastream_size() const { return get_versions_size(); }
  uint64_t get_unsynchronized_size() const { return get_unsynchronized_versions_size(); }
  double get_synchronized_fraction() const { return get_synchronize_progress(); }
  // Every synchronized size becomes 0 (the local datastreams are gone).
  void desynchronize_versions();

  // ---- Actions (object_actions.cpp) -------------------------------------------------------
  // Each applies its change to this record and leaves one audit signed by `user`; preconditions
  // that the caller must keep are broken invariants (the texts of each action). Create and
  // Modify Share List answer false when a member's public key is refused (share_object_key):
  // the record is then unusable and must be dropped.
  [[nodiscard]] bool action_create(vaulder_crypto_manager& manager, vaulder_user& user,
                                   const vaulder_object_share_list& share_list, int64_t timestamp,
                                   vaulder_record_database& database, uint32_t type,
                                   vaulder_serialized_object* header,
                                   vaulder_serialized_object* metadata,
                                   const vaulder_object_unique_id& unique_id,
                                   uint32_t first_version_kind,
                                   vaulder_serialized_object* first_version_metadata, bool lock);
  void action_lock(vaulder_crypto_manager& manager, vaulder_user& user);
  void action_unlock(vaulder_crypto_manager& manager, vaulder_user& user, bool withdraw);
  void action_override_lock(vaulder_crypto_manager& manager, vaulder_user& user);
  void action_modify_metadata(vaulder_crypto_manager& manager, vaulder_user& user,
                              const vaulder_object_unique_id& unique_id,
                              vaulder_serialized_object* header,
                              vaulder_serialized_object* metadata);
  [[nodiscard]] bool action_modify_share_list(vaulder_crypto_manager& manager, vaulder_user& user,
                                              const vaulder_object_share_list& share_list,
                                              int64_t timestamp, vaulder_record_database& database,
                                              bool merge);
  void action_unshare(vaulder_crypto_manager& manager, vaulder_user& user);
  void action_create_version(vaulder_crypto_manager& manager, vaulder_user& user, uint32_t kind,
                             uint32_t delta_parent_id, vaulder_serialized_object* metadata,
                             uint32_t* version_id);
  void action_modify_version_metadata(vaulder_crypto_manager& manager, vaulder_user& user,
                                      const std::vector<uint32_t>& version_ids,
                                      const std::vector<vaulder_serialized_object*>& metadata);
  void action_upload_version_chunk(vaulder_crypto_manager& manager, vaulder_user& user,
                                   uint32_t version_id, const ClearBuffer& first_buffer,
                                   const ClearBuffer& second_buffer, int32_t chunk_size,
                                   bool complete, double upload_value);
  void action_rollback_version(vaulder_crypto_manager& manager, vaulder_user& user,
                               uint32_t version_id);
  // The change record of every audit numbered above `last_audit_number` and what each vouches
  // for; the caller owns it. `full`: all object keys, the lock token and synchronized sizes.
  std::unique_ptr<vaulder_object> get_change(const std::string& user_name,
                                             int32_t last_audit_number, bool full) const;

  // ---- Merging (object_merge.cpp) ---------------------------------------------------------
  // Folds a change (or a whole record) from the server into this record. The merge works on a
  // copy that must keep the record's shape (check_structure), open its header and pass
  // check_signatures for the merged audits before it replaces this record. False after a log
  // line "vaulder_object::merge_change: ..." with this record unchanged. `user` (the current
  // local user) may be null when no key is localized; `localize`: take the user's key entry
  // instead of copying all entries; `*rolled_back` when a rollback removed versions.
  [[nodiscard]] bool merge_change(vaulder_crypto_manager& manager,
                                  vaulder_record_database& database, vaulder_user* user,
                                  const vaulder_object& change, bool localize,
                                  bool copy_synchronized_size, bool* rolled_back);
  // The record's shape: audits ascending from a Create below the next audit number with codes 1
  // to 12; versions ascending below the next version id, delta parents older and present,
  // synchronized sizes within sizes, only the newest incomplete; object keys ascending; a unique
  // id null or of whole 32-bit words; a well-formed share list. False after a log line naming
  // `method`.
  [[nodiscard]] bool check_structure(const char* method) const;

  // ---- Members ----------------------------------------------------------------------------
  uint32_t get_type() const { return type_; }
  void set_type(uint32_t type) { type_ = type; }
  uint64_t get_object_id() const { return object_id_; }
  void set_object_id(uint64_t id) { object_id_ = id; }
  uint64_t get_timestamp() const { return timestamp_; }
  void set_timestamp(uint64_t timestamp) { timestamp_ = timestamp; }
  const vaulder_object_unique_id& get_unique_id() const { return unique_id_; }
  uint64_t get_lock_token() const { return lock_token_; }
  // The token is the locking installation's own: a server keeps none of a client's change, so
  // the user's other installations see that lock as held elsewhere.
  void clear_lock_token() { lock_token_ = 0; }
  const vaulder_object_share_list& get_share_list() const { return share_list_; }
  const vaulder_digital_signature& get_share_list_signature() const {
    return share_list_signature_;
  }
  uint32_t get_next_audit_number() const { return next_audit_number_; }
  const audit_array& get_audits() const { return audits_; }
  const key_array& get_object_keys() const { return object_keys_; }
  const ClearBuffer& get_local_object_key() const { return local_object_key_; }
  int32_t get_local_key_index() const { return local_key_index_; }
  const ClearBuffer& get_encrypted_header() const { return encrypted_header_; }
  const ClearBuffer& get_encrypted_metadata() const { return encrypted_metadata_; }
  const ClearBuffer& get_header_key() const { return header_key_; }
  const vaulder_digital_signature& get_header_signature() const { return header_signature_; }
  uint32_t get_next_version_id() const { return next_version_id_; }
  const version_array& get_versions() const { return versions_; }
  bool is_share_list_signature_verified() const { return share_list_signature_verified_; }
  bool is_header_signature_verified() const { return header_signature_verified_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  friend struct vaulder::records_testing::object_access;

  vaulder_object(const vaulder_object& other);

  // Audits.
  void append_audit(vaulder_crypto_manager& manager, vaulder_user& user, int32_t action,
                    int32_t version_id, const vaulder_object_share_list_change* change = nullptr);
  void rewrite_newest_audit(vaulder_crypto_manager& manager, vaulder_user& user, int32_t action,
                            int32_t version_id);
  int32_t newest_action() const { return audits_.empty() ? 0 : audits_.back()->get_action(); }
  void rollback_newest_incomplete(vaulder_crypto_manager& manager, vaulder_user& user);
  // Opening the key is this client's own work in an action: a failure is a broken invariant.
  void require_object_key(vaulder_crypto_manager& manager, vaulder_user& user, const char* method,
                          symmetric_reference& out) const;
  // How a check verifies: `method` names it in the log lines; with `verifying` each signature is
  // checked through that user's cached verifications and a new cache value sets `*changed`.
  struct verification {
    const char* method;
    vaulder_user* verifying;
    bool* changed;
  };
  [[nodiscard]] static bool verify_signature(
      vaulder_crypto_manager& manager, vaulder_digital_signature& signature,
      const vaulder_user& signer, int32_t* key_index, const verification& cache,
      const std::function<void(int32_t, ClearBuffer&)>& digest_at);
  [[nodiscard]] bool verify_share_list(vaulder_crypto_manager& manager, const vaulder_user& signer,
                                       int32_t* key_index, const verification& cache);
  [[nodiscard]] bool verify_header(vaulder_crypto_manager& manager, const vaulder_user& signer,
                                   int32_t* key_index, const verification& cache);
  // The audits from the newest down to index `start`, as check_signatures describes.
  [[nodiscard]] bool check_audits(size_t start, vaulder_crypto_manager& manager,
                                  vaulder_record_database& database, const verification& cache);
  [[nodiscard]] bool check_share_list_audits(vaulder_crypto_manager& manager,
                                             vaulder_record_database& database,
                                             const verification& cache);
  // The index of the audit numbered like `change`'s first audit, else 0.
  size_t check_start(const vaulder_object* change) const;

  // Merging.
  [[nodiscard]] bool merge_audit(vaulder_crypto_manager& manager, vaulder_record_database& database,
                                 vaulder_user* user, const vaulder_object& change, size_t i,
                                 bool localize, bool copy_synchronized_size, bool* rolled_back);
  [[nodiscard]] bool take_object_keys(vaulder_crypto_manager& manager,
                                      vaulder_record_database& database, vaulder_user* user,
                                      const vaulder_object& change, bool localize);
  [[nodiscard]] bool header_opens(vaulder_crypto_manager& manager, vaulder_user& user) const;
  // Appends a copy of the change's audit `i`, or lets it take the place of the newest audit
  // where the actions rewrite in place (a lock withdrawn or retaken only for the `first` new
  // audit; a renewed upload always).
  void place_audit(const vaulder_object& change, size_t i, bool first);
  // Takes every serialized member and the verified flags of `other`, a merge's working copy
  // that is dropped next: moved where the members move, copied where they only copy (the
  // signatures). `other` is left valid, its contents unspecified.
  void take_contents(vaulder_object&& other);
  // The copy a merge works on: a clone that keeps the verified flags.
  std::unique_ptr<vaulder_object> working_copy() const;
  // Get_change's version of `version_id` in `change`, added in id order when absent.
  static vaulder_object_version& change_version(vaulder_object& change, uint32_t version_id);

  uint32_t type_ = 0;
  uint64_t object_id_ = 0;
  uint64_t timestamp_ = 0;
  vaulder_object_unique_id unique_id_;
  uint64_t lock_token_ = 0;
  vaulder_object_share_list share_list_;
  vaulder_digital_signature share_list_signature_;
  uint32_t next_audit_number_ = 1;
  audit_array audits_;
  key_array object_keys_;
  ClearBuffer local_object_key_;
  int32_t local_key_index_ = -1;
  ClearBuffer encrypted_header_;
  ClearBuffer encrypted_metadata_;
  ClearBuffer header_key_;
  vaulder_digital_signature header_signature_;
  uint32_t next_version_id_ = 1;
  version_array versions_;

  bool share_list_signature_verified_ = false;
  bool header_signature_verified_ = false;
};

#endif  // ENGINE_RECORDS_OBJECT_H
