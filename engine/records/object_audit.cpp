/*
 * Fills, hashes, signs, verifies and serializes one audit entry. An entry is first set with
 * reset(), then given its share-list change if it has one, and signed last, because get_digest()
 * covers all of these. Signing and both ways of verifying go through that one digest, so they
 * cannot disagree about which members are protected. Any later change to a hashed member needs a
 * new signature.
 */
#include "engine/records/object_audit.h"

#include "engine/crypto/crypto_manager.h"
#include "engine/records/record_signature.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/serializer.h"

// A withdrawn lock (4) has no case of its own and falls to the default, so it reads the same as an
// unknown code.
std::string vaulder_object_audit::get_action_text(int32_t action) {
  switch (action) {
    case kCreate:
      return "Create";
    case kLock:
      return "Lock";
    case kUnlock:
      return "Unlock";
    case kOverrideLock:
      return "Override Lock";
    case kModifyMetadata:
      return "Modify Metadata";
    case kModifyShareList:
      return "Modify Share List";
    case kModifyUnshareList:
      return "Modify Unshare List";
    case kCreateVersion:
      return "Create Version";
    case kUploadVersion:
      return "Upload Version";
    case kModifyVersionMetadata:
      return "Modify Version Metadata";
    case kRollbackVersion:
      return "Rollback Version";
    default:
      return std::string();
  }
}

// Clearing the signature matters when an audit is reused: the old one covers the old action and
// number. The time survives, so a rewritten audit keeps its earlier time until set_time is called.
void vaulder_object_audit::reset(int32_t action, const std::string& user_name, int32_t version_id,
                                 int32_t audit_number) {
  action_ = action;
  user_name_ = user_name;
  version_id_ = version_id;
  audit_number_ = audit_number;
  share_list_change_.clear();
  signature_.clear();
}

// Writes through all five pointers without testing them, so each must be valid. Version id 7 gives
// "7".
void vaulder_object_audit::get_info(int32_t* action, std::string* action_text,
                                    std::string* user_name, int64_t* time,
                                    std::string* version_text) const {
  *action = action_;
  *action_text = get_action_text(action_);
  *user_name = user_name_;
  *time = time_;
  *version_text = version_id_ == -1 ? std::string() : std::to_string(version_id_);
}

// The order and width of the fed values define what a signature covers; altering either
// invalidates existing signatures. The level selects the hash.
void vaulder_object_audit::get_digest(vaulder_crypto_manager& manager, int32_t level,
                                      ClearBuffer& digest) const {
  vaulder_digital_signature::hash_reference hash;
  manager.initialize_hash(level, hash);
  uint8_t word[4];
  // A fixed byte order gives the same digest on every platform: action 9 is fed as 09 00 00 00.
  vaulder::byte_order::store_le32(word, static_cast<uint32_t>(action_));
  manager.hash_chunk(hash, word, sizeof word);
  manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(user_name_.data()),
                     static_cast<uint32_t>(user_name_.size()));
  uint8_t numbers[8];
  // The cast keeps the bit pattern of a negative id, so -1 is fed as FF FF FF FF.
  vaulder::byte_order::store_le32(numbers, static_cast<uint32_t>(version_id_));
  vaulder::byte_order::store_le32(numbers + 4, static_cast<uint32_t>(audit_number_));
  manager.hash_chunk(hash, numbers, sizeof numbers);
  share_list_change_.hash_into(manager, hash);
  manager.finalize_hash(hash, digest);
}

// Hashes at the signing user's security level. The members must be final before this call.
void vaulder_object_audit::sign(vaulder_crypto_manager& manager, vaulder_user& user,
                                platform::Clock& clock) {
  ClearBuffer digest;
  get_digest(manager, user.get_security_level(), digest);
  vaulder::sign_record(manager, user, digest, signature_, clock);
}

// The digest is computed through a callback because the level is chosen by the verification, not
// by this method.
bool vaulder_object_audit::verify_signature(vaulder_crypto_manager& manager,
                                            const vaulder_user& signer) {
  return vaulder::verify_record_signature(
      manager, signature_, signer,
      [&](int32_t level, ClearBuffer& digest) { get_digest(manager, level, digest); },
      "vaulder_object_audit::verify_signature");
}

// Takes the signer and the verifying user separately, as the cached result belongs to the latter.
bool vaulder_object_audit::verify_signature_with_caching(vaulder_crypto_manager& manager,
                                                         const vaulder_user& signer,
                                                         vaulder_user& verifying, bool* changed) {
  return vaulder::verify_record_signature_with_caching(
      manager, signature_, signer, verifying, changed,
      [&](int32_t level, ClearBuffer& digest) { get_digest(manager, level, digest); },
      "vaulder_object_audit::verify_signature_with_caching");
}

// The order is the stored format, so members must not be moved. The time is stored here although
// the digest leaves it out.
void vaulder_object_audit::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(user_name_);
  serializer.bufferize(action_);
  serializer.bufferize_time(time_);
  serializer.bufferize(version_id_);
  serializer.bufferize(audit_number_);
  serializer.bufferize(share_list_change_);
  serializer.bufferize(signature_);
}
