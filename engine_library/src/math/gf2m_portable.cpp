// The portable kernel of GF(2^m) multiplication and squaring, for processors without
// PCLMULQDQ (and for the tests, which run every field test on both kernels).
//
// A 64x64 carry-less product uses a 16-entry table of the multiples of one operand by every
// 4-bit polynomial; the n-limb product uses the same pairwise Karatsuba scheme as the
// PCLMULQDQ kernel. Squaring spreads the bits of each limb apart (x^i -> x^2i).
#include "math/gf2m.h"
#include "math/gf2m_reduce.h"

namespace quillon::math::gf2m_detail {
namespace {

struct Wide {
  uint64_t lo;
  uint64_t hi;
};

inline Wide mul1x1(uint64_t a, uint64_t b) noexcept {
  // The table holds a1 * i for a1 = the low 61 bits of a, so that no entry overflows a limb;
  // the three top bits of a are added afterwards with masks.
  const uint64_t a1 = a & 0x1FFFFFFFFFFFFFFFULL;
  uint64_t tab[16];
  tab[0] = 0;
  tab[1] = a1;
  for (int i = 2; i < 16; i += 2) {
    tab[i] = tab[i / 2] << 1;
    tab[i + 1] = tab[i] ^ a1;
  }
  uint64_t lo = tab[b & 15];
  uint64_t hi = 0;
  for (int j = 4; j < 64; j += 4) {
    const uint64_t t = tab[(b >> j) & 15];
    lo ^= t << j;
    hi ^= t >> (64 - j);
  }
  for (int t = 61; t < 64; ++t) {
    const uint64_t mask = 0 - ((a >> t) & 1);
    lo ^= (b << t) & mask;
    hi ^= (b >> (64 - t)) & mask;
  }
  return {lo, hi};
}

inline uint64_t spread32(uint64_t v) noexcept {
  v &= 0xFFFFFFFFULL;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFULL;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFULL;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0FULL;
  v = (v | (v << 2)) & 0x3333333333333333ULL;
  v = (v | (v << 1)) & 0x5555555555555555ULL;
  return v;
}

template <int N>
inline void product(uint64_t* c, const uint64_t* a, const uint64_t* b) noexcept {
  Wide d[N];
  Wide acc[2 * N - 1];
  for (int i = 0; i < N; ++i) d[i] = mul1x1(a[i], b[i]);
  for (int s = 0; s < 2 * N - 1; ++s) acc[s] = (s % 2 == 0) ? d[s / 2] : Wide{0, 0};
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j) {
      const Wide m = mul1x1(a[i] ^ a[j], b[i] ^ b[j]);
      acc[i + j].lo ^= m.lo ^ d[i].lo ^ d[j].lo;
      acc[i + j].hi ^= m.hi ^ d[i].hi ^ d[j].hi;
    }
  }
  c[0] = acc[0].lo;
  for (int s = 1; s < 2 * N - 1; ++s) c[s] = acc[s].lo ^ acc[s - 1].hi;
  c[2 * N - 1] = acc[2 * N - 2].hi;
}

}  // namespace

template <class P>
void portable_mul(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept {
  constexpr int kLimbs = (P::kM + 63) / 64;
  uint64_t c[2 * kLimbs];
  product<kLimbs>(c, a, b);
  reduce<P>(r, c);
}

template <class P>
void portable_sqr(uint64_t* r, const uint64_t* a) noexcept {
  constexpr int kLimbs = (P::kM + 63) / 64;
  uint64_t c[2 * kLimbs];
  for (int i = 0; i < kLimbs; ++i) {
    c[2 * i] = spread32(a[i]);
    c[2 * i + 1] = spread32(a[i] >> 32);
  }
  reduce<P>(r, c);
}

#define QN_INSTANTIATE(P)                                                              \
  template void portable_mul<P>(uint64_t*, const uint64_t*, const uint64_t*) noexcept; \
  template void portable_sqr<P>(uint64_t*, const uint64_t*) noexcept;
QN_INSTANTIATE(Gf2m163Poly)
QN_INSTANTIATE(Gf2m233Poly)
QN_INSTANTIATE(Gf2m283Poly)
QN_INSTANTIATE(Gf2m409Poly)
QN_INSTANTIATE(Gf2m571Poly)
#undef QN_INSTANTIATE

}  // namespace quillon::math::gf2m_detail
