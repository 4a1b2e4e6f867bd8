// vaulder_persistent_state: one piece of the user interface's local state (documents,
// messages, backup or chat area), kept only in the local database and encrypted under the
// user's local-database key: inline, and optionally with a side stream that has a key of
// its own.
//
// Serialized form (class tag 18, versions 3..3), members in this order (buffers are
// embedded ClearBuffers, tag 89):
//   kind                varint32 (1 documents, 2 messages, 3 backup, 5 chat)
//   key index           varint32 (signed; -1: none) local-database key set of the inline data
//   wrapped data key    ClearBuffer: the data key under that local-database key
//   encrypted data      ClearBuffer: package of the inline state's envelope under the data key
//   stream metadata     ClearBuffer: what the side stream's writer produced at its end
//   wrapped stream key  ClearBuffer: the side stream's key under a local-database key
//   stream key index    varint32 (signed; -1: none) that local-database key's key set
//   stream IV           ClearBuffer: the side stream's 16-byte IV
//   stream size         varint64 (signed; -1: no side stream)
//
// Kept in the local database, where damage and other programs can reach it: a record that does
// not open is refused with a logged reason, never a stop, and its area starts afresh.
//
// Not locked: used under the local database's lock.
#ifndef ENGINE_RECORDS_PERSISTENT_STATE_H
#define ENGINE_RECORDS_PERSISTENT_STATE_H

#include <cstdint>
#include <memory>

#include "engine/crypto/crypto_reference.h"
#include "engine/records/record.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"

class vaulder_persistent_state
    : public vaulder::serialized_class<vaulder_persistent_state, 18, 3, 3>,
      public vaulder_record {
 public:
  using symmetric_reference = vaulder_user::symmetric_reference;

  vaulder_persistent_state() = default;
  vaulder_persistent_state(const vaulder_persistent_state&) = delete;
  vaulder_persistent_state& operator=(const vaulder_persistent_state&) = delete;

  // Seals one envelope of `object` (which must be given) under a fresh data key wrapped by
  // `user`'s current local-database key; the key index becomes the current one.
  void set_persistent_state(vaulder_serialized_object* object, vaulder_crypto_manager& manager,
                            vaulder_user& user);
  // The inline state read with `builder` as class `class_tag` into `out`. False, with `out`
  // empty and one log line giving the reason, when the record holds no inline state, names a
  // key set `user` lacks, does not open under it or holds another class.
  [[nodiscard]] bool get_persistent_state(vaulder_crypto_manager& manager, vaulder_user& user,
                                          vaulder_object_builder builder, uint32_t class_tag,
                                          std::unique_ptr<vaulder_serialized_object>& out) const;
  // Keeps `key` wrapped under `user`'s current local-database key, with its key index.
  void set_datastream_key(const symmetric_reference& key, vaulder_crypto_manager& manager,
                          vaulder_user& user);
  // The side stream's key into `out`. False, with `out` empty and one log line giving the
  // reason, when the record holds no stream key, names a key set `user` lacks, or the key does
  // not unwrap.
  [[nodiscard]] bool get_datastream_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                        symmetric_reference& out) const;

  uint32_t get_kind() const { return kind_; }
  void set_kind(uint32_t kind) { kind_ = kind; }
  int32_t get_key_index() const { return key_index_; }
  const ClearBuffer& get_wrapped_data_key() const { return wrapped_data_key_; }
  const ClearBuffer& get_encrypted_data() const { return encrypted_data_; }
  const ClearBuffer& get_stream_metadata() const { return stream_metadata_; }
  void set_stream_metadata(const ClearBuffer& metadata) { stream_metadata_ = metadata; }
  const ClearBuffer& get_wrapped_stream_key() const { return wrapped_stream_key_; }
  int32_t get_stream_key_index() const { return stream_key_index_; }
  const ClearBuffer& get_stream_iv() const { return stream_iv_; }
  void set_stream_iv(const ClearBuffer& iv) { stream_iv_ = iv; }
  int64_t get_stream_size() const { return stream_size_; }
  void set_stream_size(int64_t size) { stream_size_ = size; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  uint32_t kind_ = 0;
  int32_t key_index_ = -1;
  ClearBuffer wrapped_data_key_;
  ClearBuffer encrypted_data_;
  ClearBuffer stream_metadata_;
  ClearBuffer wrapped_stream_key_;
  int32_t stream_key_index_ = -1;
  ClearBuffer stream_iv_;
  int64_t stream_size_ = -1;
};

#endif  // ENGINE_RECORDS_PERSISTENT_STATE_H
