// Message tests compose the bytes of a message from the format's rules (the byte builders of
// crypto_objects_test_support.h, zlib's Adler-32) and check the classes against them.
#ifndef ENGINE_MESSAGES_MESSAGE_TEST_SUPPORT_H
#define ENGINE_MESSAGES_MESSAGE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/messages/msg.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/object_bytes.h"
#include "engine/records/testing/signature_fields.h"
#include "engine/records/testing/user_test_support.h"

namespace vaulder::message_test {

using namespace crypto_objects_test;

// The envelope of message `type` (version 2) with the request id and these members.
inline bytes message(uint32_t type, int32_t request_id, const bytes& members) {
  return envelope(concat({varint(type), {2}, int32(request_id), members}));
}

// The leading members of a response.
inline bytes response(bool success, const std::string& error_text) {
  return concat({boolean(success), text(error_text)});
}

// A user of that name and timestamp as an owned object (tag 2, version 2): defaults elsewhere.
inline bytes user_object(const std::string& name, int64_t timestamp) {
  return concat({{2, 2}, user_test::user_members(name, "Office", timestamp, 0, {0})});
}
// An array of such users, none null.
inline bytes user_array(std::initializer_list<std::pair<const char*, int64_t>> users) {
  if (users.size() == 0) return {0};
  bytes out = concat({varint(users.size()), {0}, {2, 2}});
  for (const auto& [name, timestamp] : users) {
    out = concat({out, user_test::user_members(name, "Office", timestamp, 0, {0})});
  }
  return out;
}

// A new vaulder_digital_signature, embedded (tag 26).
inline bytes default_signature() { return records_testing::default_signature_bytes(); }
// A new vaulder_office_data, embedded (tag 83): not set, level -1, no data, no signature.
inline bytes default_office_data() {
  return concat({{0x53, 0x02}, boolean(false), int32(-1), clear_buffer({}), default_signature()});
}
// A new vaulder_share_groups, embedded (tag 9): not set, no groups, no signature.
inline bytes default_share_groups() {
  return concat({{0x09, 0x02}, boolean(false), {0}, default_signature()});
}

using records_testing::object_members;
// Such an object as an owned object.
inline bytes object_record(uint32_t type, uint64_t id, int64_t timestamp) {
  return concat({{15, 2}, object_members(type, id, static_cast<uint64_t>(timestamp))});
}
// A private-data record (tag 17) of bob about `object_id`, stamped `timestamp`, without its tag.
inline bytes private_data_members(uint64_t object_id, uint64_t timestamp) {
  return concat({varint(object_id), varint(timestamp), text("bob"), time8(1700000100), int32(0),
                 clear_buffer(pattern(0x60, 40)), clear_buffer(pattern(0x70, 64))});
}

// Receives `golden`, which must decode as class T and write the same bytes back.
template <class T>
std::unique_ptr<T> received(const bytes& golden) {
  std::unique_ptr<vaulder_serialized_object> object;
  EXPECT_TRUE(msg::recv(golden.data(), static_cast<uint32_t>(golden.size()), object));
  T* typed = dynamic_cast<T*>(object.get());
  EXPECT_NE(typed, nullptr);
  if (typed == nullptr) return nullptr;
  object.release();
  std::unique_ptr<T> out(typed);
  EXPECT_EQ(write_object(*out), golden);
  return out;
}

// True when `input` decodes as some object.
inline bool decodes(const bytes& input) {
  std::unique_ptr<vaulder_serialized_object> object;
  return msg::recv(input.data(), static_cast<uint32_t>(input.size()), object);
}

}  // namespace vaulder::message_test

#endif  // ENGINE_MESSAGES_MESSAGE_TEST_SUPPORT_H
