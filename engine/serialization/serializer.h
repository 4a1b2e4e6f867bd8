// The serializer: one set of bufferize operations that writes when storing and reads
// otherwise, so that each class describes its members once. The byte layout is described
// at the top of serializer.cpp.
#ifndef ENGINE_SERIALIZATION_SERIALIZER_H
#define ENGINE_SERIALIZATION_SERIALIZER_H

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/serialization/serialization_buffer.h"
#include "engine/serialization/serialization_exception.h"
#include "engine/serialization/serialized_object.h"

// Makes a new default-constructed object for a class tag, or fails the read.
using vaulder_object_builder = std::unique_ptr<vaulder_serialized_object> (*)(uint32_t class_tag);

// Read limits; the limits themselves are allowed.
namespace vaulder {
inline constexpr uint32_t kMaxSerializedLength = 0x800000;   // strings, byte and value arrays
inline constexpr uint32_t kMaxSerializedObjects = 0x100000;  // arrays of owned objects
}  // namespace vaulder

// Serves exactly one envelope: one serialize, or one deserialize followed by the object read.
// Serializer and buffer are made together on the stack; the caller owns the buffer. Every
// read failure is logged and thrown as vaulder_serialization_exception; misuse by the
// client's own code (writing null or tag 0, reusing a serializer) is a fatal stop.
class vaulder_serializer {
 public:
  explicit vaulder_serializer(vaulder_serialization_buffer& buffer,
                              vaulder_object_builder builder = nullptr)
      : builder_(builder), buffer_(&buffer) {}
  vaulder_serializer(const vaulder_serializer&) = delete;
  vaulder_serializer& operator=(const vaulder_serializer&) = delete;
  virtual ~vaulder_serializer() = default;

  // Writes the envelope holding `object`.
  void serialize(vaulder_serialized_object& object);
  // Checks the envelope's tag and checksum and leaves the read position at the object; the
  // caller then reads it with dynamic_debufferize or a typed bufferize.
  void deserialize();
  // Writes one object: class tag, current version, members.
  void static_bufferize(vaulder_serialized_object* object);
  // Reads one object of any class the builder knows; `out` is null unless the read succeeds.
  void dynamic_debufferize(std::unique_ptr<vaulder_serialized_object>& out);

  bool is_storing() const { return storing_; }
  // Reads and checks the class tag and version of `object`'s class, as a typed bufferize
  // does before the members; for classes that read their members in a way of their own.
  void read_object_header(vaulder_serialized_object& object);
  vaulder_serialization_buffer& buffer() { return *buffer_; }

  void bufferize(bool& value);
  void bufferize(uint8_t& value);
  void bufferize(int32_t& value);
  void bufferize(uint32_t& value);
  void bufferize(int64_t& value);
  void bufferize(uint64_t& value);
  void bufferize(double& value);
  // A time: signed seconds since 1970-01-01 00:00 UTC, 8 bytes.
  void bufferize_time(int64_t& seconds);
  // A string of UTF-8 bytes.
  void bufferize(std::string& value);
  // A byte array.
  void bufferize(std::vector<uint8_t>& value);
  // A buffer whose size both sides know; reading requires the stored size to equal `size`.
  void bufferize_fixed(uint8_t* data, uint32_t size);

  void bufferize(std::vector<bool>& values);
  void bufferize(std::vector<int32_t>& values);
  void bufferize(std::vector<uint32_t>& values);
  void bufferize(std::vector<int64_t>& values);
  void bufferize(std::vector<uint64_t>& values);
  void bufferize_time_array(std::vector<int64_t>& seconds);
  void bufferize(std::vector<std::string>& values);

  // An embedded object held by value; the owner keeps it whether the read succeeds or not.
  void bufferize(vaulder_serialized_object& object);

  // An owned pointer to an object of class T; never null when written. A failed read leaves
  // it null.
  template <class T>
  void bufferize(std::unique_ptr<T>& owned);

  // An array of owned pointers to objects of class T; elements may be null. A failed read
  // leaves it empty.
  template <class T>
  void bufferize(std::vector<std::unique_ptr<T>>& array);

  // Raw access for classes with member layouts of their own.
  void write_bytes(const uint8_t* bytes, uint32_t n) { buffer_->append(bytes, n); }
  const uint8_t* read_bytes(uint32_t n) { return buffer_->advance_position(n); }
  // Reads the size of a fixed-size buffer, requires it to equal `expected`, and answers the
  // bytes in the serializer's block (valid while the buffer lives).
  const uint8_t* read_fixed_size_bytes(uint32_t expected);

  void write_varint32(uint32_t value);
  void write_varint64(uint64_t value);
  uint32_t read_varint32();
  uint64_t read_varint64();

 private:
  void write_object_header(const vaulder_serialized_object& object, const char* function);
  // Reads and checks a typed object's tag and version and stores the version in `object`.
  void read_typed_header(vaulder_serialized_object& object, const char* tag_failure);
  // Reads the object's members; a failure logs "invalid object" and is thrown on.
  void read_members(vaulder_serialized_object& object, const char* failure);
  // Reads an object array's count and null list: answers the count and the ascending,
  // distinct null positions.
  uint32_t read_object_array_layout(std::vector<int32_t>& null_positions);
  uint32_t checked_size(size_t size, const char* function);
  void require_storing(bool storing, const char* function);
  template <class V>
  void bufferize_value_array(std::vector<V>& values, void (vaulder_serializer::*element)(V&));

  vaulder_object_builder builder_;
  bool in_use_ = false;
  bool storing_ = false;
  vaulder_serialization_buffer* buffer_;
};

namespace vaulder {
inline constexpr const char* kInvalidObjectText = "vaulder_serializer::bufferize: invalid object";
}  // namespace vaulder

template <class T>
void vaulder_serializer::bufferize(std::unique_ptr<T>& owned) {
  static_assert(std::is_base_of_v<vaulder_serialized_object, T>);
  if (storing_) {
    require_storing(owned != nullptr, "vaulder_serializer::bufferize");
    write_object_header(*owned, "vaulder_serializer::bufferize");
    owned->bufferize(*this);
    return;
  }
  owned = std::make_unique<T>();
  try {
    read_typed_header(*owned, "vaulder_serializer::bufferize: invalid class tag y");
    read_members(*owned, vaulder::kInvalidObjectText);
  } catch (const vaulder_serialization_exception&) {
    owned.reset();
    throw;
  }
}

template <class T>
void vaulder_serializer::bufferize(std::vector<std::unique_ptr<T>>& array) {
  static_assert(std::is_base_of_v<vaulder_serialized_object, T>);
  if (storing_) {
    const uint32_t count = checked_size(array.size(), "vaulder_serializer::bufferize");
    write_varint32(count);
    if (count == 0) return;
    std::vector<int32_t> null_positions;
    const T* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      if (array[i] == nullptr) {
        null_positions.push_back(static_cast<int32_t>(i));
      } else {
        last = array[i].get();
      }
    }
    bufferize(null_positions);
    if (last == nullptr) return;
    write_object_header(*last, "vaulder_serializer::bufferize");
    for (auto& element : array) {
      if (element != nullptr) element->bufferize(*this);
    }
    return;
  }
  // Elements are made one at a time as their bytes are read, so memory stays proportional
  // to the input however large the declared count.
  array.clear();
  std::vector<int32_t> null_positions;
  const uint32_t count = read_object_array_layout(null_positions);
  std::vector<std::unique_ptr<T>> elements;
  size_t next_null = 0;
  uint32_t version = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (next_null < null_positions.size() &&
        static_cast<uint32_t>(null_positions[next_null]) == i) {
      elements.emplace_back();
      ++next_null;
      continue;
    }
    auto element = std::make_unique<T>();
    if (version == 0) {
      read_typed_header(*element, "vaulder_serializer::bufferize: invalid class tag z");
      version = element->get_version();
    } else {
      element->set_version(version);
    }
    read_members(*element, vaulder::kInvalidObjectText);
    elements.push_back(std::move(element));
  }
  array = std::move(elements);
}

#endif  // ENGINE_SERIALIZATION_SERIALIZER_H
