// vaulder_object_private_data: one user's private data about one object (the user
// interface's private-data object for the object's type), readable by that user only. The
// server keeps it per user and object and synchronises it.
//
// Serialized form (class tag 17, versions 2..2), members in this order:
//   object id          varint64
//   timestamp          varint64: the server's stamp, 0 until the server stored the record
//   user name          string: the owner
//   time               time (8 bytes): when the owner last set the data
//   key index          varint32 (signed; -1: none) the owner's key set whose private-data
//                      key wraps the data key
//   wrapped data key   ClearBuffer (embedded, tag 89)
//   encrypted data     ClearBuffer: package of the object's envelope under the data key
// The two buffers are both empty or both filled; both empty only while the timestamp is 0.
//
// The record comes from the server at every synchronisation: a record that breaks the rule
// above, names a key set the owner lacks, or does not open or decode is refused with a log
// line when read, never a fatal stop.
//
// Not locked: used under the local database's lock.
#ifndef ENGINE_RECORDS_OBJECT_PRIVATE_DATA_H
#define ENGINE_RECORDS_OBJECT_PRIVATE_DATA_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/records/record.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"

class vaulder_object_private_data
    : public vaulder::serialized_class<vaulder_object_private_data, 17, 2, 2>,
      public vaulder_record {
 public:
  vaulder_object_private_data() = default;
  vaulder_object_private_data& operator=(const vaulder_object_private_data&) = delete;

  // A copy with every member.
  std::unique_ptr<vaulder_object_private_data> clone() const;

  // Seals one envelope of `object` (which must be given) under a fresh data key wrapped by
  // `owner`'s current private-data key; the key index becomes the current one.
  void set_private_data(vaulder_serialized_object* object, vaulder_crypto_manager& manager,
                        vaulder_user& owner);
  // The object read with `builder` as class `class_tag`: true with it, or true with none
  // while the record holds no data. False after a log line when the members disagree, the
  // key index names none of `owner`'s key sets, or the data does not open or decode.
  [[nodiscard]] bool get_private_data(vaulder_crypto_manager& manager, vaulder_user& owner,
                                      vaulder_object_builder builder, uint32_t class_tag,
                                      std::unique_ptr<vaulder_serialized_object>& out) const;

  std::string get_username() const { return user_name_; }
  void set_username(const std::string& name) { user_name_ = name; }
  uint64_t get_object_id() const { return object_id_; }
  void set_object_id(uint64_t id) { object_id_ = id; }
  uint64_t get_timestamp() const { return timestamp_; }
  void set_timestamp(uint64_t timestamp) { timestamp_ = timestamp; }
  int64_t get_time() const { return time_; }
  void set_time(int64_t time) { time_ = time; }
  int32_t get_key_index() const { return key_index_; }
  const ClearBuffer& get_wrapped_data_key() const { return wrapped_data_key_; }
  const ClearBuffer& get_encrypted_data() const { return encrypted_data_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  vaulder_object_private_data(const vaulder_object_private_data& other);

  uint64_t object_id_ = 0;
  uint64_t timestamp_ = 0;
  std::string user_name_;
  int64_t time_ = 0;
  int32_t key_index_ = -1;
  ClearBuffer wrapped_data_key_;
  ClearBuffer encrypted_data_;
};

#endif  // ENGINE_RECORDS_OBJECT_PRIVATE_DATA_H
