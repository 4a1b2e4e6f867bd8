// vaulder_deleted_object: a stored record the client reads and writes but never interprets;
// its members are kept as opaque values.
//
// Serialized form (class tag 16, versions 2..2), members in this order:
//   first value    varint64
//   second value   varint64
//   text           string
//   time           time (8 bytes)
//   share list     embedded vaulder_object_share_list (tag 6)
//
// Not locked: used under the local database's lock.
#ifndef ENGINE_RECORDS_DELETED_OBJECT_H
#define ENGINE_RECORDS_DELETED_OBJECT_H

#include <cstdint>
#include <string>

#include "engine/records/record.h"
#include "engine/records/share_list.h"
#include "engine/serialization/serialized_class.h"

class vaulder_deleted_object : public vaulder::serialized_class<vaulder_deleted_object, 16, 2, 2>,
                               public vaulder_record {
 public:
  void bufferize(vaulder_serializer& serializer) override;

  uint64_t first_value = 0;
  uint64_t second_value = 0;
  std::string text;
  int64_t time = 0;
  vaulder_object_share_list share_list;
};

#endif  // ENGINE_RECORDS_DELETED_OBJECT_H
