// The growable byte block behind one serializer: written by append, read by advance_position.
#ifndef ENGINE_SERIALIZATION_SERIALIZATION_BUFFER_H
#define ENGINE_SERIALIZATION_SERIALIZATION_BUFFER_H

#include <cstddef>
#include <cstdint>

// Owns its block; every byte that held serialized data is wiped before the block is freed,
// both when the block grows and when the buffer is destroyed. One thread at a time.
class vaulder_serialization_buffer {
 public:
  vaulder_serialization_buffer() = default;
  vaulder_serialization_buffer(const vaulder_serialization_buffer&) = delete;
  vaulder_serialization_buffer& operator=(const vaulder_serialization_buffer&) = delete;
  virtual ~vaulder_serialization_buffer();

  // Copies n bytes to the end. When they do not fit, the block is replaced by one of
  // n + 2 * used bytes (an empty buffer's first append allocates exactly n).
  void append(const uint8_t* bytes, uint32_t n);

  // Ensures a capacity of at least n bytes, keeping the used bytes (a smaller block is wiped
  // and freed as when it grows): a writer that knows about how much it will write allocates
  // once instead of growing through several blocks.
  void reserve(uint32_t n);

  // The n bytes at the read position, which moves past them. n = 0 answers null and checks
  // nothing. Fewer than n bytes left is a serialization failure ("buffer underflow").
  const uint8_t* advance_position(uint32_t n);

  // Makes the buffer a private copy of `bytes` for reading, with the read position at 0.
  // A block of 4 GiB or more is a broken invariant.
  void assign_for_reading(const uint8_t* bytes, size_t n);
  // The same without the copy: the buffer reads `bytes` where they are, and neither wipes nor
  // frees them. The caller keeps them alive and unchanged while the buffer reads. Writing to
  // such a buffer (append, reserve) is a broken invariant. A received message of several
  // hundred kilobytes is decoded without a second copy of itself.
  void read_in_place(const uint8_t* bytes, size_t n);

  // Hands the block (from secure_allocate) to the caller, who wipes its `*used` bytes before
  // freeing it; no byte past those was ever written. The buffer is empty afterwards. A buffer
  // that reads its caller's bytes in place has no block to hand over: a broken invariant.
  [[nodiscard]] uint8_t* release_block(uint32_t* used);

  // True while the buffer reads its caller's bytes where they are (read_in_place).
  bool reads_in_place() const { return borrowed_; }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint32_t used_size() const { return used_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t position() const { return position_; }
  uint32_t remaining() const { return position_ < used_ ? used_ - position_ : 0; }

 private:
  void release();
  // Reads `bytes` in place (read_in_place); a block of 4 GiB or more is fatal in `function`.
  void start_reading(const uint8_t* bytes, size_t n, const char* function);

  uint8_t* data_ = nullptr;
  uint32_t used_ = 0;
  uint32_t capacity_ = 0;
  uint32_t position_ = 0;
  bool borrowed_ = false;  // data_ is the caller's (read_in_place)
};

#endif  // ENGINE_SERIALIZATION_SERIALIZATION_BUFFER_H
