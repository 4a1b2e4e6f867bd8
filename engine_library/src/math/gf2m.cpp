// Field operations built on the kernels: inversion, byte conversion, kernel selection.
#include "math/gf2m.h"

#include <cpuid.h>

namespace quillon::math {

namespace {
bool detect_clmul() noexcept {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}
}  // namespace

namespace gf2m_detail {
std::atomic<bool> g_clmul_active{detect_clmul()};
}  // namespace gf2m_detail

bool gf2m_clmul_supported() noexcept {
  static const bool supported = detect_clmul();
  return supported;
}

bool gf2m_set_clmul_enabled(bool enabled) noexcept {
  const bool on = enabled && gf2m_clmul_supported();
  gf2m_detail::g_clmul_active.store(on, std::memory_order_relaxed);
  return on;
}

bool gf2m_clmul_enabled() noexcept {
  return gf2m_detail::g_clmul_active.load(std::memory_order_relaxed);
}

template <class P>
void Gf2m<P>::inv(Element& r, const Element& a) noexcept {
  // a^-1 = a^(2^m - 2) = (a^(2^(m-1) - 1))^2. With b_k = a^(2^k - 1):
  // b_2k = b_k^(2^k) * b_k and b_(k+1) = b_k^2 * a, walking the bits of m - 1 from the top.
  constexpr unsigned kE = kM - 1;
  int top = 31;
  while (((kE >> top) & 1) == 0) --top;
  Element b = a;
  unsigned k = 1;
  for (int i = top - 1; i >= 0; --i) {
    Element t;
    sqr_n(t, b, k);
    mul(b, t, b);
    k *= 2;
    if ((kE >> i) & 1) {
      sqr(b, b);
      mul(b, b, a);
      k += 1;
    }
  }
  sqr(r, b);
}

template <class P>
bool Gf2m<P>::from_bytes(Element& r, std::span<const uint8_t> in) noexcept {
  if (in.size() != kBytes) return false;
  Element e{};
  for (size_t i = 0; i < kBytes; ++i) {
    const size_t bit = 8 * (kBytes - 1 - i);
    e[bit / 64] |= uint64_t{in[i]} << (bit % 64);
  }
  if constexpr (kM % 64 != 0) {
    if ((e[kLimbs - 1] >> (kM % 64)) != 0) return false;
  }
  r = e;
  return true;
}

template <class P>
void Gf2m<P>::to_bytes(std::span<uint8_t, kBytes> out, const Element& a) noexcept {
  for (size_t i = 0; i < kBytes; ++i) {
    const size_t bit = 8 * (kBytes - 1 - i);
    out[i] = static_cast<uint8_t>(a[bit / 64] >> (bit % 64));
  }
}

template class Gf2m<Gf2m163Poly>;
template class Gf2m<Gf2m233Poly>;
template class Gf2m<Gf2m283Poly>;
template class Gf2m<Gf2m409Poly>;
template class Gf2m<Gf2m571Poly>;

}  // namespace quillon::math
