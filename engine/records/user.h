// vaulder_user: the record of one member of the office: names, section, contact data, the
// enabled and security-officer flags, and the user's whole key hierarchy (hashed passphrase,
// passphrase key, master keys, key sets with their signatures, the encrypted passphrase
// history and private data), with a few local-only values for display.
//
// Serialized form (class tag 2, versions 2..2), members in this order (buffers are embedded
// ClearBuffers, tag 89):
//    1 user name                    string
//    2 timestamp                    varint64 (server time of this version of the record)
//    3 private-data timestamp       varint32 (0 while there is no private data)
//    4 office name                  string
//    5 full name                    string
//    6 description                  string
//    7 e-mail address               string
//    8 phone number                 string
//    9 enabled                      bool (true)
//   10 security officer             bool
//   11 section path                 string array (section, subsection)
//   12 hashed passphrase            embedded vaulder_hashed_passphrase (tag 20)
//   13 passphrase key               embedded vaulder_passphrase_key (tag 21)
//   14 passphrase history           ClearBuffer: package of the passphrases, newest last
//   15 passphrase history dates     time array, one per passphrase of member 14
//   16 security level               varint32 (signed; -1 until set)
//   17 master keys                  embedded vaulder_master_keys (tag 22)
//   18 key sets                     object array (tag 25); position = key index, last current
//   19 private data key             ClearBuffer: data key wrapped under member 20's key set's
//                                   private-data key
//   20 private data key index       varint32 (signed; -1: none)
//   21 private data                 ClearBuffer: package of the private-data envelope
// A read refuses a key set array with a null element: every key index names a key set.
// Not serialized: the change mark, trust path, activity view, officer view and pending
// passphrase (local values that both copies carry), and the record base.
//
// Not locked: a user record is owned by one thread at a time (the local database's caches
// only under its lock).
#ifndef ENGINE_RECORDS_USER_H
#define ENGINE_RECORDS_USER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/owned_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/objects/hashed_passphrase.h"
#include "engine/objects/key_set.h"
#include "engine/objects/master_keys.h"
#include "engine/objects/passphrase_key.h"
#include "engine/records/record.h"
#include "engine/records/user_trust_path.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"
#include "platform/clock.h"

class vaulder_record_database;

class vaulder_user : public vaulder::serialized_class<vaulder_user, 2, 2, 2>,
                     public vaulder_record {
 public:
  // Change marks, set by the user manager.
  static constexpr int32_t kUnchanged = 1;
  static constexpr int32_t kNew = 2;
  static constexpr int32_t kChanged = 3;

  using asymmetric_reference = vaulder_key_set::asymmetric_reference;
  using symmetric_reference = vaulder_key_set::symmetric_reference;
  using key_set_array = vaulder::owned_array<vaulder_key_set>;

  vaulder_user() = default;
  vaulder_user& operator=(const vaulder_user&) = delete;
  ~vaulder_user() override = default;

  // ---- Copies ---------------------------------------------------------------------------
  // A deep copy of every member, serialized and local, cached key handles included.
  std::unique_ptr<vaulder_user> clone() const;
  // A copy without the user's secrets: names, flags, section path, contact data, timestamp,
  // security level, the public part of every key set and the local values. The passphrase
  // key, history, master keys and private data stay at their defaults; the hashed passphrase
  // is not set and has creation time 0, so the copy depends on the record alone.
  std::unique_ptr<vaulder_user> clone_safe() const;
  // The secret-free copy with the master keys' non-secret part
  // (vaulder_master_keys::public_part): what another member's client holds of the record and
  // the user lists hand the user interface, whose recovery dialogs ask who is enrolled, who
  // coordinates and which agent disclosed to whom.
  std::unique_ptr<vaulder_user> clone_public() const;
  // Takes the members a security officer manages from `other`, a record of the same user.
  void copy_manage_data(const vaulder_user& other);
  // Gives `other`, a record of the same user, this record's private data and its timestamp.
  void copy_private_data(vaulder_user& other) const;
  // Gives `other`, a record of the same user, this record's passphrase material: the
  // passphrase key, the hashed passphrase, the history with its dates and the master keys
  // wrapped under that passphrase key.
  void copy_passphrase_material(vaulder_user& other) const;

  // ---- Plain accessors ------------------------------------------------------------------
  std::string get_username() const { return user_name_; }
  void set_username(const std::string& name) { user_name_ = name; }
  std::string get_officename() const { return office_name_; }
  void set_officename(const std::string& name) { office_name_ = name; }
  std::string get_full_name() const { return full_name_; }
  void set_full_name(const std::string& text) { full_name_ = text; }
  std::string get_description() const { return description_; }
  void set_description(const std::string& text) { description_ = text; }
  std::string get_email() const { return email_; }
  void set_email(const std::string& text) { email_ = text; }
  std::string get_phone() const { return phone_; }
  void set_phone(const std::string& text) { phone_ = text; }
  void set_status_text(const std::string& text) { status_text_ = text; }
  const std::string& get_status_text() const { return status_text_; }

  int64_t get_timestamp() const { return timestamp_; }
  // Sets the record's timestamp and stamps every key set not yet accepted (timestamp 0).
  void set_timestamp(int64_t timestamp);
  int32_t get_private_data_timestamp() const { return private_data_timestamp_; }
  void set_private_data_timestamp(int32_t timestamp) { private_data_timestamp_ = timestamp; }
  bool is_enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool is_security_officer() const { return security_officer_; }
  void set_security_officer(bool officer) { security_officer_ = officer; }
  const std::vector<std::string>& get_section_path() const { return section_path_; }
  void set_section_path(const std::vector<std::string>& path) { section_path_ = path; }
  int32_t get_security_level() const { return security_level_; }

  const vaulder_hashed_passphrase& get_hashed_passphrase() const { return hashed_passphrase_; }
  vaulder_hashed_passphrase& get_hashed_passphrase() { return hashed_passphrase_; }
  const vaulder_passphrase_key& get_passphrase_key() const { return passphrase_key_; }
  const vaulder_master_keys& get_master_keys() const { return master_keys_; }
  // The user's own master keys, for setting up password reset (the questions and answers).
  vaulder_master_keys& get_master_keys() { return master_keys_; }
  const ClearBuffer& get_passphrase_history_package() const { return passphrase_history_; }
  const std::vector<int64_t>& get_passphrase_history_dates() const {
    return passphrase_history_dates_;
  }
  const key_set_array& get_key_sets() const { return key_sets_; }
  int32_t get_key_set_count() const { return static_cast<int32_t>(key_sets_.size()); }
  // Whether key set `key_index` exists: a key index read from stored bytes is checked with it
  // before the key getters below, which take a missing one for a broken invariant.
  bool has_key_set(int32_t key_index) const {
    return key_index >= 0 && key_index < get_key_set_count();
  }
  const ClearBuffer& get_private_data_key() const { return private_data_key_; }
  int32_t get_private_data_key_index() const { return private_data_key_index_; }
  const ClearBuffer& get_private_data_package() const { return private_data_; }

  // Local values.
  int32_t get_change_mark() const { return change_mark_; }
  void set_change_mark(int32_t mark) { change_mark_ = mark; }
  const vaulder_user_trust_path& get_trust_path() const { return trust_path_; }
  vaulder_user_trust_path& get_trust_path() { return trust_path_; }
  bool is_online() const { return online_; }
  void set_online(bool online) { online_ = online; }
  int64_t get_last_activity() const { return last_activity_; }
  int64_t get_last_login() const { return last_login_; }
  int64_t get_last_logout() const { return last_logout_; }
  void set_activity_times(int64_t last_activity, int64_t last_login, int64_t last_logout);
  bool get_officer_view() const { return officer_view_; }
  void set_officer_view(bool officer_view) { officer_view_ = officer_view; }
  // The user interface stores a passphrase it has not applied yet.
  void set_pending_passphrase(const ObfuscatedString& passphrase);
  // When a passphrase is pending: moves it into `out`, wipes the stored form, true.
  // Otherwise false, `out` untouched.
  [[nodiscard]] bool take_pending_passphrase(ObfuscatedString& out);

  // ---- Section path and officer rules ---------------------------------------------------
  // Leading non-empty entries of the section path.
  int32_t get_section_depth() const;
  // Entry n - 1 of the section path, empty when the path is shorter; n >= 1.
  std::string get_level(int32_t n) const;
  std::string get_section() const;
  std::string get_subsection() const;
  bool is_section_security_officer() const;
  bool is_subsection_security_officer() const;
  // True when this officer's section path is a prefix of the other user's (byte-wise).
  bool is_security_officer_for(const vaulder_user& other) const;

  // ---- Private data ---------------------------------------------------------------------
  // Seals one envelope of `object` under a fresh data key wrapped by the current key set's
  // private-data key (members 19 to 21); the private-data timestamp is the server's to set.
  void set_private_data(vaulder_crypto_manager& manager, vaulder_serialized_object* object);
  // The private-data object read with `builder`: true with the object, or true with none when
  // the record holds no private data. The record comes back from the server at every start,
  // so members that disagree, a key index without a key set and bytes that do not open or
  // decode answer false after a log line.
  [[nodiscard]] bool get_private_data(vaulder_crypto_manager& manager,
                                      vaulder_object_builder builder,
                                      std::unique_ptr<vaulder_serialized_object>& out);

  // ---- Passphrase -----------------------------------------------------------------------
  // A new passphrase key for `passphrase`; master keys and history move under it, the
  // hashed passphrase is set anew and the passphrase joins the history. The old passphrase
  // key must be open when there are master keys or a history.
  void change_passphrase(vaulder_crypto_manager& manager, int32_t expiry_days,
                         uint32_t policy_value, const ObfuscatedString& passphrase,
                         platform::Clock& clock = platform::SystemClock());
  // The same passphrase under a new passphrase key (fresh salts for this machine): the hashed
  // passphrase keeps its creation time, expiry and policy snapshot and the history gains no
  // entry, so opening one's record at a login never makes an old passphrase look new.
  void reapply_passphrase(vaulder_crypto_manager& manager, const ObfuscatedString& passphrase);
  // True when the passphrase material may stay as it is for `passphrase`: a sound passphrase
  // key and a verifier of at least the minimum count that `passphrase` matches, its policy MAC
  // holding under that key. Such material is what reapply_passphrase would make but for its
  // salts and counts. Opens the passphrase key (the handle stays cached); false after a log line
  // for a verifier that does not validate.
  [[nodiscard]] bool passphrase_material_current(vaulder_crypto_manager& manager,
                                                 const ObfuscatedString& passphrase);
  void change_passphrase_policy_snapshot(vaulder_crypto_manager& manager,
                                         const ClearBuffer& policy_data);
  // The remembered passphrases and their dates, oldest first (both empty without history).
  void get_passphrase_history(vaulder_crypto_manager& manager,
                              std::vector<ObfuscatedString>& passphrases,
                              std::vector<int64_t>& dates) const;
  // Opens the passphrase key from `passphrase` and the master keys under it; the handles stay
  // cached in the records. Callers validate the typed passphrase first.
  void open_master_keys(vaulder_crypto_manager& manager, const ObfuscatedString& passphrase);
  // Whether `passphrase` opens the master keys (true when the record holds none), without
  // opening them: for a record from the server or the disk, which another machine or an
  // officer's recovery may have put under another passphrase; open_master_keys would stop the
  // program on it. False too for passphrase material the hash refuses. The passphrase key's
  // handle stays cached in the record (open_master_keys then derives nothing again), so a
  // record that answers false is dropped, not kept.
  [[nodiscard]] bool master_keys_open(vaulder_crypto_manager& manager,
                                      const ObfuscatedString& passphrase);
  // Takes the open handle of `opened`, this record's passphrase key as opened elsewhere in the
  // session (the same salt and count), when this record's key is not open; otherwise nothing.
  void adopt_open_passphrase_key(const vaulder_passphrase_key& opened);
  // 0, 1 or 2, once.
  void set_security_level(int32_t level);

  // ---- Key sets -------------------------------------------------------------------------
  // New master keys, every key set moved under them, and a new self-signed key set at the
  // end. `expiry_months`: the key expiry limit, -1 for none.
  void make_key_set(vaulder_crypto_manager& manager, int32_t expiry_months,
                    platform::Clock& clock = platform::SystemClock());
  [[nodiscard]] bool has_usable_key(int32_t expiry_months,
                                    platform::Clock& clock = platform::SystemClock()) const;
  [[nodiscard]] bool has_expired_key(int32_t expiry_months,
                                     platform::Clock& clock = platform::SystemClock()) const;
  // The encryption public key of the newest key set accepted at or before `timestamp`.
  const ClearBuffer& get_encryption_public_key_by_timestamp(int64_t timestamp,
                                                            int32_t* key_index) const;

  // Key accessors: the user must have a key set, and a key index must name one. Private and
  // symmetric keys open through the user's master keys, which must be open.
  const vaulder_key_set& get_key_set(int32_t key_index) const;
  vaulder_key_set& get_key_set(int32_t key_index);
  int32_t get_key_index() const;
  const asymmetric_reference& get_signing_key(vaulder_crypto_manager& manager);
  const asymmetric_reference& get_signing_key(vaulder_crypto_manager& manager, int32_t key_index);
  const ClearBuffer& get_signing_public_key(int32_t key_index) const;
  const asymmetric_reference& get_encryption_key(vaulder_crypto_manager& manager,
                                                 int32_t key_index);
  const ClearBuffer& get_encryption_public_key(int32_t key_index) const;
  const symmetric_reference& get_private_data_symmetric_key(vaulder_crypto_manager& manager);
  const symmetric_reference& get_private_data_symmetric_key(vaulder_crypto_manager& manager,
                                                            int32_t key_index);
  const symmetric_reference& get_local_database_symmetric_key(vaulder_crypto_manager& manager);
  const symmetric_reference& get_local_database_symmetric_key(vaulder_crypto_manager& manager,
                                                              int32_t key_index);
  const symmetric_reference& get_cached_verification_symmetric_key(vaulder_crypto_manager& manager,
                                                                   int32_t key_index);

  // True when the key sets differ in number or at any position.
  [[nodiscard]] bool key_sets_changed(const vaulder_user& other) const;
  // True when this copy is no valid successor of `older`: key sets lost or changed, or added
  // ones stamped outside the two copies' times (with `only_untimestamped`: stamped at all).
  [[nodiscard]] bool key_sets_differ_from(const vaulder_user& older, bool only_untimestamped) const;

  // ---- Key-set signatures ---------------------------------------------------------------
  // This user's signature (kind 2 with `transitive`, else 1) on `other`'s current key set; a
  // copy joins that key set. The caller owns the result.
  std::unique_ptr<vaulder_digital_signature> sign_user_key_set(
      vaulder_user& other, vaulder_crypto_manager& manager, bool transitive,
      platform::Clock& clock = platform::SystemClock());
  // Checks `signature` by `signer` on `target`'s key set `target_key_index`, answering from
  // the cache value under `verifying`'s cached-verification key when it holds; a new cache
  // value sets `*changed`. False after a log line.
  [[nodiscard]] static bool verify_user_key_set_signature_with_caching(
      vaulder_digital_signature& signature, vaulder_crypto_manager& manager,
      const vaulder_user& signer, const vaulder_user& target, int32_t target_key_index,
      vaulder_user& verifying, bool* changed);
  // The self-signature of the current key set, then proof that its signing private key
  // belongs to its signing public key. False after a log line.
  [[nodiscard]] bool verify_key_set_self_signature_with_caching(vaulder_crypto_manager& manager,
                                                                vaulder_user& verifying,
                                                                bool* changed);
  [[nodiscard]] bool verify_key_set_self_signature_encryption_test(vaulder_crypto_manager& manager);

  // ---- Password reset (user_recovery.cpp) -----------------------------------------------
  // Each works on the target's record, which must hold password-reset data. Named users are
  // looked up in `database` as secret-free copies; a key is always addressed to the key set
  // the recipient had at `timestamp`. Every refusal is a broken invariant.
  //
  // Encrypts the reset half for coordinator `coordinator_name`; the target's encryption
  // master key must be open.
  void distribute_password_reset_data(vaulder_crypto_manager& manager,
                                      vaulder_record_database& database,
                                      const std::string& coordinator_name, int64_t timestamp);
  // The target's questions, opened with `coordinator`'s encryption key (its master keys
  // open); `coordinator` must hold a reset half.
  void get_password_reset_questions(vaulder_user& coordinator, vaulder_crypto_manager& manager,
                                    std::vector<ObfuscatedString>& questions) const;
  // Rebuilds the target's encryption master key from `coordinator`'s half and the answers
  // (which the caller has checked) and puts it under `new_passphrase`: new passphrase key,
  // hashed passphrase (now, no expiry, policy 0), no history, every key set signing-key-lost.
  void recover_encryption_master_key_by_password_reset(
      vaulder_crypto_manager& manager, vaulder_user& coordinator,
      const std::vector<ObfuscatedString>& questions, const std::vector<ObfuscatedString>& answers,
      const ObfuscatedString& new_passphrase, platform::Clock& clock = platform::SystemClock());

  // ---- Account recovery (user_recovery.cpp) ----------------------------------------------
  // Whether this user's enrolment must be made again under the office's settings: with
  // recovery off, exactly when the user is enrolled; with it on, when the user is not
  // enrolled, the threshold or agent count differs, or an agent is disabled. An agent the
  // database does not hold (a record the server may have dropped) also makes the enrolment
  // due, after a log line.
  [[nodiscard]] bool requires_account_recovery_enrollment(vaulder_record_database& database,
                                                          bool office_recovery_on,
                                                          int32_t office_threshold,
                                                          int32_t office_agent_count) const;
  // The user must be enrolled (else a broken invariant): the agents in stored order, and for
  // `get_account_recovery_disclosures` whether each has disclosed to `coordinator_name`.
  void get_account_recovery_agents(std::vector<std::string>& names) const;
  void get_account_recovery_disclosures(const std::string& coordinator_name,
                                        std::vector<std::string>& agent_names,
                                        std::vector<bool>& disclosed) const;
  // Splits the encryption master key (open) so that `threshold` of the `agent_count` agents
  // named rebuild it, replacing any earlier enrolment. 0 < threshold <= agent_count and one
  // name per agent, else a broken invariant.
  void enroll_in_account_recovery(vaulder_crypto_manager& manager,
                                  vaulder_record_database& database, int32_t threshold,
                                  int32_t agent_count, const std::vector<std::string>& agent_names,
                                  int64_t timestamp);
  // Run by `agent` (its master keys open) on the enrolled target: withdraws the agent's
  // earlier disclosures, then discloses its share to each coordinator named (none: a
  // withdrawal).
  void disclose_account_recovery_splits(vaulder_crypto_manager& manager,
                                        vaulder_record_database& database, vaulder_user& agent,
                                        const std::vector<std::string>& coordinator_names,
                                        int64_t timestamp);
  // Recombines the shares disclosed to `coordinator` (its master keys open; at least the
  // threshold of them, else a broken invariant) and puts the encryption master key under
  // `new_passphrase`, as the password-reset recovery does.
  void recover_encryption_master_key_by_account_recovery(
      vaulder_crypto_manager& manager, vaulder_user& coordinator,
      const ObfuscatedString& new_passphrase, platform::Clock& clock = platform::SystemClock());

  void bufferize(vaulder_serializer& serializer) override;

 private:
  // The key set of the named user valid at `timestamp`, from a secret-free copy.
  static std::unique_ptr<vaulder_user> key_set_holder(vaulder_record_database& database,
                                                      const std::string& name, int64_t timestamp,
                                                      const vaulder_key_set** key_set);
  // New passphrase key and hashed passphrase for `passphrase`, history emptied.
  void reset_passphrase(vaulder_crypto_manager& manager, const ObfuscatedString& passphrase,
                        platform::Clock& clock);
  void lose_signing_keys();

  vaulder_user(const vaulder_user& other);

  // The key set at `key_index`; no key set, or an index outside them, stops with `function`.
  vaulder_key_set& key_set_at(int32_t key_index, const char* function) const;
  vaulder_key_set& current_key_set(const char* function) const;
  int64_t get_key_timestamp(int32_t key_index) const;
  void require_passphrase_key_open() const;
  // A new passphrase key for `passphrase` with the master keys and history moved under it and
  // the hashed passphrase set with the given values; the history's entries are unchanged.
  void rekey_passphrase(vaulder_crypto_manager& manager, const ObfuscatedString& passphrase,
                        int64_t creation_time, int32_t expiry_days, uint32_t policy_value);

  // Serialized.
  std::string user_name_;
  int64_t timestamp_ = 0;
  int32_t private_data_timestamp_ = 0;
  std::string office_name_;
  std::string full_name_;
  std::string description_;
  std::string email_;
  std::string phone_;
  bool enabled_ = true;
  bool security_officer_ = false;
  std::vector<std::string> section_path_;
  vaulder_hashed_passphrase hashed_passphrase_;
  vaulder_passphrase_key passphrase_key_;
  ClearBuffer passphrase_history_;
  std::vector<int64_t> passphrase_history_dates_;
  int32_t security_level_ = -1;
  vaulder_master_keys master_keys_;
  key_set_array key_sets_;
  ClearBuffer private_data_key_;
  int32_t private_data_key_index_ = -1;
  ClearBuffer private_data_;

  // Local.
  int32_t change_mark_ = kUnchanged;
  vaulder_user_trust_path trust_path_;
  std::string status_text_;
  bool online_ = false;
  int64_t last_activity_ = 0;
  int64_t last_login_ = 0;
  int64_t last_logout_ = 0;
  bool officer_view_ = false;
  ProtectedBuffer pending_passphrase_;
};

#endif  // ENGINE_RECORDS_USER_H
