// vaulder_chat_session: one live chat. The user who opens it (the opener) makes a fresh chat
// key, wraps it under a per-chat sharing key, wraps the sharing key for every other
// participant and signs the participant list; every participant checks that signature before
// taking the key, and every chat message is sealed under the chat key.
//
// Serialized form (class tag 71, versions 2..2), members in this order:
//   1 chat id                    varint64 (the server's; 0 until it answers)
//   2 opener index               varint32 (signed; -1 until set): the opener's position in 3
//   3 participant names          string array, sorted without regard to letter case
//   4 participant key indexes    varint32 array, one per name: the opener's current key set
//                                (its signing key), for the others the key set whose
//                                encryption key received the sharing key
//   5 wrapped chat key           ClearBuffer (embedded, tag 89): the chat key under the
//                                sharing key
//   6 object keys                object array of vaulder_object_key (tag 11): the sharing key
//                                for each participant but the opener, in participant order;
//                                recipient = participant, sharer = opener. No null element.
//   7 signature                  embedded vaulder_digital_signature (tag 26), kind 0, by the
//                                opener over the session digest
// Session digest, with the hash of the opener's security level: opener index (4 bytes LE);
// for each participant in order its name's bytes (no length, no terminator) and its key index
// (4 bytes LE); the wrapped chat key's bytes.
//
// A session arrives from other members through the server, so what checks it (the signature,
// the key, the trust level, the messages) answers false after a log line rather than stopping
// the client; only misuse by the client's own code is a broken invariant.
//
// Not locked: the engine client keeps its sessions under its own lock.
#ifndef ENGINE_RECORDS_CHAT_SESSION_H
#define ENGINE_RECORDS_CHAT_SESSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/object_key.h"
#include "engine/records/record_database.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"
#include "platform/clock.h"

class vaulder_chat_session : public vaulder::serialized_class<vaulder_chat_session, 71, 2, 2> {
 public:
  using symmetric_reference = vaulder::crypto::reference<vaulder::crypto::symmetric_key_data>;

  vaulder_chat_session() = default;
  vaulder_chat_session(const vaulder_chat_session&) = delete;
  vaulder_chat_session& operator=(const vaulder_chat_session&) = delete;
  ~vaulder_chat_session() override;

  // The opener's name; an opener index that names no participant is a broken invariant.
  std::string get_open_username() const;
  // True when a participant's name equals `name` exactly (byte-wise, case-sensitive).
  [[nodiscard]] bool is_participant(const std::string& name) const;

  // Makes and distributes a new chat key for `names` (the opener among them), as `opener`,
  // whose master keys are open; each other participant's key is the key set it had at
  // `timestamp`. The session must be new. Names the database lacks, participants without key
  // sets and an opener not among the names are broken invariants. A participant's public key
  // that the engine refuses (a damaged record of another member) gives false after a log line,
  // with no participant entry and no chat key kept: the session must not be sent.
  [[nodiscard]] bool set_shared_key(const std::vector<std::string>& names, vaulder_user& opener,
                                    vaulder_crypto_manager& manager, int64_t timestamp,
                                    vaulder_record_database& database,
                                    platform::Clock& clock = platform::SystemClock());
  // The chat key for `user` (a participant other than the opener, its master keys open):
  // true with the key held in the session once the signature verifies and the user's entry
  // opens. False after a log line otherwise.
  [[nodiscard]] bool get_shared_key(vaulder_record_database& database, vaulder_user& user,
                                    vaulder_crypto_manager& manager);
  // The opener's signature over the session digest; false after a log line.
  [[nodiscard]] bool verify_signature(vaulder_crypto_manager& manager,
                                      vaulder_record_database& database);
  // The lowest trust level of the participants (1 Untrusted, 2 Indirectly trusted, 3 Fully
  // trusted); a participant whose current key set is not the one recorded counts as
  // untrusted. False after a log line when the participants do not fit the database.
  [[nodiscard]] bool get_trust_level(vaulder_record_database& database, int32_t* level) const;

  // A chat message: `encrypted`, sealed under the chat key, read with `builder` as class
  // `class_tag`. False after a log line when it does not open or decode. The chat key must be
  // held and of the manager's open session (else a broken invariant).
  [[nodiscard]] bool get_object_with_key(vaulder_crypto_manager& manager,
                                         const ClearBuffer& encrypted,
                                         vaulder_object_builder builder, uint32_t class_tag,
                                         std::unique_ptr<vaulder_serialized_object>& out) const;
  // Seals `object` (required) under the chat key (held, of the open session) into `out`.
  void set_object_with_key(vaulder_crypto_manager& manager, vaulder_serialized_object* object,
                           ClearBuffer& out) const;

  // Deletes every entry of the object keys, once the chat key is in hand.
  void remove_all_participant_keys();

  uint64_t get_chat_id() const { return chat_id_; }
  void set_chat_id(uint64_t chat_id) { chat_id_ = chat_id; }
  int32_t get_opener_index() const { return opener_index_; }
  const std::vector<std::string>& get_participant_names() const { return participant_names_; }
  const std::vector<int32_t>& get_participant_key_indexes() const {
    return participant_key_indexes_;
  }
  const ClearBuffer& get_wrapped_chat_key() const { return wrapped_chat_key_; }
  const std::vector<std::unique_ptr<vaulder_object_key>>& get_object_keys() const {
    return object_keys_;
  }
  const vaulder_digital_signature& get_signature() const { return signature_; }
  const symmetric_reference& get_chat_key() const { return chat_key_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  void get_digest(vaulder_crypto_manager& manager, int32_t level, ClearBuffer& digest) const;
  // The opener's record when the opener index names a participant and the database holds
  // it; null after a log line naming `method` otherwise.
  std::unique_ptr<vaulder_user> find_opener(vaulder_record_database& database,
                                            const char* method) const;
  // The chat key must be held and of the manager's open session.
  void require_chat_key(const char* method) const;

  uint64_t chat_id_ = 0;
  int32_t opener_index_ = -1;
  std::vector<std::string> participant_names_;
  std::vector<int32_t> participant_key_indexes_;
  ClearBuffer wrapped_chat_key_;
  std::vector<std::unique_ptr<vaulder_object_key>> object_keys_;
  vaulder_digital_signature signature_;

  // Not serialized.
  symmetric_reference chat_key_;
};

#endif  // ENGINE_RECORDS_CHAT_SESSION_H
