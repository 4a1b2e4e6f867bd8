// The PCLMULQDQ kernel of GF(2^m) multiplication and squaring.
//
// A product of two n-limb polynomials takes n(n+1)/2 carry-less 64x64 multiplications with
// the pairwise Karatsuba identity a_i b_j + a_j b_i = (a_i + a_j)(b_i + b_j) + a_i b_i + a_j b_j,
// accumulated per limb position and then reduced. These functions run only after the
// start-up check found the instruction (gf2m.cpp); each of them carries its target.
#include <immintrin.h>

#include "math/gf2m.h"
#include "math/gf2m_reduce.h"

namespace quillon::math::gf2m_detail {
namespace {

template <int N>
QN_TARGET_CLMUL inline void product(uint64_t* c, const uint64_t* a, const uint64_t* b) noexcept {
  __m128i d[N];
  __m128i acc[2 * N - 1];
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) {
    d[i] = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a[i])),
                                _mm_cvtsi64_si128(static_cast<long long>(b[i])), 0x00);
  }
#pragma GCC unroll 32
  for (int s = 0; s < 2 * N - 1; ++s) acc[s] = (s % 2 == 0) ? d[s / 2] : _mm_setzero_si128();
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) {
#pragma GCC unroll 16
    for (int j = i + 1; j < N; ++j) {
      const __m128i m =
          _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a[i] ^ a[j])),
                               _mm_cvtsi64_si128(static_cast<long long>(b[i] ^ b[j])), 0x00);
      acc[i + j] = _mm_xor_si128(acc[i + j], _mm_xor_si128(m, _mm_xor_si128(d[i], d[j])));
    }
  }
  c[0] = static_cast<uint64_t>(_mm_cvtsi128_si64(acc[0]));
#pragma GCC unroll 32
  for (int s = 1; s < 2 * N - 1; ++s) {
    c[s] = static_cast<uint64_t>(_mm_cvtsi128_si64(acc[s]) ^ _mm_extract_epi64(acc[s - 1], 1));
  }
  c[2 * N - 1] = static_cast<uint64_t>(_mm_extract_epi64(acc[2 * N - 2], 1));
}

}  // namespace

template <class P>
QN_TARGET_CLMUL void clmul_mul(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept {
  constexpr int kLimbs = (P::kM + 63) / 64;
  uint64_t c[2 * kLimbs];
  product<kLimbs>(c, a, b);
  reduce<P>(r, c);
}

template <class P>
QN_TARGET_CLMUL void clmul_sqr(uint64_t* r, const uint64_t* a) noexcept {
  constexpr int kLimbs = (P::kM + 63) / 64;
  uint64_t c[2 * kLimbs];
#pragma GCC unroll 16
  for (int i = 0; i < kLimbs; ++i) {
    const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
    const __m128i s = _mm_clmulepi64_si128(x, x, 0x00);
    c[2 * i] = static_cast<uint64_t>(_mm_cvtsi128_si64(s));
    c[2 * i + 1] = static_cast<uint64_t>(_mm_extract_epi64(s, 1));
  }
  reduce<P>(r, c);
}

#define QN_INSTANTIATE(P)                                                           \
  template void clmul_mul<P>(uint64_t*, const uint64_t*, const uint64_t*) noexcept; \
  template void clmul_sqr<P>(uint64_t*, const uint64_t*) noexcept;
QN_INSTANTIATE(Gf2m163Poly)
QN_INSTANTIATE(Gf2m233Poly)
QN_INSTANTIATE(Gf2m283Poly)
QN_INSTANTIATE(Gf2m409Poly)
QN_INSTANTIATE(Gf2m571Poly)
#undef QN_INSTANTIATE

}  // namespace quillon::math::gf2m_detail
