// Byte buffers for stream tests and benchmarks: reproducible pseudo-random bytes and whole
// files.
#ifndef ENGINE_STREAMS_TESTING_TEST_BYTES_H
#define ENGINE_STREAMS_TESTING_TEST_BYTES_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vaulder {

namespace stream_testing {

using Bytes = std::vector<uint8_t>;

// Bytes from a fixed-seed generator (xorshift), so failures reproduce.
inline Bytes RandomBytes(size_t n, uint64_t seed) {
  Bytes out(n);
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace stream_testing

}  // namespace vaulder

#endif  // ENGINE_STREAMS_TESTING_TEST_BYTES_H
