// The members of a record signature as plain fields, so that a tamper test can change any one
// of them and read the signature back from bytes composed from the format's rules.
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_SIGNATURE_FIELDS_H
#define ENGINE_RECORDS_TESTING_SIGNATURE_FIELDS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/crypto_objects_test_support.h"
#include "engine/objects/digital_signature.h"

namespace records_testing {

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
  const char* field;
  std::function<void(Record&)> tamper;
};

// The rows that change each signed field of a record's signature, `signature_of` naming the
// signature inside the record. The signer name becomes that of `other_signer`, a user who
// exists and could have signed, so that only the signature itself can refuse it.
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
  };
}

}  // namespace records_testing

#endif  // ENGINE_RECORDS_TESTING_SIGNATURE_FIELDS_H
