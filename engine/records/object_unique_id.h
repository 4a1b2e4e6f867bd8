// vaulder_object_unique_id: a content-derived identity of an object, the digest over texts
// the engine client chooses. The local database files objects under its 32-bit
// approximation.
//
// Serialized form (class tag 12, versions 2..2), members in this order:
//   null   bool (true: the object has no unique id)
//   id     ClearBuffer (embedded, tag 89): the digest bytes
// A default unique id is not null and has no bytes; set_null or make gives it its meaning.
//
// Not locked: owned by one object record.
#ifndef ENGINE_RECORDS_OBJECT_UNIQUE_ID_H
#define ENGINE_RECORDS_OBJECT_UNIQUE_ID_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/crypto/crypto_reference.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"

class vaulder_object_unique_id
    : public vaulder::serialized_class<vaulder_object_unique_id, 12, 2, 2> {
 public:
  // `target` gets the null flag and the id bytes.
  void copy_to(vaulder_object_unique_id& target) const;
  // Wipes and frees the id bytes and sets null.
  void set_null();
  // The id bytes become the hash of `level` over the bytes of every text in order, with
  // nothing between them; the null flag is left as it is.
  void make(vaulder_crypto_manager& manager, int32_t level, const std::vector<std::string>& texts);
  // The XOR of the id bytes read as consecutive u32 LE words. A null id, an empty id or a
  // length that is not a multiple of 4 is a broken invariant.
  uint32_t get_approximation() const;

  bool is_null() const { return null_; }
  const ClearBuffer& get_id() const { return id_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  bool null_ = false;
  ClearBuffer id_;
};

#endif  // ENGINE_RECORDS_OBJECT_UNIQUE_ID_H
