// Byte helpers of the archive format: little-endian fields, wiping and constant-time
// comparison, and a heap buffer that wipes itself.
#ifndef ARCHIVE_FORMAT_ARCHIVE_BYTES_H
#define ARCHIVE_FORMAT_ARCHIVE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vaulder::archive {

// explicit_bzero: a wipe the compiler may not drop as a dead store.
void wipe(void* data, std::size_t size);
inline void wipe(std::string& text) { wipe(text.data(), text.size()); }

// True when both spans hold the same bytes; the time depends only on `size`.
[[nodiscard]] bool equal_in_constant_time(const uint8_t* a, const uint8_t* b, std::size_t size);

inline uint32_t load_u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// A 64-bit field of the format: its low 32 bits, then its high 32 bits.
inline uint64_t load_u64(const uint8_t* p) {
  return uint64_t{load_u32(p)} | uint64_t{load_u32(p + 4)} << 32;
}
inline void store_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void store_u64(uint8_t* p, uint64_t v) {
  store_u32(p, static_cast<uint32_t>(v));
  store_u32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Big-endian words: the halves of a Blowfish block and the words of SHA-1.
inline uint32_t load_be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A fixed-size heap buffer of bytes, zeroed when made and wiped before it is freed.
class secure_bytes {
 public:
  secure_bytes() = default;
  explicit secure_bytes(std::size_t size);
  secure_bytes(secure_bytes&& other) noexcept;
  secure_bytes& operator=(secure_bytes&& other) noexcept;
  secure_bytes(const secure_bytes&) = delete;
  secure_bytes& operator=(const secure_bytes&) = delete;
  ~secure_bytes();

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](std::size_t i) { return data_[i]; }
  const uint8_t& operator[](std::size_t i) const { return data_[i]; }
  // Wipes and frees; the buffer is empty afterwards.
  void clear();

 private:
  std::unique_ptr<uint8_t[]> data_;
  std::size_t size_ = 0;
};

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_ARCHIVE_BYTES_H
