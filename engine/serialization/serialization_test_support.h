// Helpers shared by the serialization tests: a log capture, envelopes built with zlib's
// Adler-32, and small serializable classes whose members a test chooses.
#ifndef ENGINE_SERIALIZATION_SERIALIZATION_TEST_SUPPORT_H
#define ENGINE_SERIALIZATION_SERIALIZATION_TEST_SUPPORT_H

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serialized_object.h"
#include "engine/serialization/serializer.h"

namespace vaulder {

namespace serialization_test {

using bytes = std::vector<uint8_t>;

// Captures log lines without their time stamp while alive.
class log_capture {
 public:
  log_capture() {
    lines().clear();
    SetLogSink(&capture);
  }
  ~log_capture() { SetLogSink(nullptr); }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }

 private:
  static void capture(const char* line) {
    const std::string text(line);
    const size_t separator = text.find(" - ");
    lines().push_back(separator == std::string::npos ? text : text.substr(separator + 3));
  }
};

// 01, Adler-32 (zlib, little-endian) of `object`, `object`.
inline bytes envelope(const bytes& object) {
  const uLong sum = adler32(1, object.data(), static_cast<uInt>(object.size()));
  bytes out = {1, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
               static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
  out.insert(out.end(), object.begin(), object.end());
  return out;
}

inline bytes concat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A class whose members are whatever `members` reads or writes. Tag 1, version 1, so its
// object header is the two bytes 01 01.
class member_holder : public vaulder::serialized_class<member_holder, 1, 1, 1> {
 public:
  explicit member_holder(std::function<void(vaulder_serializer&)> members = {})
      : members_(std::move(members)) {}
  void bufferize(vaulder_serializer& s) override {
    if (members_) members_(s);
  }

 private:
  std::function<void(vaulder_serializer&)> members_;
};

// An element class with tag 11, versions 1..2 and one 32-bit member; counts live objects.
class counted_element : public vaulder::serialized_class<counted_element, 11, 1, 2> {
 public:
  counted_element() { ++live(); }
  explicit counted_element(uint32_t v) : value(v) { ++live(); }
  ~counted_element() override { --live(); }
  void bufferize(vaulder_serializer& s) override { s.bufferize(value); }
  static int& live() {
    static int count = 0;
    return count;
  }
  uint32_t value = 0;
};

// The bytes `members` writes (the envelope and holder header stripped).
inline bytes write_members(const std::function<void(vaulder_serializer&)>& members) {
  member_holder holder(members);
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(holder);
  return bytes(buffer.data() + 7, buffer.data() + buffer.used_size());
}

// Reads `member_bytes` as the members of a holder at the top of an envelope (typed read).
// Throws vaulder_serialization_exception on failure.
inline void read_members(const bytes& member_bytes,
                         const std::function<void(vaulder_serializer&)>& members) {
  const bytes input = envelope(concat({{1, 1}, member_bytes}));
  member_holder holder(members);
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(input.data(), input.size());
  vaulder_serializer serializer(buffer);
  serializer.deserialize();
  serializer.bufferize(holder);
}

}  // namespace serialization_test

}  // namespace vaulder

#endif  // ENGINE_SERIALIZATION_SERIALIZATION_TEST_SUPPORT_H
