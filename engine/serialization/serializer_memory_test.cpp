// Reads of small hostile inputs never allocate in proportion to a declared count or length.
// Measured through the address sanitizer's allocation hooks, so only in sanitized builds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/serialization/allocation_test_support.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {
#if defined(__SANITIZE_ADDRESS__)
namespace {

using namespace serialization_test;

TEST(SerializationMemory, DeclaredSizesAllocateNothingBeforeTheirBytesArrive) {
  std::string text;
  bytes blob;
  std::vector<std::string> strings;
  std::vector<int64_t> times;
  std::vector<std::unique_ptr<counted_element>> array;
  using fn = std::function<void(vaulder_serializer&)>;
  struct row {
    const char* name;
    fn members;
    bytes encoding;
  };
  const bytes max_length = {0x80, 0x80, 0x80, 0x04};  // 0x800000
  const row rows[] = {
      {"string of 8 MiB declared", [&](vaulder_serializer& s) { s.bufferize(text); },
       concat({{0x01}, max_length, {0x61}})},
      {"byte array of 8 MiB declared", [&](vaulder_serializer& s) { s.bufferize(blob); },
       concat({max_length, {0x61}})},
      {"string array of 8 Mi declared", [&](vaulder_serializer& s) { s.bufferize(strings); },
       concat({max_length, {0x01, 0x00}})},
      {"time array of 8 Mi declared", [&](vaulder_serializer& s) { s.bufferize_time_array(times); },
       max_length},
      {"object array of 1 Mi declared",
       [&](vaulder_serializer& s) { s.bufferize(array); },
       {0x80, 0x80, 0x40, 0x00, 0x0B, 0x02, 0x01}},
      {"object array of 1 Mi declared, short null list",
       [&](vaulder_serializer& s) { s.bufferize(array); },
       {0x80, 0x80, 0x40, 0x01, 0x00}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    log_capture log;
    const size_t largest = largest_allocation([&] {
      EXPECT_THROW(read_members(r.encoding, r.members), vaulder_serialization_exception);
    });
    EXPECT_GT(largest, 0u);  // the hook saw the read's own copy of the input
    EXPECT_LT(largest, 64u * 1024);
  }
}

}  // namespace
#endif
}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
