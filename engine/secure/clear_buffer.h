// ClearBuffer: the general byte buffer for secrets and serialized data.
#ifndef ENGINE_SECURE_CLEAR_BUFFER_H
#define ENGINE_SECURE_CLEAR_BUFFER_H

#include <cstdint>

#include "engine/serialization/serialized_class.h"

// Owns its storage (from secure_allocate) and wipes it before every release: destructor,
// Clear, Set, Copy, assignment (copy or move), SetSize, Preallocate, Attach and deserialisation.
// Size never exceeds capacity. Serializable with class tag 89, version 2:
//   members = varint size n, varint n again (a fixed-size buffer of n bytes), the n bytes.
class ClearBuffer : public vaulder::serialized_class<ClearBuffer, 89, 2, 2> {
 public:
  ClearBuffer() = default;
  // The characters of a zero-terminated text, without the terminator (null gives empty).
  explicit ClearBuffer(const char* text);
  ClearBuffer(const ClearBuffer& other);
  ClearBuffer& operator=(const ClearBuffer& other);
  // Takes over the storage of `other`, which is left empty (no storage, size = capacity = 0):
  // the bytes are neither copied nor left behind in the source, and only their new holder
  // wipes them. Assignment first wipes and frees what this buffer held.
  ClearBuffer(ClearBuffer&& other) noexcept;
  ClearBuffer& operator=(ClearBuffer&& other) noexcept;
  ~ClearBuffer() override;

  // An exact copy of `other`, which must not be this buffer.
  void Copy(const ClearBuffer& other);
  // Replaces the contents with n bytes; size = capacity = n.
  void Set(const uint8_t* bytes, uint32_t n);
  // Takes ownership of `storage` (n bytes from secure_allocate); size = capacity = n.
  void Attach(uint8_t* storage, uint32_t n);
  // New storage of exactly n bytes keeping the first min(n, size) bytes; bytes beyond the old
  // size are uninitialised for the caller to fill.
  void SetSize(uint32_t n);
  // Ensures capacity >= n, keeping the contents; n below the size is a fatal stop.
  void Preallocate(uint32_t n);
  // Adds n bytes at the end, over-allocating by 256 bytes when it grows.
  void Append(const uint8_t* bytes, uint32_t n);
  // Wipes and frees; size = capacity = 0.
  void Clear();

  // Checked element access: 0 <= i < size, else a fatal stop.
  uint8_t& operator[](uint32_t i);
  const uint8_t& operator[](uint32_t i) const;
  // True when every byte is 0 (an empty buffer is zero).
  bool IsZero() const;
  // True when sizes or any byte differ; runs in time independent of where bytes differ.
  bool operator!=(const ClearBuffer& other) const;
  bool operator==(const ClearBuffer& other) const { return !(*this != other); }

  uint8_t* GetData() { return data_; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetCapacity() const { return capacity_; }

  void bufferize(vaulder_serializer& serializer) override;
  // Reads a serialized ClearBuffer (header and members) without copying its bytes: answers
  // where they lie in the bytes the serializer reads, and writes their number to `size`. Only
  // for a serializer whose buffer reads its caller's bytes in place (else a broken
  // invariant); the answer is valid while the caller keeps those bytes.
  static const uint8_t* ReadInPlace(vaulder_serializer& serializer, uint32_t* size);

 private:
  // Reads the members' size and bytes; answers where the bytes lie in the serializer's block.
  static const uint8_t* ReadMemberBytes(vaulder_serializer& serializer, uint32_t* size);

  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

#endif  // ENGINE_SECURE_CLEAR_BUFFER_H
