// Reads of small hostile secure-buffer encodings never allocate in proportion to a declared
// length. Measured through the address sanitizer's allocation hooks, so only in sanitized
// builds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/allocation_test_support.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {
#if defined(__SANITIZE_ADDRESS__)

namespace {

using namespace serialization_test;

TEST(SecureBufferMemory, DeclaredLengthsAllocateNothingBeforeTheirBytesArrive) {
  {
    // One obfuscated string in a typed array, declaring 2 GiB of characters.
    std::vector<std::unique_ptr<ObfuscatedString>> secrets;
    log_capture log;
    const size_t largest = largest_allocation([&] {
      EXPECT_THROW(read_members({0x01, 0x00, 0x13, 0x02, 0x55, 0xF0, 0xFF, 0xFF, 0xFF, 0x07},
                                [&](vaulder_serializer& s) { s.bufferize(secrets); }),
                   vaulder_serialization_exception);
    });
    EXPECT_GT(largest, 0u);  // the hook saw the read's own copy of the input
    EXPECT_LT(largest, 64u * 1024);
  }
  // A ClearBuffer of 4 GiB declared, read polymorphically.
  const bytes input =
      envelope({0x59, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  log_capture log;
  const size_t largest = largest_allocation([&] {
    vaulder_serialization_buffer buffer;
    buffer.assign_for_reading(input.data(), input.size());
    vaulder_serializer serializer(buffer, &vaulder_engine_serializer::object_builder);
    std::unique_ptr<vaulder_serialized_object> out;
    serializer.deserialize();
    EXPECT_THROW(serializer.dynamic_debufferize(out), vaulder_serialization_exception);
  });
  EXPECT_LT(largest, 64u * 1024);
}

}  // namespace

#endif  // __SANITIZE_ADDRESS__
}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
