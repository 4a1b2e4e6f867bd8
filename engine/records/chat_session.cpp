/*
 * Opens a chat by making a chat key and passing it to the other participants through one sharing
 * key, and on the receiving side checks the opener's signature and recovers that key.
 * set_shared_key fills the serialized members and signs their digest last; get_shared_key verifies
 * that digest first, then unwraps the sharing key and with it the chat key. Both leave the result
 * in chat_key_, without which the two message methods stop the client. Names and key indexes are
 * parallel vectors in one sorted order, while the object keys skip the opener, so positions in the
 * two differ after the opener's place.
 */
#include "engine/records/chat_session.h"

#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/sorted_array.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/record_signature.h"
#include "engine/records/sealed_object.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/byte_order.h"

namespace {

constexpr char kVerify[] = "vaulder_chat_session::verify_signature";
constexpr char kGetSharedKey[] = "vaulder_chat_session::get_shared_key";
constexpr char kGetTrustLevel[] = "vaulder_chat_session::get_trust_level";
constexpr char kGetObject[] = "vaulder_chat_session::get_object_with_key";

// Returning false lets a caller log and refuse in one statement.
bool fail(const char* method, const std::string& reason) {
  vaulder::WriteLogLine(std::string(method) + ": " + reason);
  return false;
}

// Guards lookups by a key index read from a session. With two key sets 0 and 1 pass, while -1 and
// 2 do not.
bool in_key_sets(int32_t key_index, const vaulder_user& user) {
  return key_index >= 0 && key_index < user.get_key_set_count();
}

}  // namespace

vaulder_chat_session::~vaulder_chat_session() { remove_all_participant_keys(); }

std::string vaulder_chat_session::get_open_username() const {
  if (opener_index_ < 0 || static_cast<size_t>(opener_index_) >= participant_names_.size()) {
    VAULDER_FATAL("vaulder_chat_session::get_open_username");
  }
  return participant_names_[static_cast<size_t>(opener_index_)];
}

bool vaulder_chat_session::is_participant(const std::string& name) const {
  return std::find(participant_names_.begin(), participant_names_.end(), name) !=
         participant_names_.end();
}

// Signing and verifying both come through here, so a change to the order or width of what is
// hashed invalidates signatures already made. The chat id stays out because it is still 0 when the
// opener signs. For Alice and bob, opened by bob with key indexes 0, the input is 01 00 00 00,
// "Alice", 00 00 00 00, "bob", 00 00 00 00, then the wrapped key.
void vaulder_chat_session::get_digest(vaulder_crypto_manager& manager, int32_t level,
                                      ClearBuffer& digest) const {
  // The loop reads both vectors at the same position. verify_signature refuses unequal counts
  // before it asks for a digest, so received data does not reach this stop.
  if (participant_names_.size() != participant_key_indexes_.size()) {
    VAULDER_FATAL("vaulder_chat_session::get_digest");
  }
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hash_context_data> hash;
  manager.initialize_hash(level, hash);
  uint8_t word[4];
  vaulder::byte_order::store_le32(word, static_cast<uint32_t>(opener_index_));
  manager.hash_chunk(hash, word, sizeof word);
  for (size_t i = 0; i < participant_names_.size(); ++i) {
    const std::string& name = participant_names_[i];
    manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(name.data()),
                       static_cast<uint32_t>(name.size()));
    vaulder::byte_order::store_le32(word, static_cast<uint32_t>(participant_key_indexes_[i]));
    manager.hash_chunk(hash, word, sizeof word);
  }
  manager.hash_chunk(hash, wrapped_chat_key_.GetData(), wrapped_chat_key_.GetSize());
  manager.finalize_hash(hash, digest);
}

// Works in a fixed order: sort the names and find the opener, build one entry and one public key
// per other participant, make and wrap the keys, then sign. The signature comes last because the
// digest covers the opener's key index and the wrapped chat key.
bool vaulder_chat_session::set_shared_key(const std::vector<std::string>& names,
                                          vaulder_user& opener, vaulder_crypto_manager& manager,
                                          int64_t timestamp, vaulder_record_database& database,
                                          platform::Clock& clock) {
  static constexpr char kFunction[] = "vaulder_chat_session::set_shared_key";
  participant_names_ = names;
  // Sorting comes before any index is taken, since the opener index and the key indexes are
  // positions in this order. Dave, bob, carol becomes bob, carol, Dave; names that differ only in
  // case keep the caller's order.
  std::stable_sort(participant_names_.begin(), participant_names_.end(),
                   [](const std::string& a, const std::string& b) {
                     return vaulder::CompareStringsNoCase(&a, &b) < 0;
                   });
  opener_index_ = -1;
  const auto found =
      std::find(participant_names_.begin(), participant_names_.end(), opener.get_username());
  if (found == participant_names_.end()) VAULDER_FATAL(kFunction);
  opener_index_ = static_cast<int32_t>(found - participant_names_.begin());

  participant_key_indexes_.clear();
  // Entries left from an earlier call would be followed by the new ones, and the pairing of
  // entries with public keys by position would no longer hold.
  if (participant_names_.empty() || !object_keys_.empty()) VAULDER_FATAL(kFunction);
  const int32_t opener_key_index = opener.get_key_index();
  std::vector<ClearBuffer> public_keys;
  for (size_t i = 0; i < participant_names_.size(); ++i) {
    // The placeholder keeps the key indexes aligned with the names. The opener gets neither an
    // entry nor a public key, so those two lists stay aligned with each other.
    if (static_cast<int32_t>(i) == opener_index_) {
      participant_key_indexes_.push_back(-1);
      continue;
    }
    const std::unique_ptr<vaulder_user> participant = database.get_safe_user(participant_names_[i]);
    if (participant->get_key_set_count() == 0) VAULDER_FATAL_TEXT(kFunction, "missing key");
    int32_t key_index = -1;
    // The chosen index goes into both the entry and the signed list, and it tells the receiver
    // which of its own encryption keys opens the entry.
    public_keys.push_back(
        participant->get_encryption_public_key_by_timestamp(timestamp, &key_index));
    auto entry = std::make_unique<vaulder_object_key>();
    entry->set_recipient_user_name(participant_names_[i]);
    entry->set_recipient_key_index(key_index);
    entry->set_sharer_user_name(opener.get_username());
    entry->set_sharer_key_index(opener_key_index);
    object_keys_.push_back(std::move(entry));
    participant_key_indexes_.push_back(key_index);
  }

  symmetric_reference sharing_key;
  // Each call needs what the one before it filled: the chat key is made from the sharing key's
  // reference, and the wrap takes both.
  manager.make_symmetric_key(opener.get_encryption_key(manager, opener_key_index), sharing_key);
  manager.make_symmetric_key(sharing_key, chat_key_);
  manager.encrypt_symmetric_key_with_symmetric_key(sharing_key, chat_key_, wrapped_chat_key_);
  std::vector<vaulder_crypto_manager::shared_key> shared;
  // The public keys come from other members' records: one the engine refuses must not stop
  // this client, and a session that leaves a participant out must not be offered either.
  if (!public_keys.empty() &&
      !manager.check_share_symmetric_key(sharing_key, public_keys, shared)) {
    // A refused session keeps its names and indexes, but a later call overwrites those. Clearing
    // the entries lets that call pass the check for a new session, and the reset chat key makes
    // any attempt to seal a message stop.
    remove_all_participant_keys();
    chat_key_.reset();
    wrapped_chat_key_.Clear();
    return fail(kFunction, "invalid public key");
  }
  // When the opener is the only participant the sharing call is skipped and both sides are 0.
  if (shared.size() != object_keys_.size()) VAULDER_FATAL(kFunction);
  for (size_t i = 0; i < shared.size(); ++i) object_keys_[i]->set_wrapped_key(shared[i]);

  // Replaces the -1 placeholder before the digest is taken. verify_signature compares this value
  // with the signature's key index, so signing with the placeholder in place would make every
  // receiver refuse the session.
  participant_key_indexes_[static_cast<size_t>(opener_index_)] = opener_key_index;
  ClearBuffer digest;
  get_digest(manager, opener.get_security_level(), digest);
  vaulder::sign_record(manager, opener, digest, signature_, clock);
  return true;
}

// The caller owns the returned record. A null result has already been logged, so callers return
// false without adding a line.
std::unique_ptr<vaulder_user> vaulder_chat_session::find_opener(vaulder_record_database& database,
                                                                const char* method) const {
  if (opener_index_ < 0 || static_cast<size_t>(opener_index_) >= participant_names_.size()) {
    fail(method, "invalid open user index");
    return nullptr;
  }
  return vaulder::find_record_signer(
      database, participant_names_[static_cast<size_t>(opener_index_)], std::nullopt, method);
}

// The cheap checks run before the database lookup, and their order matters: the opener index is
// tested against the names only, so the counts must already be equal before it is used on the key
// indexes. With three names, two key indexes and opener index 2, that read would otherwise go past
// the end.
bool vaulder_chat_session::verify_signature(vaulder_crypto_manager& manager,
                                            vaulder_record_database& database) {
  if (participant_names_.size() != participant_key_indexes_.size()) {
    return fail(kVerify, "invalid participants");
  }
  if (opener_index_ < 0 || static_cast<size_t>(opener_index_) >= participant_names_.size()) {
    return fail(kVerify, "invalid open user index");
  }
  if (participant_key_indexes_[static_cast<size_t>(opener_index_)] != signature_.get_key_index()) {
    return fail(kVerify, "invalid open user key index");
  }
  const std::unique_ptr<vaulder_user> opener = find_opener(database, kVerify);
  if (opener == nullptr) return false;
  // The digest is passed as a callback because the hash level is supplied by the verification, not
  // known here.
  return vaulder::verify_record_signature(
      manager, signature_, *opener,
      [&](int32_t level, ClearBuffer& digest) { get_digest(manager, level, digest); }, kVerify);
}

// Unwraps in two steps: the user's encryption key and the opener's public key give the sharing
// key, which then gives the chat key. The opener has no entry, so calling this as the opener ends
// in "missing key".
bool vaulder_chat_session::get_shared_key(vaulder_record_database& database, vaulder_user& user,
                                          vaulder_crypto_manager& manager) {
  if (!verify_signature(manager, database)) return fail(kGetSharedKey, "invalid signature");
  // The entries follow the participants, whose order ignores letter case; a search that
  // compares names exactly can therefore miss an entry that exists, so every entry is looked
  // at.
  const auto entry = std::find_if(object_keys_.begin(), object_keys_.end(), [&](const auto& key) {
    return key->get_recipient_user_name() == user.get_username();
  });
  if (entry == object_keys_.end()) return fail(kGetSharedKey, "missing key");
  const std::unique_ptr<vaulder_user> opener = find_opener(database, kGetSharedKey);
  if (opener == nullptr) return false;
  const vaulder_object_key& key = **entry;
  // The entries are not part of the signed digest, so a valid signature says nothing about their
  // indexes; both are checked before they select a key.
  if (!in_key_sets(key.get_recipient_key_index(), user) ||
      !in_key_sets(key.get_sharer_key_index(), *opener)) {
    return fail(kGetSharedKey, "invalid key index");
  }
  symmetric_reference sharing_key;
  if (!manager.check_receive_shared_symmetric_key(
          user.get_encryption_key(manager, key.get_recipient_key_index()),
          opener->get_encryption_public_key(key.get_sharer_key_index()), key.get_wrapped_key(),
          sharing_key)) {
    return fail(kGetSharedKey, "invalid sharing key");
  }
  symmetric_reference chat_key;
  if (!manager.check_decrypt_symmetric_key_with_symmetric_key(wrapped_chat_key_, sharing_key,
                                                              chat_key)) {
    return fail(kGetSharedKey, "invalid chat key");
  }
  // Assigned only after every step has succeeded, so a failed call leaves a chat key held earlier
  // as it was.
  chat_key_ = chat_key;
  return true;
}

// Collects the participants in a temporary share list and asks it for their lowest level. The
// signature is not checked here, and `level` is written only on success.
bool vaulder_chat_session::get_trust_level(vaulder_record_database& database,
                                           int32_t* level) const {
  vaulder_user_info users;
  database.get_local_user_info(users, true);
  if (participant_names_.size() != participant_key_indexes_.size()) {
    return fail(kGetTrustLevel, "invalid participants");
  }
  vaulder_object_share_list participants;
  for (size_t i = 0; i < participant_names_.size(); ++i) {
    const std::string& name = participant_names_[i];
    participants.set_manager(name);
    const vaulder_user* user = users.lookup(name, false);
    if (user == nullptr || user->get_key_set_count() == 0) {
      return fail(kGetTrustLevel, "unknown participant " + name);
    }
    // Must run before the level is computed from `users`. If the session recorded key index 0 and
    // the participant's current one is 1, that participant pulls the whole chat down to untrusted.
    users.reset_trust_if_key_changed(name, participant_key_indexes_[i]);
  }
  *level = participants.get_trust_level(users);
  return true;
}

// A reference can be filled and still unusable, because closing the manager's session invalidates
// the keys made in it; hence both tests.
void vaulder_chat_session::require_chat_key(const char* method) const {
  if (chat_key_.empty() || !chat_key_.is_valid()) VAULDER_FATAL(method);
}

// The two refusals tell the stages apart: "invalid data" when the package does not open under the
// chat key, "corrupt data" when it opens but does not decode as `class_tag`. `out` is emptied
// first, so it is null after either.
bool vaulder_chat_session::get_object_with_key(
    vaulder_crypto_manager& manager, const ClearBuffer& encrypted, vaulder_object_builder builder,
    uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) const {
  out.reset();
  require_chat_key(kGetObject);
  ClearBuffer envelope;
  if (!manager.unwrap_package(chat_key_, 0, encrypted.GetData(), encrypted.GetSize(), envelope)) {
    return fail(kGetObject, "invalid data");
  }
  if (!vaulder::decode_supplied_object(envelope, builder, class_tag, out)) {
    return fail(kGetObject, "corrupt data");
  }
  return true;
}

// The reverse of get_object_with_key: the object is written as a complete envelope first and then
// sealed, so the reader can check its class after opening it.
void vaulder_chat_session::set_object_with_key(vaulder_crypto_manager& manager,
                                               vaulder_serialized_object* object,
                                               ClearBuffer& out) const {
  static constexpr char kFunction[] = "vaulder_chat_session::set_object_with_key";
  require_chat_key(kFunction);
  if (object == nullptr) VAULDER_FATAL(kFunction);
  ClearBuffer envelope;
  vaulder::serialize_object_to_array(*object, envelope);
  manager.encrypt_buffer_with_symmetric_key(chat_key_, envelope, out);
}

// The entries are owned here and are destroyed. A session written afterwards still verifies, since
// the digest leaves them out, but a participant reading it finds no entry to open.
void vaulder_chat_session::remove_all_participant_keys() { object_keys_.clear(); }

// One sequence serves both storing and loading, so the order of these calls is the format. The
// null check applies to loading only, because get_shared_key dereferences every entry it looks at
// without testing it.
void vaulder_chat_session::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(chat_id_);
  serializer.bufferize(opener_index_);
  serializer.bufferize(participant_names_);
  serializer.bufferize(participant_key_indexes_);
  serializer.bufferize(wrapped_chat_key_);
  serializer.bufferize(object_keys_);
  serializer.bufferize(signature_);
  if (serializer.is_storing()) return;
  for (const auto& key : object_keys_) {
    if (key == nullptr) {
      vaulder::throw_serialization_failure("vaulder_chat_session::bufferize: invalid object keys");
    }
  }
}
