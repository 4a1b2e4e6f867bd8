// Test support: persistent-state records as damage or another program could leave them in the
// local database. A genuine record's members are taken out, changed as a test likes and
// written again in the record's own layout. Header-only.
#ifndef ENGINE_RECORDS_TESTING_STATE_MEMBERS_H
#define ENGINE_RECORDS_TESTING_STATE_MEMBERS_H

#include <cstdint>
#include <memory>

#include "engine/records/persistent_state.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serializer.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder::records_testing {

// Every member of a persistent state, in serialized order.
struct state_members {
  uint32_t kind = 0;
  int32_t key_index = -1;
  ClearBuffer wrapped_data_key;
  ClearBuffer encrypted_data;
  ClearBuffer stream_metadata;
  ClearBuffer wrapped_stream_key;
  int32_t stream_key_index = -1;
  ClearBuffer stream_iv;
  int64_t stream_size = -1;
};

inline state_members members_of(const vaulder_persistent_state& state) {
  state_members m;
  m.kind = state.get_kind();
  m.key_index = state.get_key_index();
  m.wrapped_data_key = state.get_wrapped_data_key();
  m.encrypted_data = state.get_encrypted_data();
  m.stream_metadata = state.get_stream_metadata();
  m.wrapped_stream_key = state.get_wrapped_stream_key();
  m.stream_key_index = state.get_stream_key_index();
  m.stream_iv = state.get_stream_iv();
  m.stream_size = state.get_stream_size();
  return m;
}

// The record the members make, written as vaulder_persistent_state writes itself (tag 18,
// version 3) and read back.
inline std::unique_ptr<vaulder_persistent_state> state_from(state_members m) {
  const serialization_test::bytes members =
      serialization_test::write_members([&m](vaulder_serializer& s) {
        s.bufferize(m.kind);
        s.bufferize(m.key_index);
        s.bufferize(m.wrapped_data_key);
        s.bufferize(m.encrypted_data);
        s.bufferize(m.stream_metadata);
        s.bufferize(m.wrapped_stream_key);
        s.bufferize(m.stream_key_index);
        s.bufferize(m.stream_iv);
        s.bufferize(m.stream_size);
      });
  const serialization_test::bytes record =
      serialization_test::envelope(serialization_test::concat({{18, 3}, members}));
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(record.data(), record.size());
  vaulder_serializer serializer(buffer);
  std::unique_ptr<vaulder_persistent_state> state;
  serializer.deserialize();
  serializer.bufferize(state);
  return state;
}

// `bytes` with one bit of the byte at `at` (counted from the end when negative) flipped.
inline ClearBuffer flipped(const ClearBuffer& bytes, int64_t at) {
  ClearBuffer out = bytes;
  const int64_t size = static_cast<int64_t>(out.GetSize());
  out.GetData()[at < 0 ? size + at : at] ^= 0x20;
  return out;
}

}  // namespace vaulder::records_testing

#endif  // ENGINE_RECORDS_TESTING_STATE_MEMBERS_H
