// The sliding window over the previous version that both delta stages keep in step with the
// new version: before window i is encoded or decoded it holds the previous version's bytes
// from k/2 windows before window i's position to at least one window after it, so that an
// edit that moves data by less than half a window is still found.
//
// First pass: (k/2 + 1) windows of the base are read; every later pass reads one more window
// after those held. After each window the last k windows are kept. The base's nominal chunk
// size must be half a window (reads are whole numbers of its chunks).
#ifndef ENGINE_STREAMS_DELTA_SOURCE_WINDOW_H
#define ENGINE_STREAMS_DELTA_SOURCE_WINDOW_H

#include <cstdint>

#include "engine/secure/clear_buffer.h"
#include "engine/streams/input_stream.h"

namespace vaulder {

class delta_source_window {
 public:
  // `extra` bytes are reserved after the source part (the encoder places the target there).
  void Allocate(uint32_t window_size, uint8_t history, uint32_t extra);
  bool allocated() const { return buffer_.GetData() != nullptr; }

  // Reads this pass's bytes of `base`. False when the base fails; `delivered` counts the
  // bytes that came, `first_pass` tells whether this was a first pass.
  [[nodiscard]] bool Read(InputStream& base, uint64_t& delivered, bool& first_pass);
  // Keeps the last k windows of the previous version.
  void Slide();

  uint8_t* data() { return buffer_.GetData(); }
  uint32_t size() const { return size_; }
  uint32_t capacity() const { return buffer_.GetSize(); }

 private:
  ClearBuffer buffer_;
  uint32_t window_size_ = 0;
  uint32_t held_ = 0;  // k windows in bytes
  uint32_t size_ = 0;  // s, the previous version's bytes held
};

}  // namespace vaulder

#endif  // ENGINE_STREAMS_DELTA_SOURCE_WINDOW_H
