/*
 * Clears memory, compares it without an early exit, and manages a heap buffer with a single owner.
 * A move hands the block over and leaves the source empty, and wiping ends up in explicit_bzero on
 * every path.
 */
#include "archive_format/archive_bytes.h"

#include <string.h>

#include <utility>

namespace vaulder::archive {

void wipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

bool equal_in_constant_time(const uint8_t* a, const uint8_t* b, std::size_t size) {
  volatile uint8_t difference = 0;
  // OR gathers the differences, so a later equal byte cannot cancel an earlier one.
  for (std::size_t i = 0; i < size; ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

secure_bytes::secure_bytes(std::size_t size)
    : data_(size > 0 ? new uint8_t[size]() : nullptr), size_(size) {}

secure_bytes::secure_bytes(secure_bytes&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

secure_bytes& secure_bytes::operator=(secure_bytes&& other) noexcept {
  // Without this test a self-move would wipe the buffer before taking it back.
  if (this != &other) {
    clear();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

secure_bytes::~secure_bytes() { clear(); }

void secure_bytes::clear() {
  wipe(data_.get(), size_);
  data_.reset();
  size_ = 0;
}

}  // namespace vaulder::archive
