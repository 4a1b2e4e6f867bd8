// Byte builders for the key-record tests: serialized members assembled by hand from the
// format's rules (varints, embedded ClearBuffers, object arrays), independently of the
// records' own bufferize code.
#ifndef ENGINE_OBJECTS_TESTING_CRYPTO_OBJECTS_TEST_SUPPORT_H
#define ENGINE_OBJECTS_TESTING_CRYPTO_OBJECTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serializer.h"
#include "engine/serialization/testing/serialization_test_support.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace crypto_objects_test {

using bytes = std::vector<uint8_t>;
using serialization_test::concat;
using serialization_test::envelope;

inline bytes varint(uint64_t v) {
  bytes out;
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
  return out;
}
inline bytes int32(int32_t v) { return varint(static_cast<uint32_t>(v)); }
inline bytes boolean(bool v) { return {static_cast<uint8_t>(v ? 1 : 0)}; }
inline bytes time8(int64_t t) {
  bytes out;
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(t) >> (8 * i)));
  return out;
}
inline bytes text(const std::string& s) {
  return concat({{1}, varint(s.size()), bytes(s.begin(), s.end())});
}
// An embedded ClearBuffer: tag 89, version 2, size, size again, the bytes.
inline bytes clear_buffer(const bytes& content) {
  return concat({{0x59, 0x02}, varint(content.size()), varint(content.size()), content});
}
// An object array of non-null elements of one class: count, empty null list, tag, version,
// the members of each element.
inline bytes object_array(uint32_t tag, std::initializer_list<bytes> elements) {
  if (elements.size() == 0) return {0};
  bytes out = concat({varint(elements.size()), {0}, varint(tag), {2}});
  for (const bytes& element : elements) out.insert(out.end(), element.begin(), element.end());
  return out;
}
inline bytes pattern(uint8_t first, size_t n) {
  bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}
inline ClearBuffer buffer_of(const bytes& b) {
  ClearBuffer out;
  out.Set(b.data(), static_cast<uint32_t>(b.size()));
  return out;
}
inline bytes bytes_of(const ClearBuffer& b) {
  return bytes(b.GetData(), b.GetData() + b.GetSize());
}

// The envelope of an object of class `tag` (version 2) with these members.
inline bytes object_envelope(uint32_t tag, const bytes& members) {
  return envelope(concat({varint(tag), {2}, members}));
}

// Writes `object` into an envelope.
inline bytes write_object(vaulder_serialized_object& object) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(object);
  return bytes(buffer.data(), buffer.data() + buffer.used_size());
}

// Reads an envelope holding an object of class T; throws vaulder_serialization_exception.
template <class T>
std::unique_ptr<T> read_object(const bytes& input) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(input.data(), input.size());
  vaulder_serializer serializer(buffer);
  serializer.deserialize();
  std::unique_ptr<T> out;
  serializer.bufferize(out);
  return out;
}

// The local time of a calendar date and hour in the process's time zone.
inline int64_t local_time(int year, int month, int day, int hour = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

// A log sink for death tests: the fatal text reaches standard error, where the test's
// pattern looks for the function name.
using vaulder::test_support::log_to_stderr;

}  // namespace crypto_objects_test

}  // namespace vaulder

#endif  // ENGINE_OBJECTS_TESTING_CRYPTO_OBJECTS_TEST_SUPPORT_H
