// The deterministic random generator of FIPS 186-2 Appendix 3.1 (b = 160, G built on the
// SHA-1 compression function, Appendix 3.3), with this library's fixed choices:
//  - XVAL = XKEY + XSEED byte by byte (mod 256 per byte, no carry) over the first 20 bytes;
//  - a draw below a bound q takes m = floor(bitlength(q) / 160) + 1 rounds, whose outputs
//    x_0 || x_1 || ... form one big-endian number W, and returns (W mod (q - 1)) + 1;
//  - a continuous test refuses a draw equal to the previous one.
//
// State layout: XKEY and XSEED are 64 bytes each (only the first 20 take part in a round);
// the previous value is kept big-endian without leading zeros. The state holds no pointer,
// so it can be wiped and copied as plain bytes.
#ifndef QUILLON_RANDOM_FIPS186_GENERATOR_H
#define QUILLON_RANDOM_FIPS186_GENERATOR_H

#include <cstddef>
#include <cstdint>

#include "math/bigint.h"

namespace quillon::random {

struct GeneratorState {
  uint8_t xkey[64];
  uint8_t xseed[64];
  uint8_t previous[math::BigInt::kMaxLimbs * 8];  // big-endian, previous_length bytes
  uint32_t previous_length;
  int32_t status;  // 0, or QN_RNG_TEST_FAILED once the continuous test failed
};

// G(XVAL): one SHA-1 compression of XVAL followed by 44 zero bytes from the standard initial
// chaining value; the five state words big-endian.
void g_function(const uint8_t xval[20], uint8_t out[20]) noexcept;

// One round of Appendix 3.1 step 3: XVAL from XKEY and XSEED, x = G(XVAL), then
// XKEY = (1 + XKEY + x) mod 2^160.
void generator_round(GeneratorState& state, uint8_t x[20]) noexcept;

// A value x with 1 <= x <= q - 1 (q >= 2, otherwise QN_BAD_ARGUMENT). QN_RNG_TEST_FAILED when
// x repeats the previous draw (the state's status keeps it); else QN_OK.
[[nodiscard]] int32_t bounded_draw(GeneratorState& state, const math::BigInt& q,
                                   math::BigInt& x) noexcept;

// Mixes seed bytes into XSEED: the four quarters of floor(length / 4) bytes starting at
// offsets floor(k·length / 4) are hashed with SHA-1 and the first 64 of the 80 digest bytes
// are XORed into XSEED. Bytes outside the quarters take no part; XKEY is untouched.
void seed_generator(GeneratorState& state, const uint8_t* seed, size_t length) noexcept;

// Random bits for a method whose working precision is `words` 32-bit words (chunks of
// C = 16·words bits): k < C gives one draw below 2^k written without leading zeros;
// otherwise floor(k / C) draws below 2^C, each right-aligned in 2·words bytes, then, when
// more than one bit remains, one draw below 2^(k mod C) written without leading zeros after
// them. *count receives the sum of the values' lengths without leading zeros. `out` must
// hold (k + 7) / 8 bytes. Returns QN_OK or the draw's failure.
[[nodiscard]] int32_t random_bits(GeneratorState& state, uint32_t words, uint32_t k, uint8_t* out,
                                  uint32_t* count) noexcept;

}  // namespace quillon::random

#endif  // QUILLON_RANDOM_FIPS186_GENERATOR_H
