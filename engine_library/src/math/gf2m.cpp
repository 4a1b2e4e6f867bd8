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

namespace {

// a^-1 = a^(2^m - 2) = (a^(2^(m-1) - 1))^2. With b_k = a^(2^k - 1):
// b_2k = b_k^(2^k) * b_k and b_(k+1) = b_k^2 * a, walking the bits of m - 1 from the top.
// `power(t, b, k)` sets t = b^(2^k).
template <class F, class Power>
void itoh_tsujii(typename F::Element& r, const typename F::Element& a, Power power) noexcept {
  constexpr unsigned kE = F::kM - 1;
  int top = 31;
  while (((kE >> top) & 1) == 0) --top;
  typename F::Element b = a;
  unsigned k = 1;
  for (int i = top - 1; i >= 0; --i) {
    typename F::Element t;
    power(t, b, k);
    F::mul(b, t, b);
    k *= 2;
    if ((kE >> i) & 1) {
      F::sqr(b, b);
      F::mul(b, b, a);
      k += 1;
    }
  }
  F::sqr(r, b);
}

// Tables of x -> x^(2^k) for the runs of at least kMinRun squarings of the inversion's
// chain (at most three for the five fields): the map is linear over GF(2), so the image of x
// is the sum, over x's 4-bit groups, of the image of each group, looked up.
template <class F>
class repeated_squares {
 public:
  using Element = typename F::Element;
  static constexpr unsigned kMinRun = 64;
  static constexpr size_t kGroups = (F::kM + 3) / 4;
  static constexpr size_t kMaxTables = 3;

  repeated_squares() noexcept {
    constexpr unsigned kE = F::kM - 1;
    int top = 31;
    while (((kE >> top) & 1) == 0) --top;
    unsigned k = 1;
    for (int i = top - 1; i >= 0; --i) {
      if (k >= kMinRun && count_ < kMaxTables) build(tables_[count_++], k);
      k = 2 * k + ((kE >> i) & 1);
    }
  }

  // t = b^(2^k), from a table when there is one for k.
  void power(Element& t, const Element& b, unsigned k) const noexcept {
    for (size_t i = 0; i < count_; ++i) {
      if (tables_[i].k != k) continue;
      const Element* images = tables_[i].images;
      Element acc{};
      for (size_t g = 0; g < kGroups; ++g) {
        const unsigned v = static_cast<unsigned>(b[g / 16] >> (4 * (g % 16))) & 15;
        F::add(acc, acc, images[16 * g + v]);
      }
      t = acc;
      return;
    }
    F::sqr_n(t, b, k);
  }

 private:
  struct table {
    unsigned k = 0;
    Element images[16 * kGroups];
  };

  static void build(table& t, unsigned k) noexcept {
    t.k = k;
    for (size_t g = 0; g < kGroups; ++g) {
      Element basis[4];
      for (unsigned j = 0; j < 4; ++j) {
        const size_t bit = 4 * g + j;
        Element x{};
        if (bit < F::kM) x[bit / 64] = uint64_t{1} << (bit % 64);
        F::sqr_n(basis[j], x, k);
      }
      for (unsigned v = 0; v < 16; ++v) {
        Element sum{};
        for (unsigned j = 0; j < 4; ++j) {
          if ((v >> j) & 1) F::add(sum, sum, basis[j]);
        }
        t.images[16 * g + v] = sum;
      }
    }
  }

  table tables_[kMaxTables];
  size_t count_ = 0;
};

}  // namespace

template <class P>
void Gf2m<P>::inv(Element& r, const Element& a) noexcept {
  itoh_tsujii<Gf2m<P>>(r, a, [](Element& t, const Element& b, unsigned k) { sqr_n(t, b, k); });
}

template <class P>
void Gf2m<P>::inv_public(Element& r, const Element& a) noexcept {
  static const repeated_squares<Gf2m<P>> tables;
  itoh_tsujii<Gf2m<P>>(r, a,
                       [](Element& t, const Element& b, unsigned k) { tables.power(t, b, k); });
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
