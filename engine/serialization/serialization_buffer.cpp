/*
 * Keeps one contiguous block with a used size and a read position, either allocated here or
 * borrowed from the caller. Appending grows the block through reserve, which copies into a new
 * block and has release wipe the old one; reading hands out pointers into the block and moves the
 * position. Both ways of loading input go through start_reading, which drops the previous block
 * first.
 */
#include "engine/serialization/serialization_buffer.h"

#include <cstring>
#include <limits>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"
#include "engine/serialization/serialization_exception.h"

vaulder_serialization_buffer::~vaulder_serialization_buffer() { release(); }

void vaulder_serialization_buffer::release() {
  // Wiping the whole capacity covers the used bytes and never reads uninitialised ones.
  if (!borrowed_) vaulder::secure_release(data_, capacity_);
  borrowed_ = false;
  data_ = nullptr;
  used_ = capacity_ = position_ = 0;
}

void vaulder_serialization_buffer::reserve(uint32_t n) {
  if (borrowed_) {
    vaulder::FatalErrorText(__FILE__, "vaulder_serialization_buffer::reserve", __LINE__,
                            "the buffer reads bytes it does not own");
  }
  if (n <= capacity_) return;
  uint8_t* block = vaulder::secure_allocate(n);
  if (used_ != 0) std::memcpy(block, data_, used_);
  // release() zeroes the counters, so they are saved first and put back with the new block.
  const uint32_t used = used_;
  const uint32_t position = position_;
  release();
  data_ = block;
  used_ = used;
  position_ = position;
  capacity_ = n;
}

void vaulder_serialization_buffer::append(const uint8_t* bytes, uint32_t n) {
  if (n == 0) return;
  // Subtracting cannot wrap, as used_ never exceeds capacity_. With 10 of 16 bytes used and n = 8,
  // only 6 are free, so the new block gets 8 + 2 * 10 = 28 bytes.
  if (capacity_ - used_ < n) {
    const uint64_t wanted = static_cast<uint64_t>(n) + 2 * static_cast<uint64_t>(used_);
    if (wanted > std::numeric_limits<uint32_t>::max()) {
      vaulder::FatalErrorText(__FILE__, "vaulder_serialization_buffer::append", __LINE__,
                              "serialized object exceeds 4 GiB");
    }
    reserve(static_cast<uint32_t>(wanted));
  }
  std::memcpy(data_ + used_, bytes, n);
  used_ += n;
}

uint8_t* vaulder_serialization_buffer::release_block(uint32_t* used) {
  if (borrowed_) {
    vaulder::FatalErrorText(__FILE__, "vaulder_serialization_buffer::release_block", __LINE__,
                            "the buffer reads bytes it does not own");
  }
  uint8_t* block = data_;
  *used = used_;
  // The block is forgotten, not wiped or freed, which leaves the caller as its one owner.
  data_ = nullptr;
  used_ = capacity_ = position_ = 0;
  return block;
}

const uint8_t* vaulder_serialization_buffer::advance_position(uint32_t n) {
  if (n == 0) return nullptr;
  // A refused read leaves the position unchanged: with 10 bytes used and position 7, n = 4 exceeds
  // the 3 left.
  if (position_ >= used_ || n > used_ - position_) {
    vaulder::throw_serialization_failure(
        "vaulder_serialization_buffer::advance_position: buffer underflow");
  }
  const uint8_t* p = data_ + position_;
  position_ += n;
  return p;
}

void vaulder_serialization_buffer::assign_for_reading(const uint8_t* bytes, size_t n) {
  // This sets the sizes and borrows the caller's bytes; the copy below then replaces the pointer
  // and clears borrowed_, so that release() wipes and frees it.
  start_reading(bytes, n, "vaulder_serialization_buffer::assign_for_reading");
  if (n == 0) return;
  data_ = vaulder::secure_allocate(n);
  std::memcpy(data_, bytes, n);
  borrowed_ = false;
}

void vaulder_serialization_buffer::read_in_place(const uint8_t* bytes, size_t n) {
  start_reading(bytes, n, "vaulder_serialization_buffer::read_in_place");
}

void vaulder_serialization_buffer::start_reading(const uint8_t* bytes, size_t n,
                                                 const char* function) {
  if (n > std::numeric_limits<uint32_t>::max()) {
    vaulder::FatalErrorText(__FILE__, function, __LINE__, "block exceeds 4 GiB");
  }
  // The old block goes before the new bytes are read, so `bytes` must not point into it.
  release();
  if (n == 0) return;
  data_ = const_cast<uint8_t*>(bytes);
  borrowed_ = true;
  used_ = capacity_ = static_cast<uint32_t>(n);
}
