// The office a test peer serves: its users, made with the record code on the engine library
// (real keys, passphrases and key-set signatures), the server timestamps it hands out, its
// database magic number and the users' presence records.
//
// Users are named "user01", "user02", ...; user01 is a security officer and has signed every
// other user's key set (transitive trust), and each other user has signed the next one's.
// office_options change that for the login checks' fixtures (per member: officer flag,
// section path, no key set yet, keys and passphrase made at a chosen time, password-reset
// enrolment, disabled; per office: no office data, no key-set signatures), and its record
// makers give the objects of the user interface's classes where the office would hold byte
// buffers.
// user01 has also signed the office data (at the office's level) and the share groups: a
// covered group "Everyone" (every user a reader, user01 manager) and a group "Officers" with
// its own signature. Every user holds private data about each object id 1 to object_count.
// Every record carries a server timestamp of its own, all of them distinct and rising in
// creation order, so that a synchronisation can page through them by timestamp. Server times
// (audits, presence, private data, the signatures the office makes) come from its clock: a
// fixed time unless the options ask for the real clock; a signature is never dated before the
// key sets it joins. The users' records name the office as its clients know it, lower-cased.
//
// Objects 1 to object_count are made with the record code's actions, as the members' clients
// would make them, and held as the server holds them (every member's key entry, no local
// key): user k creates object k (round the users), shared with every user (manager: the
// creator; authors: the others), except that every third object leaves out the member before
// its creator in an office of four or more; all objects of one creator carry one object key,
// wrapped once for each member (object_records holds equal entries once); the next user adds a full
// version in two chunks, the one after a delta version in one chunk, so that every object carries
// audits by several users. The last object also has a third version that the creator's next user
// has created but not uploaded yet. The content of each version is a byte pattern of the version's
// size.
//
// Threads: connections of several transport threads share one office; every member is
// guarded by `mutex_`, and what the office hands out are copies.
#ifndef TESTING_PEER_PEER_OFFICE_H
#define TESTING_PEER_PEER_OFFICE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/records/chat_session.h"
#include "engine/records/object.h"
#include "engine/records/object_private_data.h"
#include "engine/records/office_data.h"
#include "engine/records/share_groups.h"
#include "engine/records/testing/memory_database.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/transport/message_queue.h"
#include "testing/peer/content_blocks.h"
#include "testing/peer/object_records.h"

namespace vaulder::test_peer {

// The server time of an office whose options keep the default fixed time: 2023-11-14.
inline constexpr int64_t kFixedServerTime = 1700000000;

// Names of the office and its users as the server compares them: without regard to case
// (clients send them lower-cased).
bool same_name(const std::string& first, const std::string& second);

// What one member's record looks like to the login checks.
struct member_options {
  // A security officer (by default user01 alone is one).
  std::optional<bool> officer;
  std::vector<std::string> section_path;
  // A member who has never logged in: a passphrase but no key set yet.
  bool without_key_set = false;
  // When the key set and the passphrase were made, for expired keys and passphrases (0: when
  // the office is made, by the real clock: a fixed server time lies years back, and under a
  // key-expiry limit every key made then would be expired, the root's too, leaving everybody
  // untrusted).
  int64_t key_time = 0;
  // Enrolled in password reset (its encryption master key split under questions).
  bool password_reset_enrolled = false;
  // The members (with key sets) holding the other half of the enrolled user's password reset.
  std::vector<std::string> password_reset_coordinators;
  // Enrolled in account recovery with these agents (members with key sets), any
  // `account_recovery_threshold` of whom disclose enough.
  std::vector<std::string> account_recovery_agents;
  int32_t account_recovery_threshold = 1;
  bool disabled = false;
  // The record's full name and e-mail address (none by default), for what reaches a member
  // by mail.
  std::string full_name;
  std::string email;
};

// What the office puts where a client keeps objects of the user interface's classes. The
// peer links none of those classes: a test that runs a client with them plugs in makers of
// those objects. Each default makes the ClearBuffer text named beside it.
struct record_makers {
  using object_ptr = std::unique_ptr<vaulder_serialized_object>;
  // The office options object inside the office data ("office options of <office>").
  std::function<object_ptr(const std::string& office_name)> office_options;
  // A user's options object, kept as the user's private data (default: none, so the client
  // shows its default options).
  std::function<object_ptr(const std::string& user_name)> user_options;
  // Per object type, from the text naming the object ("object 3", "document 5"): its header
  // ("header of <text>") and metadata ("metadata of <text>").
  std::function<object_ptr(uint32_t type, const std::string& text)> header;
  std::function<object_ptr(uint32_t type, const std::string& text)> metadata;
  // A version's metadata ("version metadata"), given the object type and the version kind.
  std::function<object_ptr(uint32_t type, uint32_t kind)> version_metadata;
  // A member's private data of an object ("notes of <user> on object <id>").
  std::function<object_ptr(uint32_t type, const std::string& user_name, uint64_t id)> private_data;
  // The texts an object's unique id is made from, as the client's unique-id callback derives
  // them from the header the header maker gives for the same text (default: the text alone).
  std::function<std::vector<std::string>(uint32_t type, const std::string& text)> unique_id_texts;
  // The passphrase rules of the office policy, as the client takes their snapshot: every
  // member's passphrase was set under them (default: none, snapshot 0, a passphrase set before
  // any policy, which a client with a policy that forces upgrades asks to check again).
  std::function<ClearBuffer()> passphrase_policy;
};

struct office_options {
  std::string office_name = "Orrinvale Office";
  int32_t level = 0;  // the office's security level, 0..2
  int32_t user_count = 3;
  int32_t object_count = 2;
  record_makers makers;
  // Per user name; members not named keep the defaults.
  std::map<std::string, member_options> members;
  // An office whose security officer has not yet set office data.
  bool with_office_data = true;
  // Without them nobody's key set is signed by another member (each key set still carries
  // its own self-signature).
  bool with_key_set_signatures = true;
  // Each user's passphrase, asked once per user when the office is made (none: "passphrase of
  // <name>").
  std::function<std::string(const std::string& user_name)> passphrase_text;
  // The server's clock: this fixed time (Unix seconds), or the real clock when 0. Tests keep
  // the fixed time so that what they read back does not depend on when they run.
  int64_t fixed_time = kFixedServerTime;
};

class office {
 public:
  // The first server timestamp the office gives.
  static constexpr int64_t kFirstTimestamp = 1000;
  // The server time of an office whose options keep the default fixed time.
  static constexpr int64_t kServerTime = kFixedServerTime;

  explicit office(const office_options& options);
  office(const office&) = delete;
  office& operator=(const office&) = delete;

  const std::string& name() const { return options_.office_name; }
  int32_t level() const { return options_.level; }
  static std::string user_name(int32_t index);  // "user01" for index 0
  ObfuscatedString passphrase(const std::string& user_name) const;

  // The server's time now: the options' fixed time, else the real clock; while this thread
  // holds a request_time, the time that took, so that one request stamps its records and its
  // answer alike.
  int64_t server_time() const;
  // Fixes the server time at `time` from now on (0: the real clock): a test walks its office
  // through time, which then stamps what happens next, without waiting.
  void set_fixed_time(int64_t time) { fixed_time_.store(time); }
  class request_time {
   public:
    explicit request_time(const office& office);
    ~request_time();
    request_time(const request_time&) = delete;
    request_time& operator=(const request_time&) = delete;

   private:
    int64_t outer_;  // the time an enclosing request_time pinned (0: none)
  };

  // The number the server's database is known by; the authentication answer carries it.
  int64_t magic_number() const;
  void set_magic_number(int64_t magic_number);

  // A full copy (secrets included) of the office's record of `user_name` (in any case), or
  // null.
  std::unique_ptr<vaulder_user> find_user(const std::string& user_name) const;
  // The records of the users stamped after `timestamp`, oldest first, at most `count`, as
  // `reader` may see them: its own record whole, the others as secret-free copies that keep
  // the master keys' non-secret part (vaulder_user::clone_public: who is enrolled, who
  // coordinates, which agent disclosed to whom). `more` is set when further users were left
  // out.
  std::vector<std::unique_ptr<vaulder_user>> users_after(int64_t timestamp, size_t count,
                                                         const std::string& reader,
                                                         bool* more) const;
  // Every user's presence record, and those of the users connected now (what a
  // synchronisation tells a client logging in).
  std::vector<std::unique_ptr<vaulder_user_activity>> activities() const;
  std::vector<std::unique_ptr<vaulder_user_activity>> online_activities() const;
  // Copies of the office data and share groups, and their fingerprints.
  void get_office_data(vaulder_office_data& out) const;
  void get_share_groups(vaulder_share_groups& out) const;
  void get_office_data_digest(ClearBuffer& digest);
  void get_share_groups_digest(ClearBuffer& digest);
  // `owner`'s private-data records of objects it may see, stamped after `timestamp`, oldest
  // first, at most `count`; `more` as in users_after.
  std::vector<std::unique_ptr<vaulder_object_private_data>> private_data_after(
      const std::string& owner, int64_t timestamp, size_t count, bool* more);
  // ---- Objects (peer_objects.cpp) ----
  // An object a synchronisation lists: its id and server timestamp; `deleted` when it is gone.
  struct changed_object {
    uint64_t id;
    int64_t timestamp;
    bool deleted;
  };
  using object_action = std::function<void(vaulder_object&, vaulder_user&)>;

  // The objects `reader` may see (it has a key entry) and the deleted ones, stamped after
  // `timestamp`, oldest first, at most `count`; `more` as in users_after.
  std::vector<changed_object> objects_after(int64_t timestamp, size_t count,
                                            const std::string& reader, bool* more) const;
  // What `reader` gets of object `id` when it holds audits up to `newest_audit_number`: the
  // whole record without the server's synchronized sizes for 0, else the change after that
  // audit; null when `reader` may not see the object. False when the number is no audit of
  // the object (above its newest, or below 0).
  [[nodiscard]] bool object_for(uint64_t id, int32_t newest_audit_number, const std::string& reader,
                                std::unique_ptr<vaulder_object>& out) const;
  // The record as a reader gets it whole, or null for an object the office does not hold.
  std::unique_ptr<vaulder_object> object_copy(uint64_t id) const;
  // The key entries the server holds: each once, however many objects carry it.
  size_t held_key_entries() const;
  // The content of version `version_id` of object `id` as the server holds it (empty when
  // none).
  std::vector<uint8_t> version_content(uint64_t id, uint32_t version_id) const;

  // The change that `actor`'s client makes by applying `action` to its copy of object `id`
  // (with its key localized), not yet sent: what a request to the server would carry.
  std::unique_ptr<vaulder_object> prepare_change(uint64_t id, const std::string& actor,
                                                 const object_action& action);
  // Applies `action` by `actor` to object `id` and takes the change at once, as if another
  // member's client had sent it; versions it adds get the pattern content of their size.
  void change_object(uint64_t id, const std::string& actor, const object_action& action);
  // What a member other than the sender hears of created, changed or deleted objects: the
  // records as that member gets them.
  struct object_notice {
    std::string reader;
    std::vector<std::unique_ptr<vaulder_object>> objects;  // created or changed ones
    std::vector<uint64_t> object_ids;                      // deleted ones
  };
  // Takes an upload from `sender`: every audit of `change` must name the sender, the merge
  // must pass the record code's checks, and `chunk` must be what the change adds to the
  // object's newest version; it is appended to that version's content. On success the object
  // gets the next timestamp (answered in `timestamp`) and its new audits the server time, and
  // the other members who share it get the change in `notices` as after a modify request;
  // else `refusal` says why and nothing changes. The chunk's `chunk_size` bytes at `chunk` are
  // copied.
  [[nodiscard]] bool accept_upload(const std::string& sender, const vaulder_object& change,
                                   const uint8_t* chunk, uint32_t chunk_size, int64_t* timestamp,
                                   std::string* refusal, std::vector<object_notice>* notices);
  // The most bytes one read gives: its answer, with the answer's other fields, must fit in
  // one message.
  static constexpr uint64_t kMaximumReadBytes = vaulder::kMaximumMessageSize - 4096;
  // The bytes [offset, offset + length) of each version, in order, into `out`; false when
  // `reader` may not see the object, the arrays differ in length, a version or range is not
  // held, or they come to more than kMaximumReadBytes.
  [[nodiscard]] bool read_versions(uint64_t id, const std::string& reader,
                                   const std::vector<int32_t>& version_ids,
                                   const std::vector<int64_t>& offsets,
                                   const std::vector<uint32_t>& lengths, ClearBuffer& out) const;
  // A new document of `creator` with no version yet, shared with every user (the creator its
  // manager, the others authors) under the next free id above every object so far; its id.
  uint64_t create_document(const std::string& creator);
  // `actor` locks object `id` and creates version `*version_id` of it (a delta of `parent`, 0:
  // full), still without content, as that user's client would ask the server to.
  void create_version(uint64_t id, const std::string& actor, uint32_t parent, uint32_t* version_id);
  // Deletes object `id` for everyone, with a new timestamp.
  void delete_object(uint64_t id);

  // ---- The members' object requests (peer_object_requests.cpp) ----
  // Each checks what `sender` sent as the server would, with the record code, and takes all of
  // it or nothing; false after setting `refusal`. What other members must hear of comes back
  // in `notices` (object_notice, above).
  // New objects of the sender's (every audit signed by the sender, the record code's checks
  // passed), none of whose unique ids is stored already unless its flag says the client
  // makes such objects itself; the sender's private data of them (object id 0) taken with
  // them. New ids, timestamps and private-data timestamps (0 where none) are answered.
  [[nodiscard]] bool create_objects(
      const std::string& sender, const std::vector<std::unique_ptr<vaulder_object>>& objects,
      const std::vector<bool>& flags,
      const std::vector<std::unique_ptr<vaulder_object_private_data>>& private_data,
      std::vector<uint64_t>* ids, std::vector<int64_t>* timestamps,
      std::vector<int64_t>* private_data_timestamps, std::string* refusal,
      std::vector<object_notice>* notices);
  // Changes by the sender of objects it may see, each merged with the record code's checks
  // (signatures and the rights of each audit: who may lock, unlock, override a lock, change
  // the metadata or the share list, unshare); a new unique id must not be another stored
  // object's unless the change's flag says so.
  [[nodiscard]] bool modify_objects(
      const std::string& sender, const std::vector<std::unique_ptr<vaulder_object>>& changes,
      const std::vector<bool>& flags,
      const std::vector<std::unique_ptr<vaulder_object_private_data>>& private_data,
      std::vector<int64_t>* timestamps, std::vector<int64_t>* private_data_timestamps,
      std::string* refusal, std::vector<object_notice>* notices);
  // The sender's private data of objects it may see, each under a new timestamp.
  [[nodiscard]] bool set_object_private_data(
      const std::string& sender,
      const std::vector<std::unique_ptr<vaulder_object_private_data>>& records,
      std::vector<int64_t>* timestamps, std::string* refusal);
  // Objects the sender may delete (the share list's delete right); the deletion's timestamp.
  [[nodiscard]] bool delete_objects(const std::string& sender, const std::vector<uint64_t>& ids,
                                    int64_t* timestamp, std::string* refusal,
                                    std::vector<object_notice>* notices);
  // `owner`'s private data of object `id`, or null.
  std::unique_ptr<vaulder_object_private_data> object_private_data(const std::string& owner,
                                                                   uint64_t id);
  // The newest timestamp given so far.
  int64_t last_timestamp() const;
  // The time of the audits the office takes from now on and answers with (the server's time
  // until set, and again after 0): a server may choose any, since an audit's time lies outside
  // what its signature covers.
  void set_audit_time(int64_t time);
  int64_t audit_time() const;

  // A connection of `user_name` has logged in with `status_text`: the user is online (last
  // login and activity at the server time) with that status.
  void log_in(const std::string& user_name, const std::string& status_text);
  // A connection of `user_name` has ended; true when it was the user's last one, and the user
  // is offline now (last logout at the server time, no status text).
  bool log_out(const std::string& user_name);
  // A copy of `user_name`'s presence record, or null.
  std::unique_ptr<vaulder_user_activity> activity(const std::string& user_name) const;
  // Every user's name, ascending.
  std::vector<std::string> user_names() const;
  // `user_name`'s record as `reader` gets it (whole for the user itself, else as in
  // users_after), or null.
  std::unique_ptr<vaulder_user> user_for(const std::string& user_name,
                                         const std::string& reader) const;
  // `user_name` has changed its status to `text`: its last activity is the server time.
  void set_status_text(const std::string& user_name, const std::string& text);

  // ---- The users' requests (peer_office_users.cpp) ----
  // Each checks what `sender` (the logged-in user) sent as the server would, with the record
  // code, and stores it (user records with a new timestamp, answered); false after setting
  // `refusal`, with nothing changed.
  //
  // The sender's own record, whole (passphrase verifier present, key sets a valid successor of
  // the stored ones); with office data, that data as set_office_data checks it, but verified
  // against the key set the new record brings.
  [[nodiscard]] bool modify_user(const std::string& sender, const vaulder_user& record,
                                 const vaulder_office_data* office_data, const ClearBuffer& digest,
                                 int64_t* timestamp, std::string* refusal);
  // A whole record of a stored user (key recovery); with `officer_only` the sender must be a
  // security officer over that user.
  [[nodiscard]] bool replace_user(const std::string& sender, const vaulder_user& record,
                                  bool officer_only, int64_t* timestamp, std::string* refusal);
  // The target's whole record for a security officer over it or an agent of its account
  // recovery, when `timestamp` is the stored record's; null after setting `refusal`.
  std::unique_ptr<vaulder_user> recovery_material(const std::string& sender,
                                                  const std::string& target, int64_t timestamp,
                                                  std::string* refusal);
  // The private data the sender's record carries, under the next revision (answered).
  [[nodiscard]] bool set_user_private_data(const std::string& sender, const vaulder_user& record,
                                           int32_t* revision, std::string* refusal);
  // Signatures by the sender on other users' current key sets, each verified, all or none;
  // one new timestamp per signature, or 0 and the record (as in users_after) when the client's
  // last known timestamp is older than the target's record.
  [[nodiscard]] bool add_key_signatures(
      const std::string& sender, int64_t last_known_timestamp,
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      std::vector<int64_t>* timestamps, std::vector<std::unique_ptr<vaulder_user>>* full_users,
      std::string* refusal);
  // Signed by the sender, a security officer, over the digest of what is stored now.
  [[nodiscard]] bool set_share_groups(const std::string& sender,
                                      const vaulder_share_groups& share_groups,
                                      const ClearBuffer& digest, std::string* refusal);
  [[nodiscard]] bool set_office_data(const std::string& sender,
                                     const vaulder_office_data& office_data,
                                     const ClearBuffer& digest, std::string* refusal);

  // Created users (absent here, whole) and changed ones (their managed members taken), each
  // under a security officer over it, and the log object, a new object of the sender's; the
  // users' new timestamps and the log's id and timestamp. A user named as reserved is
  // refused with a text for the user (`for_the_user`).
  [[nodiscard]] bool manage_users(const std::string& sender,
                                  const std::vector<std::unique_ptr<vaulder_user>>& users,
                                  const vaulder_object& log_object,
                                  std::vector<int64_t>* timestamps, uint64_t* log_object_id,
                                  int64_t* log_object_timestamp, std::string* refusal,
                                  bool* for_the_user);
  void set_reserved_user_name(const std::string& name);

  // ---- Live chats (peer_office_chat.cpp) ----
  // The server relays chats without their key: it knows each chat's members only. A chat
  // opened by `sender` must name the sender as its opener, have at least two participants the
  // office knows, one sharing-key entry for each of the others, and verify as the opener's
  // signature; it gets the next chat id (set in `session` and answered) and `others` the
  // participants to tell. False after setting `refusal`.
  [[nodiscard]] bool open_chat(const std::string& sender, vaulder_chat_session& session,
                               uint64_t* chat_id, std::vector<std::string>* others,
                               std::string* refusal);
  // A message from `sender`, a member of chat `chat_id`: `others` the members to tell.
  [[nodiscard]] bool chat_message(const std::string& sender, uint64_t chat_id,
                                  std::vector<std::string>* others, std::string* refusal);
  // `sender` leaves chat `chat_id`, whose remaining members are `others`.
  [[nodiscard]] bool leave_chat(const std::string& sender, uint64_t chat_id,
                                std::vector<std::string>* others, std::string* refusal);
  // The session `opener`'s client would send for `names`, signed, its chat key held in
  // manager(), registered under the next chat id: what a test forges a member's chat from.
  std::unique_ptr<vaulder_chat_session> make_chat_session(const std::string& opener,
                                                          const std::vector<std::string>& names);

  // A new server timestamp, above every one given so far.
  int64_t next_timestamp();
  // True for 0 and for every timestamp the office has given.
  bool gave_timestamp(int64_t timestamp) const;

  // The objects the record makers give (their defaults where a maker is not set).
  std::unique_ptr<vaulder_serialized_object> make_header(uint32_t type,
                                                         const std::string& text) const;
  std::unique_ptr<vaulder_serialized_object> make_metadata(uint32_t type,
                                                           const std::string& text) const;
  std::unique_ptr<vaulder_serialized_object> make_version_metadata(uint32_t type,
                                                                   uint32_t kind) const;
  std::vector<std::string> make_unique_id_texts(uint32_t type, const std::string& text) const;

  // Marks `user_name`'s newest key set as recovered (a password reset or an account recovery
  // made it: it can no longer sign), with a new timestamp on the user's record.
  void mark_key_set_recovered(const std::string& user_name);

  // The office's own crypto manager, whose session holds the users' opened keys.
  vaulder_crypto_manager& manager() { return manager_; }

 private:
  int64_t next_timestamp_locked();
  // When `signers`' signature over key sets or office records is made: the server time, or
  // the newest of their key sets' making when that is later.
  int64_t signing_time_locked(const std::vector<std::string>& signers) const;
  void make_users();
  void make_office_data();
  void make_share_groups();
  void make_private_data();
  void make_objects();
  // Under mutex_: the change of `action` by `actor` on its localized copy of object `id` (a new
  // object when the office holds none), and the server's merge of a change. `making`: while the
  // office makes its objects, from a copy of its own checked record.
  std::unique_ptr<vaulder_object> prepare_locked(uint64_t id, const std::string& actor,
                                                 const object_action& action, bool making = false);
  // The server's record with `change` merged in, the change stamped with the next timestamp
  // and its audits with the server time; null after setting `refusal`. Stores nothing.
  std::unique_ptr<vaulder_object> merged_locked(vaulder_object& change, std::string* refusal);
  [[nodiscard]] bool accept_locked(vaulder_object& change, std::string* refusal);
  // Makes `o` as `creator`'s new object with the key of `source`, a record of the creator's
  // that holds an entry for every member, instead of a new one: see make_objects.
  void reuse_object_key(vaulder_object& o, vaulder_user& creator, const vaulder_object& source,
                        const vaulder_object_share_list& list, int64_t share_time,
                        const vaulder_object_unique_id& unique_id,
                        vaulder_serialized_object& header, vaulder_serialized_object& metadata);
  // Gives each version of object `id` without content the pattern of its size.
  void add_contents_locked(uint64_t id);
  // True when the version has content and [offset, offset + length) lies within it.
  [[nodiscard]] bool holds_range_locked(uint64_t id, uint32_t version_id, int64_t offset,
                                        uint32_t length) const;
  // Appends bytes [offset, offset + length) of the version's content to `out`; the range must
  // be held (holds_range_locked).
  void append_content_locked(uint64_t id, uint32_t version_id, uint64_t offset, uint32_t length,
                             ClearBuffer& out) const;
  vaulder_user& user_locked(const std::string& user_name) const;
  // The user, its keys open in the office's session for acting as it.
  vaulder_user& acting_user_locked(const std::string& user_name);
  // Drops the key sets' handles of users past the first kOpenUsers once the office has acted
  // as them: each opened asymmetric key holds an engine session of its own, and the engine
  // library's session table holds 100, so a large office cannot keep every user open. The
  // passphrase and master keys, which hold none, stay open; acting again reopens the key sets
  // from them.
  void close_keys_locked(const std::string& user_name);
  static constexpr size_t kOpenUsers = 10;
  // The index of the user in users_, users_.size() when absent; the second ignores case.
  size_t user_index_locked(const std::string& user_name) const;
  size_t user_index_any_case_locked(const std::string& user_name) const;
  // A copy of `record` of a stored user under the stored record's spelling of the office
  // name, which the server compares without regard to case.
  std::unique_ptr<vaulder_user> named_as_stored_locked(const vaulder_user& record) const;
  // Replaces the stored record of the same name with `record`, stamped anew; the timestamp.
  int64_t store_user_locked(std::unique_ptr<vaulder_user> record);
  [[nodiscard]] bool verifies_office_data_locked(const std::string& sender,
                                                 const vaulder_office_data& office_data,
                                                 const ClearBuffer& digest, std::string* refusal);
  // The record of object `id` as held (object_records::bare) when `reader` may see it (has a
  // key entry), else null.
  const vaulder_object* visible_locked(uint64_t id, const std::string& reader) const;
  // Whether another stored object than `id` carries `unique_id` (never for a null id).
  // The notices of changes to the objects in `before` (their records before the change) for
  // every member but `sender`.
  void change_notices_locked(const std::string& sender,
                             const std::map<uint64_t, std::unique_ptr<vaulder_object>>& before,
                             std::vector<object_notice>* notices) const;
  bool unique_id_taken_locked(const vaulder_object_unique_id& unique_id, uint64_t id) const;
  // Stores `record` for its owner and object under a new timestamp, replacing the older one.
  int64_t store_private_data_locked(const vaulder_object_private_data& record, uint64_t id);
  // The office's own record of made_private_data_owners_[rank] about object `index` + 1,
  // encrypted now with the owner's keys (opened by the caller: acting_user_locked) and held
  // from now on like a record the owner stored, so that it reads the same every time.
  const vaulder_object_private_data& hold_made_private_data_locked(vaulder_user& owner, size_t rank,
                                                                   size_t index);
  // The rank of `owner` among made_private_data_owners_, or their count.
  size_t made_private_data_rank_locked(const std::string& owner) const;
  // Every record of `owner` hold_made_private_data_locked has not made yet, made now, while
  // the stored record still opens with the office's passphrase for him.
  void hold_all_made_private_data_locked(const std::string& owner);
  // The members of chat `chat_id` when `member` is one of them, else null.
  std::set<std::string>* chat_members_locked(uint64_t chat_id, const std::string& member);

  const office_options options_;
  // The fixed server time (0: the real clock); set_fixed_time moves it.
  std::atomic<int64_t> fixed_time_;
  vaulder_crypto_manager manager_{0};
  // The passphrases options_.passphrase_text made, by user (fixed once the office is made).
  std::map<std::string, std::string> made_passphrases_;
  // When each user's key set was made (fixed once the office is made).
  std::map<std::string, int64_t> key_times_;

  mutable std::mutex mutex_;
  int64_t magic_number_ = 0;
  int64_t last_timestamp_ = kFirstTimestamp - 1;
  int64_t audit_time_ = 0;                            // 0: server_time()
  std::vector<std::unique_ptr<vaulder_user>> users_;  // ascending by timestamp
  std::vector<std::unique_ptr<vaulder_user_activity>> activities_;
  std::map<std::string, int> connections_;  // logged-in connections by user (0: none)
  vaulder_office_data office_data_;
  vaulder_share_groups share_groups_;
  // Private data of objects. The office's own (every member with a key set about each object
  // it made) is made when first asked for: owner `rank` (of made_private_data_owners_) about
  // object j + 1 carries timestamp made_private_data_first_ + j * owners + rank. What the
  // members stored, and the office's own once made, is held by owner and timestamp, and its
  // timestamp by owner and object (which also marks the office's own record of that pair as
  // made or replaced).
  std::vector<std::string> made_private_data_owners_;
  size_t made_private_data_objects_ = 0;
  int64_t made_private_data_first_ = 0;
  std::map<std::string, std::map<int64_t, std::unique_ptr<vaulder_object_private_data>>>
      private_data_;
  std::map<std::pair<std::string, uint64_t>, int64_t> private_data_stamps_;
  // The users' records, for the record code's signature and right checks.
  records_testing::memory_database database_;
  std::string reserved_user_name_;
  object_records objects_;               // the server's records by id
  std::map<uint64_t, int64_t> deleted_;  // id -> timestamp of deletion
  uint64_t last_chat_id_ = 0;
  std::map<uint64_t, std::set<std::string>> chats_;  // members by chat id
  // Version contents by object id and version id: what the members uploaded, and the sizes of
  // the versions whose content is the office's pattern, made when read and never held (the
  // patterns of a large office would not fit in memory).
  // An uploaded version's bytes, copied into blocks that grow with what is held (content_blocks.h):
  // a chunk is copied once, nothing held is copied again, and a large content's pages were
  // made before the copy.
  class held_content {
   public:
    uint64_t size() const { return size_; }
    void append(const uint8_t* bytes, size_t n);
    // Appends [start, start + length) to `out`; the range must lie within size().
    void read(uint64_t start, uint64_t length, ClearBuffer& out) const;
    std::vector<uint8_t> all() const;

   private:
    std::vector<std::unique_ptr<content_block>> blocks_;
    size_t last_used_ = 0;  // bytes of the last block in use
    // The held bytes as runs within the blocks, and where each run starts in the content.
    std::vector<std::pair<const uint8_t*, size_t>> runs_;
    std::vector<uint64_t> starts_;
    uint64_t size_ = 0;
  };
  std::map<uint64_t, std::map<uint32_t, held_content>> contents_;
  std::map<uint64_t, std::map<uint32_t, int64_t>> pattern_sizes_;
};

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_PEER_OFFICE_H
