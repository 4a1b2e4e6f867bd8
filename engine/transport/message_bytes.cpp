/*
 * Keeps one message's bytes in secure storage: growing copies them to a new block and releases the
 * old one, while appending only fills room reserved before.
 */
#include "engine/transport/message_bytes.h"

#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"

namespace vaulder {

message_bytes::~message_bytes() { vaulder::secure_release(data_, size_); }

void message_bytes::Preallocate(uint32_t n) {
  if (n <= capacity_) return;
  uint8_t* storage = vaulder::secure_allocate(n);
  if (size_ != 0) std::memcpy(storage, data_, size_);
  vaulder::secure_release(data_, size_);
  data_ = storage;
  capacity_ = n;
}

void message_bytes::Append(const uint8_t* bytes, uint32_t n) {
  // Compared by subtraction, since size_ + n could wrap.
  if (n > capacity_ - size_) VAULDER_FATAL("message_bytes::Append");
  if (n != 0) std::memcpy(data_ + size_, bytes, n);
  size_ += n;
}

}  // namespace vaulder
