/*
 * Holds bytes in memory from the secure allocator and wipes them on release. Clear is the single
 * way out for storage: the destructor, Set, Attach and the growing methods all go through it. Size
 * counts the bytes in use and capacity those allocated. In serialized form the buffer is a varint
 * length followed by the bytes.
 */
#include "engine/secure/clear_buffer.h"

#include <cstring>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"
#include "engine/serialization/serializer.h"

ClearBuffer::ClearBuffer(const char* text) {
  if (text != nullptr) Set(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

ClearBuffer::ClearBuffer(const ClearBuffer& other) : serialized_class(other) {
  Set(other.data_, other.size_);
}

ClearBuffer& ClearBuffer::operator=(const ClearBuffer& other) {
  // Copy has no such check: copying a buffer onto itself would release the source before reading
  // it.
  if (this != &other) Copy(other);
  return *this;
}

// The source is left empty, so its destructor does not release the storage a second time.
ClearBuffer::ClearBuffer(ClearBuffer&& other) noexcept
    : serialized_class(other),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ClearBuffer& ClearBuffer::operator=(ClearBuffer&& other) noexcept {
  if (this != &other) {
    Clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ClearBuffer::~ClearBuffer() { Clear(); }

void ClearBuffer::Copy(const ClearBuffer& other) { Set(other.data_, other.size_); }

void ClearBuffer::Clear() {
  // The whole capacity is wiped: it covers the size bytes and every byte ever written.
  vaulder::secure_release(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

// The old storage goes first, so the bytes must not point into this buffer.
void ClearBuffer::Set(const uint8_t* bytes, uint32_t n) {
  Clear();
  if (n == 0) return;
  data_ = vaulder::secure_allocate(n);
  std::memcpy(data_, bytes, n);
  size_ = capacity_ = n;
}

// Takes ownership: the storage is later passed to secure_release with n as its capacity.
void ClearBuffer::Attach(uint8_t* storage, uint32_t n) {
  Clear();
  data_ = storage;
  size_ = capacity_ = storage == nullptr ? 0 : n;
}

void ClearBuffer::SetSize(uint32_t n) {
  uint8_t* storage = vaulder::secure_allocate(n);
  const uint32_t kept = n < size_ ? n : size_;
  // The kept bytes must be copied before Clear wipes them.
  if (kept != 0) std::memcpy(storage, data_, kept);
  Clear();
  data_ = storage;
  size_ = capacity_ = n;
}

void ClearBuffer::Preallocate(uint32_t n) {
  if (n <= capacity_) return;
  if (n < size_) VAULDER_FATAL("ClearBuffer::Preallocate");
  uint8_t* storage = vaulder::secure_allocate(n);
  // Saved because Clear sets the size to 0.
  const uint32_t size = size_;
  if (size != 0) std::memcpy(storage, data_, size);
  Clear();
  data_ = storage;
  size_ = size;
  capacity_ = n;
}

void ClearBuffer::Append(const uint8_t* bytes, uint32_t n) {
  if (size_ > capacity_) VAULDER_FATAL("ClearBuffer::Append");
  if (capacity_ - size_ < n) {
    // Grows beyond the need to spare later appends: capacity 100, size 90 and 20 new bytes give
    // 376. The sum is 64 bits wide so that it cannot wrap before the check.
    const uint64_t wanted = static_cast<uint64_t>(capacity_) + n + 256;
    if (wanted > UINT32_MAX) VAULDER_FATAL("ClearBuffer::Append");
    Preallocate(static_cast<uint32_t>(wanted));
  }
  if (n != 0) std::memcpy(data_ + size_, bytes, n);
  size_ += n;
}

uint8_t& ClearBuffer::operator[](uint32_t i) {
  if (i >= size_) VAULDER_FATAL("ClearBuffer::operator`[]'");
  return data_[i];
}

const uint8_t& ClearBuffer::operator[](uint32_t i) const {
  if (i >= size_) VAULDER_FATAL("ClearBuffer::operator`[]'");
  return data_[i];
}

// An empty buffer counts as zero.
bool ClearBuffer::IsZero() const {
  uint8_t any = 0;
  for (uint32_t i = 0; i < size_; ++i) any |= data_[i];
  return any == 0;
}

bool ClearBuffer::operator!=(const ClearBuffer& other) const {
  if (size_ != other.size_) return true;
  uint8_t difference = 0;
  // Runs through all bytes without stopping at the first difference, so the loop's length does not
  // reveal where the contents part.
  for (uint32_t i = 0; i < size_; ++i) difference |= data_[i] ^ other.data_[i];
  return difference != 0;
}

void ClearBuffer::bufferize(vaulder_serializer& serializer) {
  if (serializer.is_storing()) {
    serializer.write_varint32(size_);
    serializer.bufferize_fixed(data_, size_);
    return;
  }
  Clear();
  uint32_t n = 0;
  const uint8_t* bytes = ReadMemberBytes(serializer, &n);
  Set(bytes, n);
}

const uint8_t* ClearBuffer::ReadMemberBytes(vaulder_serializer& serializer, uint32_t* size) {
  *size = serializer.read_varint32();
  // The size is checked against the bytes present before anything is allocated.
  return serializer.read_fixed_size_bytes(*size);
}

// Returns a pointer to the bytes without copying them into a ClearBuffer, so the caller owns
// nothing.
const uint8_t* ClearBuffer::ReadInPlace(vaulder_serializer& serializer, uint32_t* size) {
  if (serializer.is_storing() || !serializer.buffer().reads_in_place()) {
    VAULDER_FATAL("ClearBuffer::ReadInPlace");
  }
  ClearBuffer form;
  serializer.read_object_header(form);
  return ReadMemberBytes(serializer, size);
}
