/*
 * Keeps a data stream key only in encrypted form, together with the index of the user's local
 * database key that encrypted it. generate_datastream_key fills both, and get_datastream_key
 * passes the index back to the user to obtain the matching local key for decryption. bufferize
 * stores both with the other members, so a record that is read back can still open its key.
 */
#include "engine/records/cached_reconstructed_version.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/serialization/serializer.h"

// The copy takes over the encrypted key and its index, so generate_datastream_key stops on it just
// as on a source that has a key.
vaulder_cached_reconstructed_version::vaulder_cached_reconstructed_version(
    const vaulder_cached_reconstructed_version& other)
    : serialized_class(other),
      vaulder_record(other),
      object_id_(other.object_id_),
      version_id_(other.version_id_),
      datastream_metadata_(other.datastream_metadata_),
      datastream_key_(other.datastream_key_),
      key_index_(other.key_index_),
      iv_(other.iv_),
      size_(other.size_),
      complete_(other.complete_) {}

std::unique_ptr<vaulder_cached_reconstructed_version> vaulder_cached_reconstructed_version::clone()
    const {
  return std::unique_ptr<vaulder_cached_reconstructed_version>(
      new vaulder_cached_reconstructed_version(*this));
}

void vaulder_cached_reconstructed_version::set_datastream_metadata(const ClearBuffer& metadata) {
  // The record's own buffer may be passed in; it is then left as it is.
  if (&metadata != &datastream_metadata_) datastream_metadata_ = metadata;
}

void vaulder_cached_reconstructed_version::generate_datastream_key(vaulder_crypto_manager& manager,
                                                                   vaulder_user& user,
                                                                   symmetric_reference& out) {
  // The key is generated once per record: a second one would overwrite the encrypted form of the
  // first, the only form kept here.
  if (datastream_key_.GetSize() != 0) {
    VAULDER_FATAL("vaulder_cached_reconstructed_version::generate_datastream_key");
  }
  const symmetric_reference& local_key = user.get_local_database_symmetric_key(manager);
  manager.make_symmetric_key(local_key, out);
  manager.encrypt_symmetric_key_with_symmetric_key(local_key, out, datastream_key_);
  // Has to belong to the same local key that encrypted datastream_key_ above, because decryption
  // selects its key by this index.
  key_index_ = user.get_key_index();
}

void vaulder_cached_reconstructed_version::get_datastream_key(vaulder_crypto_manager& manager,
                                                              vaulder_user& user,
                                                              symmetric_reference& out) const {
  manager.decrypt_symmetric_key_with_symmetric_key(
      datastream_key_, user.get_local_database_symmetric_key(manager, key_index_), out);
}

void vaulder_cached_reconstructed_version::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(object_id_);
  serializer.bufferize(version_id_);
  serializer.bufferize(datastream_metadata_);
  serializer.bufferize(datastream_key_);
  serializer.bufferize(key_index_);
  serializer.bufferize(iv_);
  serializer.bufferize(size_);
  serializer.bufferize(complete_);
}
