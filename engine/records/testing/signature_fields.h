// The members of a record signature as plain fields, so that a tamper test can change any one
// of them and read the signature back from bytes composed from the format's rules.
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_SIGNATURE_FIELDS_H
#define ENGINE_RECORDS_TESTING_SIGNATURE_FIELDS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/digital_signature.h"
#include "engine/objects/testing/crypto_objects_test_support.h"

namespace vaulder {

namespace records_testing {

// A signature as constructed, embedded in a record: tag 26, version 2, not set, empty names,
// key index -1, kind 0, time 0, no signature bytes, no cache.
inline std::vector<uint8_t> default_signature_bytes() {
  using namespace crypto_objects_test;
  return concat({{26, 2},
                 boolean(false),
                 text(""),
                 text(""),
                 int32(-1),
                 int32(0),
                 time8(0),
                 clear_buffer({}),
                 int32(-1),
                 clear_buffer({})});
}

struct signature_fields {
  explicit signature_fields(const vaulder_digital_signature& s)
      : set(s.is_set()),
        signer(s.get_signer_name()),
        signer_office(s.get_signer_office_name()),
        key_index(s.get_key_index()),
        kind(s.get_kind()),
        time(s.get_time()),
        signature(crypto_objects_test::bytes_of(s.get_signature())),
        cache_key_index(s.get_cache_key_index()),
        cache_value(crypto_objects_test::bytes_of(s.get_cache_value())) {}

  // The signature these fields describe, read from its composed bytes (class tag 26).
  vaulder_digital_signature make() const {
    using namespace crypto_objects_test;
    const bytes members = concat({boolean(set), text(signer), text(signer_office), int32(key_index),
                                  int32(kind), time8(time), clear_buffer(signature),
                                  int32(cache_key_index), clear_buffer(cache_value)});
    return *read_object<vaulder_digital_signature>(object_envelope(26, members));
  }

  bool set;
  std::string signer;
  std::string signer_office;
  int32_t key_index;
  int32_t kind;
  int64_t time;
  std::vector<uint8_t> signature;
  int32_t cache_key_index;
  std::vector<uint8_t> cache_value;
};

// One change to a signed record, named for the table's failure messages.
template <class Record>
struct tamper_row {
  std::string field;
  std::function<void(Record&)> tamper;
};

// The rows that change each signed field of a record's signature, `signature_of` naming the
// signature inside the record. The signer name becomes that of `other_signer`, a user who
// exists and could have signed, so that only the signature itself can refuse it; the key
// index drops by one, to a key set that exists when the signer has renewed its keys.
template <class Record>
std::vector<tamper_row<Record>> signature_tamper_rows(
    std::function<vaulder_digital_signature&(Record&)> signature_of,
    const std::string& other_signer) {
  const auto change = [signature_of](std::function<void(signature_fields&)> edit) {
    return [signature_of, edit](Record& record) {
      signature_fields fields(signature_of(record));
      edit(fields);
      signature_of(record) = fields.make();
    };
  };
  return {
      {"signer office", change([](signature_fields& f) { f.signer_office += "x"; })},
      {"kind", change([](signature_fields& f) { f.kind = 2; })},
      {"time", change([](signature_fields& f) { f.time += 1; })},
      {"signature bytes", change([](signature_fields& f) { f.signature[7] ^= 0x01; })},
      {"signer name", change([other_signer](signature_fields& f) { f.signer = other_signer; })},
      // Signed by key set 1 of a renewed signer, this names key set 0, which also exists.
      {"key index", change([](signature_fields& f) { f.key_index -= 1; })},
  };
}

// Each row applied to a copy of `plain` (never verified) and of `cached` (verified once with
// caching, so its signature holds a cache value): `verify` (the record, whether to use the
// cached form, the changed flag) must refuse every copy and store no new cache value.
template <class Record>
void expect_every_row_fails(
    const Record& plain, const Record& cached, const std::vector<tamper_row<Record>>& rows,
    const std::function<bool(Record&, bool use_cache, bool* changed)>& verify) {
  for (const tamper_row<Record>& row : rows) {
    for (const bool use_cache : {false, true}) {
      Record tampered(use_cache ? cached : plain);
      row.tamper(tampered);
      bool changed = false;
      EXPECT_FALSE(verify(tampered, use_cache, &changed))
          << row.field << (use_cache ? ", cached" : "");
      EXPECT_FALSE(changed) << row.field;
    }
  }
}

}  // namespace records_testing

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_SIGNATURE_FIELDS_H
