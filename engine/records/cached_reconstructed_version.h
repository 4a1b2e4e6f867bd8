// vaulder_cached_reconstructed_version: the local database's record of a version it rebuilt
// locally, kept as a datastream of its own re-encrypted under a key that only this user's
// local-database key opens.
//
// Serialized form (class tag 14, versions 2..2), members in this order:
//   object id             varint64
//   version id            varint32
//   datastream metadata   ClearBuffer (embedded, tag 89): set when the last chunk is stored
//   datastream key        ClearBuffer: the cache's own key, wrapped under the local user's
//                         local-database key
//   key index             varint32 (signed; -1: none) the key set of that key
//   IV                    ClearBuffer: 16 random bytes
//   size                  varint64 (signed; -1 after construction, 0 when the database
//                         makes one) bytes stored so far
//   complete              bool
//
// Not locked: used under the local database's lock.
#ifndef ENGINE_RECORDS_CACHED_RECONSTRUCTED_VERSION_H
#define ENGINE_RECORDS_CACHED_RECONSTRUCTED_VERSION_H

#include <cstdint>
#include <memory>

#include "engine/crypto/crypto_reference.h"
#include "engine/records/record.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"

class vaulder_cached_reconstructed_version
    : public vaulder::serialized_class<vaulder_cached_reconstructed_version, 14, 2, 2>,
      public vaulder_record {
 public:
  using symmetric_reference = vaulder_user::symmetric_reference;

  vaulder_cached_reconstructed_version() = default;
  vaulder_cached_reconstructed_version& operator=(const vaulder_cached_reconstructed_version&) =
      delete;

  // A new record with every member copied.
  std::unique_ptr<vaulder_cached_reconstructed_version> clone() const;
  void set_datastream_metadata(const ClearBuffer& metadata);
  // A new key in the engine session of `user`'s current local-database key, kept wrapped
  // under that key with the current key index. The datastream key member must be empty
  // (else a broken invariant); `user` must have a key set.
  void generate_datastream_key(vaulder_crypto_manager& manager, vaulder_user& user,
                               symmetric_reference& out);
  // The key unwrapped with the local-database key of the stored key index: the cache is this
  // client's own data, so a key that does not open is a broken invariant.
  void get_datastream_key(vaulder_crypto_manager& manager, vaulder_user& user,
                          symmetric_reference& out) const;

  uint64_t get_object_id() const { return object_id_; }
  void set_object_id(uint64_t id) { object_id_ = id; }
  uint32_t get_version_id() const { return version_id_; }
  void set_version_id(uint32_t id) { version_id_ = id; }
  const ClearBuffer& get_datastream_metadata() const { return datastream_metadata_; }
  const ClearBuffer& get_wrapped_datastream_key() const { return datastream_key_; }
  int32_t get_key_index() const { return key_index_; }
  const ClearBuffer& get_iv() const { return iv_; }
  void set_iv(const ClearBuffer& iv) { iv_ = iv; }
  int64_t get_size() const { return size_; }
  void set_size(int64_t size) { size_ = size; }
  bool is_complete() const { return complete_; }
  void set_complete(bool complete) { complete_ = complete; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  vaulder_cached_reconstructed_version(const vaulder_cached_reconstructed_version& other);

  uint64_t object_id_ = 0;
  uint32_t version_id_ = 0;
  ClearBuffer datastream_metadata_;
  ClearBuffer datastream_key_;
  int32_t key_index_ = -1;
  ClearBuffer iv_;
  int64_t size_ = -1;
  bool complete_ = false;
};

#endif  // ENGINE_RECORDS_CACHED_RECONSTRUCTED_VERSION_H
