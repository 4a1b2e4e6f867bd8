#include "engine/base/adler32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vaulder {

namespace {

constexpr uint32_t kAdlerModulus = 65521;

#if defined(__x86_64__)

constexpr size_t kAdlerLane = 32;
// Chunks of 32 bytes summed before the sums are reduced: 5,536 bytes, within zlib's bound of
// 5,552, keeps every per-lane sum far below 2^32 (the sum of the running first sums grows with
// the square of the count).
constexpr size_t kAdlerChunksPerRound = 173;

__attribute__((target("avx2"))) uint64_t SumAdlerLanes(__m256i lanes) {
  alignas(32) uint32_t values[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  uint64_t sum = 0;
  for (const uint32_t value : values) sum += value;
  return sum;
}

// Per 32-byte chunk: the first sum grows by the chunk's byte sum; the second by 32 times the
// first sum before the chunk plus the bytes weighted 32 down to 1 (byte i is counted in 32 - i
// of the chunk's running first sums).
__attribute__((target("avx2"))) uint32_t Adler32Avx2(uint32_t adler, const uint8_t* data,
                                                     size_t length) {
  uint64_t s1 = adler & 0xFFFF;
  uint64_t s2 = adler >> 16;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i weights =
      _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                       13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  while (length >= kAdlerLane) {
    size_t chunks = length / kAdlerLane;
    if (chunks > kAdlerChunksPerRound) chunks = kAdlerChunksPerRound;
    __m256i first = zero;     // byte sums of the chunks so far, per lane
    __m256i earlier = zero;   // the sum of `first` before each chunk, per lane
    __m256i weighted = zero;  // the weighted bytes, per lane
    for (size_t i = 0; i < chunks; ++i) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      earlier = _mm256_add_epi32(earlier, first);
      first = _mm256_add_epi32(first, _mm256_sad_epu8(bytes, zero));
      weighted =
          _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
      data += kAdlerLane;
    }
    s2 += kAdlerLane * chunks * s1 + kAdlerLane * SumAdlerLanes(earlier) + SumAdlerLanes(weighted);
    s1 += SumAdlerLanes(first);
    s1 %= kAdlerModulus;
    s2 %= kAdlerModulus;
    length -= chunks * kAdlerLane;
  }
  // Fewer than 32 bytes are left: the sums cannot overflow before the last reduction.
  for (size_t i = 0; i < length; ++i) {
    s1 += data[i];
    s2 += s1;
  }
  s1 %= kAdlerModulus;
  s2 %= kAdlerModulus;
  return static_cast<uint32_t>(s2 << 16 | s1);
}

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length) {
#if defined(__x86_64__)
  if (CpuHasAvx2()) return Adler32Avx2(adler, data, length);
#endif
  return static_cast<uint32_t>(adler32_z(adler, data, length));
}

}  // namespace vaulder
