// The bytes of an object record (tag 15, version 2) composed from its format's rules, for
// tests of the record and of the messages that carry it.
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_OBJECT_BYTES_H
#define ENGINE_RECORDS_TESTING_OBJECT_BYTES_H

#include <cstdint>
#include <vector>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/signature_fields.h"

namespace vaulder {

namespace records_testing {

// The members of a record of that type, id and timestamp, as a new record holds them
// elsewhere: no unique id, an empty share list, no audits, keys or versions, no local key
// (index -1), empty header, metadata and header key, unset signatures.
inline std::vector<uint8_t> object_members(uint32_t type, uint64_t id, uint64_t timestamp) {
  using namespace crypto_objects_test;
  const bytes no_unique_id = concat({{12, 2}, boolean(false), clear_buffer({})});
  const bytes empty_share_list = concat({{6, 2}, varint(0), {0}});
  return concat({varint(type),
                 varint(id),
                 varint(timestamp),
                 no_unique_id,
                 varint(0),
                 empty_share_list,
                 default_signature_bytes(),
                 varint(1),
                 {0},
                 {0},
                 clear_buffer({}),
                 int32(-1),
                 clear_buffer({}),
                 clear_buffer({}),
                 clear_buffer({}),
                 default_signature_bytes(),
                 varint(1),
                 {0}});
}

}  // namespace records_testing

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_OBJECT_BYTES_H
