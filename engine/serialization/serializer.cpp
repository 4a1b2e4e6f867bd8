// The serialization format.
//
//   envelope  = 0x01, checksum (u32 LE: Adler-32, initial value 1, of every byte after it),
//               object; bytes after the object are covered by the checksum and ignored
//   object    = varint class tag, varint version, members (in the order of the class)
//   varint    = unsigned LEB128, shortest form written; a reader takes at most 5 bytes for
//               32-bit and 10 bytes for 64-bit values and drops bits beyond the width.
//               Signed values are written as their unsigned bit pattern (int32 -1 is
//               FF FF FF FF 0F)
//   bool      = 1 byte, 1 or 0; only 1 reads as true
//   byte      = 1 byte
//   double    = 8 bytes, IEEE 754 binary64 LE
//   time      = 8 bytes, signed seconds since 1970-01-01 00:00 UTC, LE
//   string    = 0x01, varint length (<= 0x800000), UTF-8 bytes without terminator
//   bytes     = varint length (<= 0x800000), bytes
//   fixed     = varint size (must equal the size the reader expects), bytes
//   values    = varint count (<= 0x800000), each element in its encoding
//   embedded or owned pointer = object
//   pointers  = varint count n (<= 0x100000); when n > 0: null list (values of int32,
//               ascending positions); when some element is not null: varint class tag and
//               varint version once, then the members of each non-null element in order
#include "engine/serialization/serializer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/base/adler32.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"

namespace {

constexpr uint8_t kSerializationTag = 1;
constexpr uint8_t kStringTag = 1;
constexpr uint32_t kEnvelopeHeaderSize = 5;

uint32_t adler32_of(const uint8_t* data, uint32_t n) { return vaulder::Adler32(1, data, n); }

}  // namespace

void vaulder_serializer::require_storing(bool condition, const char* function) {
  if (!condition) VAULDER_FATAL(function);
}

uint32_t vaulder_serializer::checked_size(size_t size, const char* function) {
  if (size > std::numeric_limits<uint32_t>::max()) VAULDER_FATAL(function);
  return static_cast<uint32_t>(size);
}

void vaulder_serializer::serialize(vaulder_serialized_object& object) {
  if (in_use_) VAULDER_FATAL("vaulder_serializer::serialize");
  in_use_ = true;
  storing_ = true;
  const uint8_t header[kEnvelopeHeaderSize] = {kSerializationTag, 0, 0, 0, 0};
  buffer_->append(header, kEnvelopeHeaderSize);
  const uint32_t start = buffer_->used_size();
  static_bufferize(&object);
  const uint32_t checksum = adler32_of(buffer_->data() + start, buffer_->used_size() - start);
  vaulder::byte_order::store_le32(buffer_->data() + 1, checksum);
}

void vaulder_serializer::deserialize() {
  if (in_use_) VAULDER_FATAL("vaulder_serializer::deserialize_common");
  in_use_ = true;
  storing_ = false;
  if (*buffer_->advance_position(1) != kSerializationTag) {
    vaulder::throw_serialization_failure(
        "vaulder_serializer::deserialize: invalid serialization tag");
  }
  const uint32_t stored = vaulder::byte_order::load_le32(buffer_->advance_position(4));
  const uint32_t computed = adler32_of(buffer_->data() + buffer_->position(), buffer_->remaining());
  if (stored != computed) {
    vaulder::throw_serialization_failure("vaulder_serializer::deserialize: invalid checksum");
  }
}

void vaulder_serializer::write_object_header(const vaulder_serialized_object& object,
                                             const char* function) {
  const uint32_t tag = object.get_class_tag();
  const uint32_t version = object.get_current_version();
  if (tag == 0 || version == 0) VAULDER_FATAL(function);
  write_varint32(tag);
  write_varint32(version);
}

void vaulder_serializer::static_bufferize(vaulder_serialized_object* object) {
  require_storing(storing_ && object != nullptr, "vaulder_serializer::static_bufferize");
  write_object_header(*object, "vaulder_serializer::static_bufferize");
  object->bufferize(*this);
}

void vaulder_serializer::dynamic_debufferize(std::unique_ptr<vaulder_serialized_object>& out) {
  require_storing(!storing_ && builder_ != nullptr, "vaulder_serializer::dynamic_debufferize");
  out.reset();
  const uint32_t tag = read_varint32();
  if (tag == 0) {
    vaulder::throw_serialization_failure(
        "vaulder_serializer::dynamic_debufferize: invalid class tag");
  }
  const uint32_t version = read_varint32();
  if (version == 0) {
    vaulder::throw_serialization_failure(
        "vaulder_serializer::dynamic_debufferize: invalid class version");
  }
  // No object: a class tag the builder does not make (a newer client's record, one another
  // member made up) or no memory for it. Refused like any other input this reader cannot
  // take, so one such record fails its own read instead of stopping the program.
  std::unique_ptr<vaulder_serialized_object> object = builder_(tag);
  if (object == nullptr) {
    vaulder::throw_serialization_failure(
        "vaulder_serializer::dynamic_debufferize: no object for the class tag");
  }
  try {
    if (version < object->get_minimum_version() || version > object->get_current_version()) {
      vaulder::throw_serialization_failure(
          "vaulder_serializer::dynamic_debufferize: invalid class version");
    }
    object->set_version(version);
    object->bufferize(*this);
  } catch (const vaulder_serialization_exception&) {
    vaulder::WriteLogLine("vaulder_serializer::dynamic_debufferize: invalid object");
    throw;
  }
  out = std::move(object);
}

void vaulder_serializer::read_typed_header(vaulder_serialized_object& object,
                                           const char* tag_failure) {
  const uint32_t tag = read_varint32();
  if (tag == 0 || tag != object.get_class_tag()) vaulder::throw_serialization_failure(tag_failure);
  const uint32_t version = read_varint32();
  if (version == 0 || version < object.get_minimum_version() ||
      version > object.get_current_version()) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: invalid class version");
  }
  object.set_version(version);
}

void vaulder_serializer::read_members(vaulder_serialized_object& object, const char* failure) {
  try {
    object.bufferize(*this);
  } catch (const vaulder_serialization_exception&) {
    vaulder::WriteLogLine(failure);
    throw;
  }
}

void vaulder_serializer::read_object_header(vaulder_serialized_object& object) {
  require_storing(!storing_, "vaulder_serializer::read_object_header");
  read_typed_header(object, "vaulder_serializer::bufferize: invalid class tag x");
}

void vaulder_serializer::bufferize(vaulder_serialized_object& object) {
  if (storing_) {
    write_object_header(object, "vaulder_serializer::bufferize");
    object.bufferize(*this);
    return;
  }
  read_typed_header(object, "vaulder_serializer::bufferize: invalid class tag x");
  read_members(object, vaulder::kInvalidObjectText);
}

uint32_t vaulder_serializer::read_object_array_layout(std::vector<int32_t>& null_positions) {
  const uint32_t count = read_varint32();
  if (count > vaulder::kMaxSerializedObjects) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: failed sanity check");
  }
  if (count == 0) return 0;
  bufferize(null_positions);
  for (int32_t position : null_positions) {
    if (position < 0 || static_cast<uint32_t>(position) >= count) {
      vaulder::throw_serialization_failure("vaulder_serializer::bufferize: failed sanity check");
    }
  }
  // A position listed twice counts once.
  std::sort(null_positions.begin(), null_positions.end());
  null_positions.erase(std::unique(null_positions.begin(), null_positions.end()),
                       null_positions.end());
  return count;
}

// ---- Varints -------------------------------------------------------------------------

void vaulder_serializer::write_varint64(uint64_t value) {
  uint8_t bytes[10];
  uint32_t n = 0;
  do {
    uint8_t group = value & 0x7F;
    value >>= 7;
    if (value != 0) group |= 0x80;
    bytes[n++] = group;
  } while (value != 0);
  buffer_->append(bytes, n);
}

void vaulder_serializer::write_varint32(uint32_t value) { write_varint64(value); }

uint64_t vaulder_serializer::read_varint64() {
  uint64_t value = 0;
  for (uint32_t i = 0; i < 10; ++i) {
    const uint8_t byte = *buffer_->advance_position(1);
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  vaulder::throw_serialization_failure("vaulder_serializer::bufferize: malformed number");
}

uint32_t vaulder_serializer::read_varint32() {
  uint64_t value = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    const uint8_t byte = *buffer_->advance_position(1);
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return static_cast<uint32_t>(value);
  }
  vaulder::throw_serialization_failure("vaulder_serializer::bufferize: malformed number");
}

// ---- Scalars -------------------------------------------------------------------------

void vaulder_serializer::bufferize(bool& value) {
  if (storing_) {
    const uint8_t byte = value ? 1 : 0;
    buffer_->append(&byte, 1);
  } else {
    value = *buffer_->advance_position(1) == 1;
  }
}

void vaulder_serializer::bufferize(uint8_t& value) {
  if (storing_) {
    buffer_->append(&value, 1);
  } else {
    value = *buffer_->advance_position(1);
  }
}

void vaulder_serializer::bufferize(uint32_t& value) {
  if (storing_) {
    write_varint32(value);
  } else {
    value = read_varint32();
  }
}

void vaulder_serializer::bufferize(int32_t& value) {
  if (storing_) {
    write_varint32(static_cast<uint32_t>(value));
  } else {
    value = static_cast<int32_t>(read_varint32());
  }
}

void vaulder_serializer::bufferize(uint64_t& value) {
  if (storing_) {
    write_varint64(value);
  } else {
    value = read_varint64();
  }
}

void vaulder_serializer::bufferize(int64_t& value) {
  if (storing_) {
    write_varint64(static_cast<uint64_t>(value));
  } else {
    value = static_cast<int64_t>(read_varint64());
  }
}

void vaulder_serializer::bufferize(double& value) {
  uint64_t bits;
  if (storing_) {
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[8];
    vaulder::byte_order::store_le64(bytes, bits);
    buffer_->append(bytes, 8);
  } else {
    bits = vaulder::byte_order::load_le64(buffer_->advance_position(8));
    std::memcpy(&value, &bits, sizeof bits);
  }
}

void vaulder_serializer::bufferize_time(int64_t& seconds) {
  if (storing_) {
    uint8_t bytes[8];
    vaulder::byte_order::store_le64(bytes, static_cast<uint64_t>(seconds));
    buffer_->append(bytes, 8);
  } else {
    seconds = static_cast<int64_t>(vaulder::byte_order::load_le64(buffer_->advance_position(8)));
  }
}

// ---- Strings and byte blocks ---------------------------------------------------------

void vaulder_serializer::bufferize(std::string& value) {
  if (storing_) {
    const uint32_t length = checked_size(value.size(), "vaulder_serializer::bufferize");
    buffer_->append(&kStringTag, 1);
    write_varint32(length);
    buffer_->append(reinterpret_cast<const uint8_t*>(value.data()), length);
    return;
  }
  // Tag and length are both read before either is tested.
  const uint8_t tag = *buffer_->advance_position(1);
  const uint32_t length = read_varint32();
  if (tag != kStringTag) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: unexpected string tag");
  }
  if (length > vaulder::kMaxSerializedLength) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: failed sanity check");
  }
  const uint8_t* bytes = buffer_->advance_position(length);
  value.assign(reinterpret_cast<const char*>(bytes), length);
}

void vaulder_serializer::bufferize(std::vector<uint8_t>& value) {
  if (storing_) {
    const uint32_t length = checked_size(value.size(), "vaulder_serializer::bufferize");
    write_varint32(length);
    buffer_->append(value.data(), length);
    return;
  }
  const uint32_t length = read_varint32();
  if (length > vaulder::kMaxSerializedLength) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: failed sanity check");
  }
  const uint8_t* bytes = buffer_->advance_position(length);
  value.assign(bytes, bytes + length);
}

const uint8_t* vaulder_serializer::read_fixed_size_bytes(uint32_t expected) {
  if (read_varint32() != expected) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: invalid size");
  }
  return buffer_->advance_position(expected);
}

void vaulder_serializer::bufferize_fixed(uint8_t* data, uint32_t size) {
  if (storing_) {
    write_varint32(size);
    buffer_->append(data, size);
    return;
  }
  const uint8_t* bytes = read_fixed_size_bytes(size);
  if (size != 0) std::memcpy(data, bytes, size);
}

// ---- Value arrays --------------------------------------------------------------------

template <class V>
void vaulder_serializer::bufferize_value_array(std::vector<V>& values,
                                               void (vaulder_serializer::*element)(V&)) {
  if (storing_) {
    write_varint32(checked_size(values.size(), "vaulder_serializer::bufferize"));
    for (V& value : values) (this->*element)(value);
    return;
  }
  const uint32_t count = read_varint32();
  if (count > vaulder::kMaxSerializedLength) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: failed sanity check");
  }
  // Every element takes at least one byte, so growing as elements arrive keeps memory
  // proportional to the input rather than to the declared count.
  values.clear();
  for (uint32_t i = 0; i < count; ++i) {
    V value{};
    (this->*element)(value);
    values.push_back(std::move(value));
  }
}

void vaulder_serializer::bufferize(std::vector<bool>& values) {
  if (storing_) {
    write_varint32(checked_size(values.size(), "vaulder_serializer::bufferize"));
    for (bool value : values) bufferize(value);
    return;
  }
  const uint32_t count = read_varint32();
  if (count > vaulder::kMaxSerializedLength) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: failed sanity check");
  }
  values.clear();
  for (uint32_t i = 0; i < count; ++i) {
    bool value = false;
    bufferize(value);
    values.push_back(value);
  }
}

void vaulder_serializer::bufferize(std::vector<int32_t>& values) {
  bufferize_value_array<int32_t>(values, &vaulder_serializer::bufferize);
}

void vaulder_serializer::bufferize(std::vector<uint32_t>& values) {
  bufferize_value_array<uint32_t>(values, &vaulder_serializer::bufferize);
}

void vaulder_serializer::bufferize(std::vector<int64_t>& values) {
  bufferize_value_array<int64_t>(values, &vaulder_serializer::bufferize);
}

void vaulder_serializer::bufferize(std::vector<uint64_t>& values) {
  bufferize_value_array<uint64_t>(values, &vaulder_serializer::bufferize);
}

void vaulder_serializer::bufferize_time_array(std::vector<int64_t>& seconds) {
  bufferize_value_array<int64_t>(seconds, &vaulder_serializer::bufferize_time);
}

void vaulder_serializer::bufferize(std::vector<std::string>& values) {
  bufferize_value_array<std::string>(values, &vaulder_serializer::bufferize);
}
