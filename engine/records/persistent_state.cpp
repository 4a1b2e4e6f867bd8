#include "engine/records/persistent_state.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/sealed_object.h"
#include "engine/secure/serialization_wrappers.h"

void vaulder_persistent_state::set_persistent_state(vaulder_serialized_object* object,
                                                    vaulder_crypto_manager& manager,
                                                    vaulder_user& user) {
  vaulder::seal_object(manager, user.get_local_database_symmetric_key(manager), object,
                       "vaulder_persistent_state::set_persistent_state", wrapped_data_key_,
                       encrypted_data_);
  key_index_ = user.get_key_index();
}

std::unique_ptr<vaulder_serialized_object> vaulder_persistent_state::get_persistent_state(
    vaulder_crypto_manager& manager, vaulder_user& user, vaulder_object_builder builder,
    uint32_t class_tag) const {
  if (wrapped_data_key_.GetSize() == 0 || encrypted_data_.GetSize() == 0) {
    VAULDER_FATAL("vaulder_persistent_state::get_persistent_state");
  }
  ClearBuffer envelope;
  manager.indirect_decrypt_buffer_with_symmetric_key(
      user.get_local_database_symmetric_key(manager, key_index_), wrapped_data_key_,
      encrypted_data_, envelope);
  std::unique_ptr<vaulder_serialized_object> object;
  vaulder::serialize_object_from_array(envelope, builder, class_tag, object);
  return object;
}

void vaulder_persistent_state::set_datastream_key(const symmetric_reference& key,
                                                  vaulder_crypto_manager& manager,
                                                  vaulder_user& user) {
  manager.encrypt_symmetric_key_with_symmetric_key(user.get_local_database_symmetric_key(manager),
                                                   key, wrapped_stream_key_);
  stream_key_index_ = user.get_key_index();
}

void vaulder_persistent_state::get_datastream_key(vaulder_crypto_manager& manager,
                                                  vaulder_user& user,
                                                  symmetric_reference& out) const {
  if (wrapped_stream_key_.GetSize() == 0) {
    VAULDER_FATAL("vaulder_persistent_state::get_datastream_key");
  }
  manager.decrypt_symmetric_key_with_symmetric_key(
      wrapped_stream_key_, user.get_local_database_symmetric_key(manager, stream_key_index_), out);
}

void vaulder_persistent_state::bufferize(vaulder_serializer& serializer) {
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
