// Message tests compose the bytes of a message from the format's rules (the byte builders of
// crypto_objects_test_support.h, zlib's Adler-32) and check the classes against them.
#ifndef ENGINE_MESSAGES_MESSAGE_TEST_SUPPORT_H
#define ENGINE_MESSAGES_MESSAGE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/messages/msg.h"
#include "engine/objects/crypto_objects_test_support.h"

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
