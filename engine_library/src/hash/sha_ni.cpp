// SHA-1 and SHA-256 compression with the x86 SHA extensions. Only called when the CPU has
// them (cpu_features.h); the portable functions in sha1.cpp and sha256.cpp compute the same
// values.
#include "hash/sha1.h"
#include "hash/sha256.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Enables the instructions for single functions, so the rest of the program can be built for a CPU
// without them. SSE4.1 covers the blend and extract used below and brings in the SSSE3 byte
// shuffle and alignr.
#define QN_TARGET_SHA __attribute__((target("sha,sse4.1")))

namespace quillon::hash {
namespace {

// Four SHA-1 rounds with the round function of group g (0-19): the immediate selects the
// function and constant of rounds 20 * (g / 5) onwards.
QN_TARGET_SHA inline __m128i sha1_rounds4(__m128i abcd, __m128i e, int g) {
  // The instruction takes its selector as an immediate, which must be a compile-time constant,
  // hence one call per case. Group 7, rounds 28 to 31, gives 7 / 5 = 1.
  switch (g / 5) {
    case 0:
      return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1:
      return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2:
      return _mm_sha1rnds4_epu32(abcd, e, 2);
    default:
      return _mm_sha1rnds4_epu32(abcd, e, 3);
  }
}

}  // namespace

QN_TARGET_SHA void sha1_compress_sha_ni(std::uint32_t state[5], const std::uint8_t* blocks,
                                        std::size_t count) {
  // Reverses all 16 bytes, which turns the big-endian words into native ones and also puts the
  // first word in the top lane, where the SHA-1 instructions expect it.
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // Shuffle 0x1B reverses the four lanes, so state[0] lands in the top lane. The same shuffle
  // undoes it before the store.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count != 0; --count, blocks += 64) {
    const __m128i abcd_save = abcd;
    const __m128i e0_save = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                              byte_swap);
    }
    // The first group adds e as it stands. Later groups use sha1nexte, which derives e by rotating
    // the a saved four rounds earlier, so abcd is saved before each group of rounds.
    __m128i e[2] = {_mm_add_epi32(e0, m[0]), _mm_setzero_si128()};
    e[1] = abcd;
    abcd = sha1_rounds4(abcd, e[0], 0);
#pragma GCC unroll 20
    for (int g = 1; g < 20; ++g) {
      // m is a ring of the last 16 schedule words. A new group of four is built over three passes:
      // msg1, then the xor, then msg2 just before its use. Group 4 gets them at g = 1, 2 and 3,
      // and group 19 at g = 16, 17 and 18, which is where the bounds on g come from.
      const __m128i w = m[g % 4];
      e[g % 2] = _mm_sha1nexte_epu32(e[g % 2], w);
      e[(g + 1) % 2] = abcd;
      if (g >= 3 && g <= 18) m[(g + 1) % 4] = _mm_sha1msg2_epu32(m[(g + 1) % 4], w);
      abcd = sha1_rounds4(abcd, e[g % 2], g);
      if (g <= 16) m[(g + 3) % 4] = _mm_sha1msg1_epu32(m[(g + 3) % 4], w);
      if (g >= 2 && g <= 17) m[(g + 2) % 4] = _mm_xor_si128(m[(g + 2) % 4], w);
    }
    // After the last group e[0] holds the abcd from before it, so its rotated a is the final e, to
    // which the block's starting e is added.
    e0 = _mm_sha1nexte_epu32(e[0], e0_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

QN_TARGET_SHA void sha256_compress_sha_ni(std::uint32_t state[8], const std::uint8_t* blocks,
                                          std::size_t count) {
  // Reverses the bytes inside each 32-bit word but keeps the word order, unlike the SHA-1 mask
  // above, because here the first word belongs in the lowest lane.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The instructions keep the state as ABEF and CDGH.
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)),
                                  0xB1);  // CDAB
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)),
                                     0x1B);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
  // The loads from k are aligned ones, so the constant table has to start on a 16-byte boundary;
  // the message blocks may lie anywhere.
  const auto* k = reinterpret_cast<const __m128i*>(kSha256RoundConstants);
  for (; count != 0; --count, blocks += 64) {
    const __m128i abef_save = state0;
    const __m128i cdgh_save = state1;
    __m128i m[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)),
                                byte_swap);
      } else {
        // W[4g..4g+3] from W[4g-16..4g-1] (FIPS 180-4 section 6.2.2 step 1).
        const __m128i w = _mm_add_epi32(_mm_sha256msg1_epu32(m[g % 4], m[(g + 1) % 4]),
                                        _mm_alignr_epi8(m[(g + 3) % 4], m[(g + 2) % 4], 4));
        // m[g % 4] still holds the words from 16 back and is replaced by the new ones. At g = 4,
        // W16 is formed from W0, W1, W9 and W14, the alignr supplying W9 to W12.
        m[g % 4] = _mm_sha256msg2_epu32(w, m[(g + 3) % 4]);
      }
      __m128i wk = _mm_add_epi32(m[g % 4], _mm_load_si128(k + g));
      // Each instruction does two rounds and returns the new ABEF, while the old ABEF becomes the
      // new CDGH. The two calls therefore swap the roles of state0 and state1 and swap them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, wk);
      // Only the low two lanes of wk are used, so the upper pair is moved down for the second two
      // rounds.
      wk = _mm_shuffle_epi32(wk, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, wk);
    }
    state0 = _mm_add_epi32(state0, abef_save);
    state1 = _mm_add_epi32(state1, cdgh_save);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

}  // namespace quillon::hash

#else

namespace quillon::hash {

// Keeps the symbol defined on other processors, where the portable function does the work.
void sha1_compress_sha_ni(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) {
  sha1_compress_portable(state, blocks, count);
}

void sha256_compress_sha_ni(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  sha256_compress_portable(state, blocks, count);
}

}  // namespace quillon::hash

#endif
