// The user interface's persistent states as the local database holds them, where damage and
// other programs can reach them: each record is read as the database reads a store record,
// then opened as the engine client opens it at every login and offline start.
//
// Built once: the level-0 fixture office and carol's genuine state (a ClearBuffer inline, a
// side stream's key, size 4096) under her local-database key.
//
// Input byte 0 picks the form:
//   0  the rest is a whole record's envelope, whose format byte and checksum the target sets
//      right so that the member reads run;
//   1  the genuine record changed: bytes 1 and 2 are its key index and stream key index (as
//      signed bytes), byte 3 picks the member the rest is XORed into from its start (0 the
//      wrapped data key, 1 the encrypted data, 2 the wrapped stream key, else the stream IV).
// A record opens or is refused with a log line: any fatal stop, crash or oversized allocation is
// a finding, and so is a genuine record (form 1, nothing changed) that does not open.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/database/record_decoding.h"
#include "engine/records/persistent_state.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/state_members.h"
#include "engine/serialization/engine_object_builder.h"
#include "fuzz_target.h"

namespace vaulder {
namespace {

using records_testing::fixture_office;

struct state_fixture {
  state_fixture() : office(fixture_office::at_level(0)), carol(office.clone_user("carol")) {
    vaulder_crypto_manager& m = office.manager();
    ClearBuffer documents("documents area");
    genuine.set_kind(1);
    genuine.set_persistent_state(&documents, m, *carol);
    vaulder_user::symmetric_reference stream_key;
    m.make_symmetric_key(carol->get_local_database_symmetric_key(m), stream_key);
    genuine.set_datastream_key(stream_key, m, *carol);
    genuine.set_stream_iv(ClearBuffer("0123456789abcdef"));
    genuine.set_stream_size(4096);
  }
  fixture_office& office;
  std::unique_ptr<vaulder_user> carol;
  vaulder_persistent_state genuine;
};

state_fixture& Fixture() {
  static state_fixture f;
  return f;
}

// True when both the inline state and the stream key open.
bool opens(state_fixture& f, const vaulder_persistent_state& state) {
  vaulder_crypto_manager& m = f.office.manager();
  std::unique_ptr<vaulder_serialized_object> inline_state;
  const bool state_read =
      state.get_persistent_state(m, *f.carol, &vaulder_engine_serializer::object_builder,
                                 ClearBuffer::kClassTag, inline_state);
  if (state_read != (inline_state != nullptr)) std::abort();
  vaulder_user::symmetric_reference key;
  const bool key_read = state.get_datastream_key(m, *f.carol, key);
  if (key_read != key.is_valid()) std::abort();
  return state_read && key_read;
}

void xor_into(ClearBuffer& member, const uint8_t* mask, size_t size) {
  ClearBuffer changed = member;
  const size_t n = std::min<size_t>(size, changed.GetSize());
  for (size_t i = 0; i < n; ++i) changed.GetData()[i] ^= mask[i];
  member = changed;
}

}  // namespace
}  // namespace vaulder

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaulder;
  if (size == 0 || size > (1u << 16)) return 0;
  state_fixture& f = Fixture();
  if (data[0] == 0) {
    if (size < 6) return 0;
    std::vector<uint8_t> record(data + 1, data + size);
    record[0] = 1;
    const uLong sum = adler32(1, record.data() + 5, static_cast<uInt>(record.size() - 5));
    for (int i = 0; i < 4; ++i) record[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
    const std::unique_ptr<vaulder_serialized_object> object =
        decode_store_record(record.data(), static_cast<uint32_t>(record.size()));
    if (const auto* state = dynamic_cast<const vaulder_persistent_state*>(object.get())) {
      static_cast<void>(opens(f, *state));
    }
    return 0;
  }
  if (size < 4) return 0;
  records_testing::state_members members = records_testing::members_of(f.genuine);
  members.key_index = static_cast<int8_t>(data[1]);
  members.stream_key_index = static_cast<int8_t>(data[2]);
  ClearBuffer* targets[] = {&members.wrapped_data_key, &members.encrypted_data,
                            &members.wrapped_stream_key, &members.stream_iv};
  xor_into(*targets[std::min<size_t>(data[3], 3)], data + 4, size - 4);
  const bool unchanged = members.key_index == 0 && members.stream_key_index == 0 &&
                         std::all_of(data + 4, data + size, [](uint8_t b) { return b == 0; });
  const std::unique_ptr<vaulder_persistent_state> state = records_testing::state_from(members);
  if (!opens(f, *state) && unchanged) std::abort();
  return 0;
}
