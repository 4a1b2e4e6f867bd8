// vaulder_global_values: the one record per local database that says whose database it is
// and how far synchronisation with the server has come.
//
// Serialized form (class tag 1, versions 5..5), members in this order:
//    1 database type                          varint32
//    2 user name                              string
//    3 office name                            string
//    4 magic number                           varint64 (0: none)
//    5 reserved                               varint64 (1)
//    6 last known user timestamp              varint64
//    7 reserved                               varint64 (1)
//    8 reserved                               varint64 (1)
//    9 last known object timestamp            varint64
//   10 reserved                               varint64 (1)
//   11 last known object private data timestamp varint64
// The 64-bit members are unsigned on the wire and signed in memory; the reserved ones are
// carried as read and never interpreted. The local database reads and writes the members
// directly.
#ifndef ENGINE_RECORDS_GLOBAL_VALUES_H
#define ENGINE_RECORDS_GLOBAL_VALUES_H

#include <cstdint>
#include <string>

#include "engine/records/record.h"
#include "engine/serialization/serialized_class.h"

class vaulder_global_values : public vaulder::serialized_class<vaulder_global_values, 1, 5, 5>,
                              public vaulder_record {
 public:
  void set_username(const std::string& name) { user_name = name; }
  void set_officename(const std::string& name) { office_name = name; }
  std::string get_username() const { return user_name; }

  void bufferize(vaulder_serializer& serializer) override;

  uint32_t database_type = 0;
  std::string user_name;
  std::string office_name;
  int64_t magic_number = 0;
  int64_t reserved_5 = 1;
  int64_t last_known_user_timestamp = 0;
  int64_t reserved_7 = 1;
  int64_t reserved_8 = 1;
  int64_t last_known_object_timestamp = 0;
  int64_t reserved_10 = 1;
  int64_t last_known_object_private_data_timestamp = 0;
};

#endif  // ENGINE_RECORDS_GLOBAL_VALUES_H
