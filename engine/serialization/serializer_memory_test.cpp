// Reads of small hostile inputs never allocate in proportion to a declared count or length.
// Measured through the address sanitizer's allocation hooks, so only in sanitized builds.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serialization_test_support.h"

namespace vaulder {

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

using namespace serialization_test;

std::atomic<bool> g_tracking{false};
std::atomic<size_t> g_largest{0};

void on_malloc(const volatile void*, size_t size) {
  if (!g_tracking.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
void on_free(const volatile void*) {}

// The largest single allocation made while `read` runs.
size_t largest_allocation(const std::function<void()>& read) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free);
  EXPECT_TRUE(installed);
  g_largest = 0;
  g_tracking = true;
  read();
  g_tracking = false;
  return g_largest;
}

TEST(SerializationMemory, DeclaredSizesAllocateNothingBeforeTheirBytesArrive) {
  std::string text;
  bytes blob;
  std::vector<std::string> strings;
  std::vector<int64_t> times;
  std::vector<std::unique_ptr<counted_element>> array;
  std::vector<std::unique_ptr<ObfuscatedString>> secrets;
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
      {"obfuscated strings of 2 GiB declared",
       [&](vaulder_serializer& s) { s.bufferize(secrets); },
       {0x01, 0x00, 0x13, 0x02, 0x55, 0xF0, 0xFF, 0xFF, 0xFF, 0x07}},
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
#endif

}  // namespace vaulder
