// Arithmetic in the binary fields GF(2^m) of the five standard binary curves (FIPS 186-2,
// SEC 2): m = 163, 233, 283, 409 and 571, each with its fixed trinomial or pentanomial.
//
// An element is a polynomial over GF(2) of degree below m in a fixed-size array of 64-bit
// limbs, least significant limb first, bit i of the array being the coefficient of x^i. Every
// operation takes and returns reduced elements (no bit at or above m set). Outputs may alias
// inputs.
//
// Multiplication and squaring run on one of two kernels: carry-less multiplication with the
// PCLMULQDQ instruction, chosen at start-up when the processor has it, or a portable kernel.
// set_clmul_enabled() switches between them so that tests can run both.
#ifndef QUILLON_MATH_GF2M_H
#define QUILLON_MATH_GF2M_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon::math {

// A field: x^M + x^K1 (+ x^K2 + x^K3) + 1, with M > K1 > K2 > K3 >= 0; K2 = K3 = 0 marks a
// trinomial.
template <unsigned M, unsigned K1, unsigned K2 = 0, unsigned K3 = 0>
struct Gf2mPoly {
  static constexpr unsigned kM = M;
  static constexpr unsigned kK1 = K1;
  static constexpr unsigned kK2 = K2;
  static constexpr unsigned kK3 = K3;
  static constexpr bool kTrinomial = (K2 == 0);
};

using Gf2m163Poly = Gf2mPoly<163, 7, 6, 3>;
using Gf2m233Poly = Gf2mPoly<233, 74>;
using Gf2m283Poly = Gf2mPoly<283, 12, 7, 5>;
using Gf2m409Poly = Gf2mPoly<409, 87>;
using Gf2m571Poly = Gf2mPoly<571, 10, 5, 2>;

namespace gf2m_detail {
// True while multiplication and squaring use the PCLMULQDQ kernel.
extern std::atomic<bool> g_clmul_active;

// The PCLMULQDQ kernels (gf2m_clmul.cpp) are compiled for that instruction, function by
// function, and run only while g_clmul_active says the processor has it.
#define QN_TARGET_CLMUL __attribute__((target("pclmul,sse4.1")))
template <class P>
QN_TARGET_CLMUL void clmul_mul(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept;
template <class P>
QN_TARGET_CLMUL void clmul_sqr(uint64_t* r, const uint64_t* a) noexcept;
template <class P>
void portable_mul(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept;
template <class P>
void portable_sqr(uint64_t* r, const uint64_t* a) noexcept;
}  // namespace gf2m_detail

// Whether the processor offers PCLMULQDQ and SSE4.1.
bool gf2m_clmul_supported() noexcept;
// Selects the PCLMULQDQ kernel (only when supported) or the portable one. Returns whether
// the PCLMULQDQ kernel is now active. Meant for tests and benchmarks; not thread-safe with
// respect to results computed concurrently on the other kernel (both give equal results).
bool gf2m_set_clmul_enabled(bool enabled) noexcept;
bool gf2m_clmul_enabled() noexcept;

template <class P>
class Gf2m {
 public:
  using Poly = P;
  static constexpr unsigned kM = P::kM;
  static constexpr size_t kLimbs = (P::kM + 63) / 64;
  static constexpr size_t kBytes = (P::kM + 7) / 8;
  using Element = std::array<uint64_t, kLimbs>;

  static constexpr Element zero() noexcept { return Element{}; }
  static constexpr Element one() noexcept {
    Element e{};
    e[0] = 1;
    return e;
  }
  static bool is_zero(const Element& a) noexcept {
    uint64_t acc = 0;
    for (uint64_t w : a) acc |= w;
    return acc == 0;
  }
  static bool is_one(const Element& a) noexcept {
    uint64_t acc = a[0] ^ 1;
    for (size_t i = 1; i < kLimbs; ++i) acc |= a[i];
    return acc == 0;
  }
  static bool equal(const Element& a, const Element& b) noexcept {
    uint64_t acc = 0;
    for (size_t i = 0; i < kLimbs; ++i) acc |= a[i] ^ b[i];
    return acc == 0;
  }
  static void add(Element& r, const Element& a, const Element& b) noexcept {
    for (size_t i = 0; i < kLimbs; ++i) r[i] = a[i] ^ b[i];
  }
  static void mul(Element& r, const Element& a, const Element& b) noexcept {
    if (gf2m_detail::g_clmul_active.load(std::memory_order_relaxed)) {
      gf2m_detail::clmul_mul<P>(r.data(), a.data(), b.data());
    } else {
      gf2m_detail::portable_mul<P>(r.data(), a.data(), b.data());
    }
  }
  static void sqr(Element& r, const Element& a) noexcept {
    if (gf2m_detail::g_clmul_active.load(std::memory_order_relaxed)) {
      gf2m_detail::clmul_sqr<P>(r.data(), a.data());
    } else {
      gf2m_detail::portable_sqr<P>(r.data(), a.data());
    }
  }
  // r = a^(2^n).
  static void sqr_n(Element& r, const Element& a, unsigned n) noexcept {
    r = a;
    for (unsigned i = 0; i < n; ++i) sqr(r, r);
  }
  // r = a^-1 (Itoh-Tsujii); the inverse of zero is given as zero.
  static void inv(Element& r, const Element& a) noexcept;
  // The same inverse, its long runs of squarings taken from tables of the linear map
  // x -> x^(2^k) (built on first use), indexed by a's bits: the memory it reads depends on
  // a, so it is only for public values (points of a key or signature being checked).
  static void inv_public(Element& r, const Element& a) noexcept;

  // Big-endian bytes, exactly kBytes long. from_bytes refuses a value of degree m or more.
  [[nodiscard]] static bool from_bytes(Element& r, std::span<const uint8_t> in) noexcept;
  static void to_bytes(std::span<uint8_t, kBytes> out, const Element& a) noexcept;
};

extern template class Gf2m<Gf2m163Poly>;
extern template class Gf2m<Gf2m233Poly>;
extern template class Gf2m<Gf2m283Poly>;
extern template class Gf2m<Gf2m409Poly>;
extern template class Gf2m<Gf2m571Poly>;

using Gf2m163 = Gf2m<Gf2m163Poly>;
using Gf2m233 = Gf2m<Gf2m233Poly>;
using Gf2m283 = Gf2m<Gf2m283Poly>;
using Gf2m409 = Gf2m<Gf2m409Poly>;
using Gf2m571 = Gf2m<Gf2m571Poly>;

}  // namespace quillon::math

#endif  // QUILLON_MATH_GF2M_H
