// vaulder_object_key: the object key wrapped for one member of the object's share list: who
// wrapped it, for whom, with which key sets of both, and the wrapped key itself. The object
// record keeps its entries sorted by recipient name and searches them by it; the record
// itself has no logic.
//
// Serialized form (class tag 11, versions 2..2), members in this order:
//   sharer user name      string
//   recipient user name   string (the sort key, although written second)
//   recipient key index   varint32 (signed; -1: none)
//   sharer key index      varint32 (signed; -1: none)
//   wrapped key           embedded vaulder::crypto::shared_key (tag 90)
//
// Not locked: owned by one object record.
#ifndef ENGINE_RECORDS_OBJECT_KEY_H
#define ENGINE_RECORDS_OBJECT_KEY_H

#include <cstdint>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/crypto/shared_key.h"
#include "engine/serialization/serialized_class.h"

class vaulder_object_key : public vaulder::serialized_class<vaulder_object_key, 11, 2, 2> {
 public:
  vaulder_object_key() = default;
  vaulder_object_key(const vaulder_object_key& other) = default;
  vaulder_object_key& operator=(const vaulder_object_key& other) = default;

  // `target` gets both names, both key indexes and both buffers of the wrapped key; a copy
  // onto itself changes nothing.
  void copy_to(vaulder_object_key& target) const;

  const std::string& get_sharer_user_name() const { return sharer_user_name_; }
  void set_sharer_user_name(const std::string& name) { sharer_user_name_ = name; }
  const std::string& get_recipient_user_name() const { return recipient_user_name_; }
  void set_recipient_user_name(const std::string& name) { recipient_user_name_ = name; }
  int32_t get_recipient_key_index() const { return recipient_key_index_; }
  void set_recipient_key_index(int32_t index) { recipient_key_index_ = index; }
  int32_t get_sharer_key_index() const { return sharer_key_index_; }
  void set_sharer_key_index(int32_t index) { sharer_key_index_ = index; }
  const vaulder::crypto::shared_key& get_wrapped_key() const { return wrapped_key_; }
  void set_wrapped_key(const vaulder::crypto::shared_key& key) { wrapped_key_ = key; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  std::string sharer_user_name_;
  std::string recipient_user_name_;
  int32_t recipient_key_index_ = -1;
  int32_t sharer_key_index_ = -1;
  vaulder::crypto::shared_key wrapped_key_;
};

#endif  // ENGINE_RECORDS_OBJECT_KEY_H
