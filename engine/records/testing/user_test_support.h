// User records composed as bytes from the format's rules, so that tests can hold users with
// chosen key sets without making keys.
#ifndef ENGINE_RECORDS_TESTING_USER_TEST_SUPPORT_H
#define ENGINE_RECORDS_TESTING_USER_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/user.h"

namespace vaulder {

namespace user_test {

using namespace crypto_objects_test;

inline const bytes kEmptyBuffer = clear_buffer({});
inline const bytes kMinusOne = int32(-1);

// The members of a default hashed passphrase made at `creation_time`.
inline bytes default_hashed_passphrase(int64_t creation_time) {
  return concat({{0x14, 0x02},
                 boolean(false),
                 time8(creation_time),
                 kMinusOne,
                 {0},
                 kEmptyBuffer,
                 kEmptyBuffer,
                 kMinusOne,
                 kEmptyBuffer});
}
inline bytes default_passphrase_key() {
  return concat({{0x15, 0x02}, boolean(false), kMinusOne, kEmptyBuffer});
}
inline bytes default_master_keys() {
  bytes out = {0x16, 0x02, 0, 0};
  out = concat({out, kEmptyBuffer, kEmptyBuffer, {0}, kEmptyBuffer, kMinusOne});
  for (int i = 0; i < 4; ++i) out = concat({out, kEmptyBuffer});
  out = concat({out, kMinusOne});
  for (int i = 0; i < 5; ++i) out = concat({out, kEmptyBuffer});
  return concat({out, {0}, {0}, kMinusOne, kMinusOne, kEmptyBuffer, {0}});
}

// The members of a key set with the given identity; private parts empty, no signatures.
struct key_set_fields {
  std::string user_name;
  int64_t timestamp = 0;
  int32_t key_index = 0;
  bytes signing_public_key;
  bytes encryption_public_key;
  int64_t creation_time = 1700000000;
};
inline bytes key_set_members(const key_set_fields& f) {
  return concat({boolean(true),
                 boolean(false),
                 text(f.user_name),
                 text("Office"),
                 varint(static_cast<uint64_t>(f.timestamp)),
                 int32(f.key_index),
                 kMinusOne,
                 time8(f.creation_time),
                 clear_buffer(f.signing_public_key),
                 kEmptyBuffer,
                 clear_buffer(f.encryption_public_key),
                 kEmptyBuffer,
                 concat({{0x5A, 0x02}, kEmptyBuffer, kEmptyBuffer}),
                 kEmptyBuffer,
                 kEmptyBuffer,
                 kEmptyBuffer,
                 {0}});
}

// The members of a user: names, timestamp and hashed-passphrase creation time as given, defaults
// elsewhere, `key_sets` as the key set array (already encoded).
inline bytes user_members(const std::string& name, const std::string& office, int64_t timestamp,
                          int64_t creation_time, const bytes& key_sets) {
  return concat({text(name),
                 varint(static_cast<uint64_t>(timestamp)),
                 {0},
                 text(office),
                 text(""),
                 text(""),
                 text(""),
                 text(""),
                 boolean(true),
                 boolean(false),
                 {0},
                 default_hashed_passphrase(creation_time),
                 default_passphrase_key(),
                 kEmptyBuffer,
                 {0},
                 kMinusOne,
                 default_master_keys(),
                 key_sets,
                 kEmptyBuffer,
                 kMinusOne,
                 kEmptyBuffer});
}

// A user named `name` with the user timestamp and one key set per entry of `key_sets` (tag 25
// array of non-null elements).
inline std::unique_ptr<vaulder_user> user_with_key_sets(const std::string& name, int64_t timestamp,
                                                        const std::vector<key_set_fields>& sets) {
  bytes array = {0};
  if (!sets.empty()) {
    array = concat({varint(sets.size()), {0}, {0x19, 0x02}});
    for (const key_set_fields& f : sets) array = concat({array, key_set_members(f)});
  }
  return read_object<vaulder_user>(
      object_envelope(2, user_members(name, "Office", timestamp, 0, array)));
}

// A key set of `name` at `key_index` stamped `timestamp`, with public keys that tell it apart.
inline key_set_fields stamped(const std::string& name, int32_t key_index, int64_t timestamp) {
  return {name, timestamp, key_index, pattern(static_cast<uint8_t>(0x10 * key_index + 1), 8),
          pattern(static_cast<uint8_t>(0x10 * key_index + 9), 8)};
}

}  // namespace user_test

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_USER_TEST_SUPPORT_H
