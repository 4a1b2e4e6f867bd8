/*
 * Keeps a stretch of the base in one buffer of fixed size: Allocate comes first, then each round
 * is a Read, the use of the bytes and a Slide.
 */
#include "engine/streams/delta_source_window.h"

#include <cstring>

#include "engine/base/fatal_error.h"

namespace vaulder {

void delta_source_window::Allocate(uint32_t window_size, uint8_t history, uint32_t extra) {
  const uint64_t held = uint64_t{history} * window_size;
  const uint64_t capacity = held + window_size + extra;
  if (window_size == 0 || window_size % 2 != 0 || capacity > UINT32_MAX) {
    VAULDER_FATAL("delta_source_window::Allocate");
  }
  window_size_ = window_size;
  held_ = static_cast<uint32_t>(held);
  size_ = 0;
  buffer_.SetSize(static_cast<uint32_t>(capacity));
}

bool delta_source_window::Read(InputStream& base, uint64_t& delivered, bool& first_pass) {
  first_pass = size_ == 0 && !base.IsEndOfData();
  const uint64_t wanted = first_pass ? window_size_ + uint64_t{held_} / 2 : window_size_;
  delivered = 0;
  // After Slide at most held_ bytes remain, so one more window fits the buffer.
  if (GetUnbufferedStreamData(base, buffer_.GetData() + size_, wanted, delivered) < 0) {
    return false;
  }
  size_ += static_cast<uint32_t>(delivered);
  return true;
}

void delta_source_window::Slide() {
  // With k = 3 the first pass holds only 2.5 windows, so nothing is dropped yet.
  if (size_ <= held_) return;
  std::memmove(buffer_.GetData(), buffer_.GetData() + (size_ - held_), held_);
  size_ = held_;
}

}  // namespace vaulder
