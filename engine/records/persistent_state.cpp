/*
 * Encrypts and opens two independent parts of a record: an inline object and the key of a side
 * stream. Each setter works with the user's current local-database key and stores that key set's
 * index beside the result; each getter uses the stored index, so old records stay readable after
 * the user gets a newer key set. Getters empty their output first, then check presence, key set
 * and decryption in that order, and log a reason for each refusal.
 */
#include "engine/records/persistent_state.h"

#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/sealed_object.h"

namespace {

// Returns false so that a getter can log and leave in one statement.
bool refuse(const char* method, const std::string& reason) {
  vaulder::WriteLogLine(std::string(method) + ": " + reason);
  return false;
}

std::string missing_key_set(int32_t key_index) {
  return "the record names key set " + std::to_string(key_index) + ", which the user does not have";
}

}  // namespace

void vaulder_persistent_state::set_persistent_state(vaulder_serialized_object* object,
                                                    vaulder_crypto_manager& manager,
                                                    vaulder_user& user) {
  // Replaces the wrapped data key and the encrypted data together; they open only as a pair.
  vaulder::seal_object(manager, user.get_local_database_symmetric_key(manager), object,
                       "vaulder_persistent_state::set_persistent_state", wrapped_data_key_,
                       encrypted_data_);
  // Must name the key set whose key was used just above, or a later read would pick the wrong key.
  key_index_ = user.get_key_index();
}

bool vaulder_persistent_state::get_persistent_state(
    vaulder_crypto_manager& manager, vaulder_user& user, vaulder_object_builder builder,
    uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) const {
  static constexpr char kMethod[] = "vaulder_persistent_state::get_persistent_state";
  // Emptied before the first check, so a caller never sees an old object after a refusal.
  out.reset();
  if (wrapped_data_key_.GetSize() == 0 || encrypted_data_.GetSize() == 0) {
    return refuse(kMethod, "the record holds no inline state");
  }
  // Asked before the key is fetched, because the index comes from stored bytes and may be any
  // value, including -1.
  if (!user.has_key_set(key_index_)) return refuse(kMethod, missing_key_set(key_index_));
  return vaulder::open_supplied_object(
      manager, user.get_local_database_symmetric_key(manager, key_index_), wrapped_data_key_,
      encrypted_data_, builder, class_tag, kMethod, out);
}

void vaulder_persistent_state::set_datastream_key(const symmetric_reference& key,
                                                  vaulder_crypto_manager& manager,
                                                  vaulder_user& user) {
  manager.encrypt_symmetric_key_with_symmetric_key(user.get_local_database_symmetric_key(manager),
                                                   key, wrapped_stream_key_);
  // Kept apart from key_index_, since the two parts can be written at different times under
  // different key sets.
  stream_key_index_ = user.get_key_index();
}

bool vaulder_persistent_state::get_datastream_key(vaulder_crypto_manager& manager,
                                                  vaulder_user& user,
                                                  symmetric_reference& out) const {
  static constexpr char kMethod[] = "vaulder_persistent_state::get_datastream_key";
  out.reset();
  if (wrapped_stream_key_.GetSize() == 0) return refuse(kMethod, "the record holds no stream key");
  if (!user.has_key_set(stream_key_index_)) {
    return refuse(kMethod, missing_key_set(stream_key_index_));
  }
  // This call reports a key that does not unwrap through its result, which lets damage end in a
  // refusal.
  if (!manager.check_decrypt_symmetric_key_with_symmetric_key(
          wrapped_stream_key_, user.get_local_database_symmetric_key(manager, stream_key_index_),
          out)) {
    return refuse(kMethod, "the stream key does not open");
  }
  return true;
}

void vaulder_persistent_state::bufferize(vaulder_serializer& serializer) {
  // The order of these calls is the stored layout, so moving one makes existing records
  // unreadable.
  serializer.bufferize(kind_);
  serializer.bufferize(key_index_);
  serializer.bufferize(wrapped_data_key_);
  serializer.bufferize(encrypted_data_);
  serializer.bufferize(stream_metadata_);
  serializer.bufferize(wrapped_stream_key_);
  serializer.bufferize(stream_key_index_);
  serializer.bufferize(stream_iv_);
  serializer.bufferize(stream_size_);
}
