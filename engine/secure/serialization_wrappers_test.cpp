/*
 * Checks the serialization wrappers from the caller's side. One test writes an object once and
 * reads it back through three overloads: by engine builder, by static type, and by builder with an
 * expected class tag. The other asks for the wrong class and expects the process to end.
 */
#include "engine/secure/serialization_wrappers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/base/log.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/engine_object_builder.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

TEST(SerializationWrappers, RoundTripThroughAClearBuffer) {
  ObfuscatedString secret("correct horse");
  ClearBuffer envelope_bytes;
  serialize_object_to_array(secret, envelope_bytes);
  EXPECT_EQ(envelope_bytes[0], 1);

  std::unique_ptr<vaulder_serialized_object> any;
  serialize_object_from_array(envelope_bytes.GetData(), envelope_bytes.GetSize(), any);
  ASSERT_NE(any, nullptr);
  // Must hold before the static_cast below, which does not check the object's real type.
  ASSERT_EQ(any->get_class_tag(), ObfuscatedString::kClassTag);
  EXPECT_EQ(ObfuscatedString::Compare(*static_cast<ObfuscatedString*>(any.get()), secret), 0);
  EXPECT_EQ(any->get_version(), 2u);

  std::unique_ptr<ObfuscatedString> typed;
  serialize_object_from_array(envelope_bytes, typed);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(ObfuscatedString::Compare(*typed, secret), 0);

  // any still holds the object from the first read; the call discards it before reading.
  serialize_object_from_array(envelope_bytes, &vaulder_engine_serializer::object_builder,
                              ObfuscatedString::kClassTag, any);
  EXPECT_NE(any, nullptr);
}

TEST(SerializationWrappersDeathTest, WrongExpectedClassIsAFatalStop) {
  ObfuscatedString secret("x");
  ClearBuffer envelope_bytes;
  serialize_object_to_array(secret, envelope_bytes);
  std::unique_ptr<vaulder_serialized_object> out;
  // The statement runs in a child process, so the log sink is set inside it to send the message to
  // the stderr that gtest matches. The middle of the pattern skips whatever lines stand between
  // the function name and the error.
  EXPECT_EXIT(
      {
        SetLogSink(&vaulder::test_support::log_to_stderr);
        serialize_object_from_array(envelope_bytes, &vaulder_engine_serializer::object_builder,
                                    ClearBuffer::kClassTag, out);
      },
      ::testing::ExitedWithCode(255),
      "Function: serialize_object_from_array\n(.|\n)*Error: invalid object");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
