// The document classes' byte layouts composed by hand for the tests: a varint writer of its
// own and zlib's adler32, so that what the serializer writes is checked against the layouts
// and not against itself.
#ifndef APP_RECORDS_TESTING_DOCUMENT_BYTES_H
#define APP_RECORDS_TESTING_DOCUMENT_BYTES_H

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/serialization/serializer.h"

namespace vaulder_app::testing {

using bytes = std::vector<uint8_t>;

// Appends members in the format's encodings.
class composer {
 public:
  composer& varint(uint64_t value) {
    do {
      uint8_t byte = value & 0x7F;
      value >>= 7;
      if (value != 0) byte |= 0x80;
      out_.push_back(byte);
    } while (value != 0);
    return *this;
  }
  // Signed values travel as their two's-complement bits.
  composer& int32(int32_t value) { return varint(static_cast<uint32_t>(value)); }
  composer& int64(int64_t value) { return varint(static_cast<uint64_t>(value)); }
  composer& boolean(bool value) {
    out_.push_back(value ? 1 : 0);
    return *this;
  }
  composer& text(std::string_view value) {
    out_.push_back(1);  // the string tag
    varint(value.size());
    out_.insert(out_.end(), value.begin(), value.end());
    return *this;
  }
  composer& texts(const std::vector<std::string>& values) {
    varint(values.size());
    for (const std::string& value : values) text(value);
    return *this;
  }
  composer& int32s(const std::vector<int32_t>& values) {
    varint(values.size());
    for (const int32_t value : values) int32(value);
    return *this;
  }
  composer& booleans(const std::vector<bool>& values) {
    varint(values.size());
    for (const bool value : values) boolean(value);
    return *this;
  }
  composer& header(uint32_t tag, uint32_t version) { return varint(tag).varint(version); }
  // An object array of `members.size()` present elements of one class.
  composer& objects(uint32_t tag, uint32_t version, const std::vector<bytes>& members) {
    varint(members.size());
    if (members.empty()) return *this;
    varint(0);  // no empty slots
    header(tag, version);
    for (const bytes& m : members) raw(m);
    return *this;
  }
  composer& raw(const bytes& more) {
    out_.insert(out_.end(), more.begin(), more.end());
    return *this;
  }
  const bytes& get() const { return out_; }

 private:
  bytes out_;
};

// 0x01, the adler32 (initial value 1, little-endian) of `object`, then `object`.
inline bytes envelope(const bytes& object) {
  const uLong sum = adler32(1, object.data(), static_cast<uInt>(object.size()));
  bytes out = {1};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  out.insert(out.end(), object.begin(), object.end());
  return out;
}

// The envelope the serializer writes for `object`.
inline bytes written(vaulder_serialized_object& object) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(object);
  return bytes(buffer.data(), buffer.data() + buffer.used_size());
}

// An object of class T read from an envelope; null when the read fails.
template <class T>
std::unique_ptr<T> read(const bytes& envelope_bytes) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(envelope_bytes.data(), envelope_bytes.size());
  vaulder_serializer serializer(buffer);
  std::unique_ptr<T> out;
  try {
    serializer.deserialize();
    serializer.bufferize(out);
  } catch (const vaulder_serialization_exception&) {
    return nullptr;
  }
  return out;
}

}  // namespace vaulder_app::testing

#endif  // APP_RECORDS_TESTING_DOCUMENT_BYTES_H
