// The Montgomery multiplication loop, inlined into the fixed-size field routines of the
// curves and instantiated per size by Montgomery. N = 0 selects a runtime size up to kMax.
#ifndef QUILLON_MATH_MONTGOMERY_KERNEL_H
#define QUILLON_MATH_MONTGOMERY_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "math/limbs.h"

namespace quillon::math::montgomery_kernel {

using limbs::u128;

// Picks the routine for a modulus of `size` limbs: make(std::integral_constant<size_t, N>{})
// with N = size for the sizes that have fixed-size routines (3, 4, 6, 8, 9, 16, 32 and 64
// limbs), N = 0 (the run-time size) for the others.
template <class Make>
inline auto by_size(size_t size, Make make) noexcept {
  switch (size) {
    case 3:
      return make(std::integral_constant<size_t, 3>{});
    case 4:
      return make(std::integral_constant<size_t, 4>{});
    case 6:
      return make(std::integral_constant<size_t, 6>{});
    case 8:
      return make(std::integral_constant<size_t, 8>{});
    case 9:
      return make(std::integral_constant<size_t, 9>{});
    case 16:
      return make(std::integral_constant<size_t, 16>{});
    case 32:
      return make(std::integral_constant<size_t, 32>{});
    case 64:
      return make(std::integral_constant<size_t, 64>{});
    default:
      return make(std::integral_constant<size_t, 0>{});
  }
}

// One CIOS pass over N limbs (Koc, Acar, Kaliski, "Analyzing and comparing Montgomery
// multiplication algorithms", 1996). t has N + 2 limbs and ends below 2n; the final
// subtraction is a masked select.
template <size_t N, size_t kMax>
inline void cios(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* n, uint64_t n0,
                 size_t size) noexcept {
  const size_t k = N ? N : size;
  uint64_t t[(N ? N : kMax) + 2];
  for (size_t j = 0; j < k + 2; ++j) t[j] = 0;
  for (size_t i = 0; i < k; ++i) {
    const uint64_t bi = b[i];
    uint64_t carry = 0;
    for (size_t j = 0; j < k; ++j) {
      u128 s = static_cast<u128>(a[j]) * bi + t[j] + carry;
      t[j] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    u128 s = static_cast<u128>(t[k]) + carry;
    t[k] = static_cast<uint64_t>(s);
    t[k + 1] = static_cast<uint64_t>(s >> 64);

    const uint64_t m = t[0] * n0;
    s = static_cast<u128>(m) * n[0] + t[0];
    carry = static_cast<uint64_t>(s >> 64);
    for (size_t j = 1; j < k; ++j) {
      s = static_cast<u128>(m) * n[j] + t[j] + carry;
      t[j - 1] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    s = static_cast<u128>(t[k]) + carry;
    t[k - 1] = static_cast<uint64_t>(s);
    t[k] = t[k + 1] + static_cast<uint64_t>(s >> 64);
  }
  uint64_t d[(N ? N : kMax)];
  uint64_t borrow = limbs::sub(d, t, n, k);
  // Keep t only when it is below n: no carry limb and the subtraction borrowed.
  uint64_t keep_t = 0 - ((~t[k] & borrow) & 1);
  limbs::select(r, keep_t, t, d, k);
}

// Montgomery reduction of a 2N-limb value t < n·R: r = t·R^-1 mod n. t is consumed.
template <size_t N>
inline void redc(uint64_t* r, uint64_t* t, const uint64_t* n, uint64_t n0) noexcept {
  uint64_t top = 0;
  for (size_t i = 0; i < N; ++i) {
    const uint64_t m = t[i] * n0;
    uint64_t carry = limbs::addmul_1(t + i, n, N, m);
    u128 s = static_cast<u128>(t[i + N]) + carry + top;
    t[i + N] = static_cast<uint64_t>(s);
    top = static_cast<uint64_t>(s >> 64);
  }
  uint64_t d[N];
  uint64_t borrow = limbs::sub(d, t + N, n, N);
  uint64_t keep_t = 0 - ((~top & borrow) & 1);
  limbs::select(r, keep_t, t + N, d, N);
}

}  // namespace quillon::math::montgomery_kernel

#endif  // QUILLON_MATH_MONTGOMERY_KERNEL_H
