#include "math/amm52.h"

#include <string.h>

#include <atomic>
#include <cstdint>

#include "math/limbs.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quillon::math::amm52 {
namespace {

constexpr size_t kLimbs = 16;   // the moduli: 1024 bits at most
constexpr size_t kDigits = 20;  // radix 2^52: R = 2^1040 > 4n
constexpr size_t kLanes = 24;   // three vectors of eight; lanes 20 to 23 stay zero

bool detect() noexcept {
#if defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ebx & bit_AVX512F) == 0 || (ebx & bit_AVX512IFMA) == 0) return false;
  unsigned lo = 0, hi = 0;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  // The operating system saves the SSE, AVX, opmask and all ZMM register states.
  return (lo & 0xE6) == 0xE6;
#else
  return false;
#endif
}

std::atomic<bool> g_enabled{detect()};

}  // namespace

bool supported() noexcept {
  static const bool has = detect();
  return has;
}

bool set_enabled(bool enabled) noexcept {
  const bool on = enabled && supported();
  g_enabled.store(on, std::memory_order_relaxed);
  return on;
}

bool enabled() noexcept { return g_enabled.load(std::memory_order_relaxed); }

bool fits(const Montgomery& mont) noexcept { return mont.limbs() == kLimbs; }

#if defined(__x86_64__)
// Only the functions that use the AVX-512 IFMA instructions carry the target; they run only
// after detect() found it. A per-function attribute, unlike a pragma over the file, is read
// by every compiler of the tree.
#define QN_TARGET_IFMA __attribute__((target("avx512f,avx512ifma")))

namespace {

constexpr uint64_t kMask52 = (uint64_t{1} << 52) - 1;
constexpr unsigned kWindow = 5;
constexpr size_t kEntries = size_t{1} << kWindow;

// A number below 2^1040 in 52-bit digits, least significant first.
struct Digits {
  alignas(64) uint64_t d[kLanes];
};

struct Modulus {
  Digits n;
  uint64_t k0;  // -n^-1 mod 2^52
};

// Digits of the first 17 limbs (1088 bits) of v, which must be below 2^1040.
void to_digits(Digits& out, const uint64_t* v) noexcept {
  for (size_t i = 0; i < kDigits; ++i) {
    const size_t bit = 52 * i;
    const size_t limb = bit / 64;
    const unsigned shift = bit % 64;
    uint64_t w = v[limb] >> shift;
    if (shift > 12) w |= v[limb + 1] << (64 - shift);
    out.d[i] = w & kMask52;
  }
  for (size_t i = kDigits; i < kLanes; ++i) out.d[i] = 0;
}

// 17 limbs of a digit vector.
void to_limbs(uint64_t* out, const Digits& v) noexcept {
  for (size_t i = 0; i <= kLimbs; ++i) out[i] = 0;
  for (size_t i = 0; i < kDigits; ++i) {
    const size_t bit = 52 * i;
    const size_t limb = bit / 64;
    const unsigned shift = bit % 64;
    out[limb] |= v.d[i] << shift;
    if (shift > 12) out[limb + 1] |= v.d[i] >> (64 - shift);
  }
}

void to_digits(Digits& out, const BigInt& v) noexcept {
  uint64_t l[kLimbs + 1];
  for (size_t i = 0; i <= kLimbs; ++i) l[i] = v.limb(i);
  to_digits(out, l);
  explicit_bzero(l, sizeof l);
}

QN_TARGET_IFMA inline __m512i lane(const Digits& v, size_t k) noexcept {
  return _mm512_load_si512(v.d + 8 * k);
}

// The low 128 bits. The zero-masking forms of the lane moves here and below avoid the
// "undefined" source operand of the plain forms, which GCC 12 reports as uninitialised.
QN_TARGET_IFMA inline __m128i low_lane(__m512i v) noexcept {
  return _mm512_maskz_extracti32x4_epi32(0xF, v, 0);
}

// r_j = a_j·b_j·2^-1040 mod n_j (plus possibly n_j) for j = 1, 2, with inputs below 2n_j and
// outputs below 2n_j; r_j may alias a_j or b_j.
QN_TARGET_IFMA void amm_x2(Digits& r1, const Digits& a1, const Digits& b1, const Modulus& m1,
                           Digits& r2, const Digits& a2, const Digits& b2,
                           const Modulus& m2) noexcept {
  const __m512i zero = _mm512_setzero_si512();
  __m512i x0 = zero, x1 = zero, x2 = zero;
  __m512i y0 = zero, y1 = zero, y2 = zero;
  const __m512i a10 = lane(a1, 0), a11 = lane(a1, 1), a12 = lane(a1, 2);
  const __m512i a20 = lane(a2, 0), a21 = lane(a2, 1), a22 = lane(a2, 2);
  const __m512i n10 = lane(m1.n, 0), n11 = lane(m1.n, 1), n12 = lane(m1.n, 2);
  const __m512i n20 = lane(m2.n, 0), n21 = lane(m2.n, 1), n22 = lane(m2.n, 2);
  for (size_t i = 0; i < kDigits; ++i) {
    // x += a·b[i]; then the multiple of n that clears digit 0, then one digit down.
    const __m512i b1i = _mm512_set1_epi64(static_cast<long long>(b1.d[i]));
    const __m512i b2i = _mm512_set1_epi64(static_cast<long long>(b2.d[i]));
    x0 = _mm512_madd52lo_epu64(x0, a10, b1i);
    x1 = _mm512_madd52lo_epu64(x1, a11, b1i);
    x2 = _mm512_madd52lo_epu64(x2, a12, b1i);
    y0 = _mm512_madd52lo_epu64(y0, a20, b2i);
    y1 = _mm512_madd52lo_epu64(y1, a21, b2i);
    y2 = _mm512_madd52lo_epu64(y2, a22, b2i);
    const uint64_t tx = static_cast<uint64_t>(_mm_cvtsi128_si64(low_lane(x0)));
    const uint64_t ty = static_cast<uint64_t>(_mm_cvtsi128_si64(low_lane(y0)));
    const uint64_t mx = (tx * m1.k0) & kMask52;
    const uint64_t my = (ty * m2.k0) & kMask52;
    const __m512i mxv = _mm512_set1_epi64(static_cast<long long>(mx));
    const __m512i myv = _mm512_set1_epi64(static_cast<long long>(my));
    x0 = _mm512_madd52lo_epu64(x0, n10, mxv);
    x1 = _mm512_madd52lo_epu64(x1, n11, mxv);
    x2 = _mm512_madd52lo_epu64(x2, n12, mxv);
    y0 = _mm512_madd52lo_epu64(y0, n20, myv);
    y1 = _mm512_madd52lo_epu64(y1, n21, myv);
    y2 = _mm512_madd52lo_epu64(y2, n22, myv);
    // Digit 0 is now a multiple of 2^52; its upper bits carry into digit 1.
    const uint64_t cx = (tx + ((m1.n.d[0] * mx) & kMask52)) >> 52;
    const uint64_t cy = (ty + ((m2.n.d[0] * my) & kMask52)) >> 52;
    x0 = _mm512_maskz_alignr_epi64(0xFF, x1, x0, 1);
    x1 = _mm512_maskz_alignr_epi64(0xFF, x2, x1, 1);
    x2 = _mm512_maskz_alignr_epi64(0xFF, zero, x2, 1);
    y0 = _mm512_maskz_alignr_epi64(0xFF, y1, y0, 1);
    y1 = _mm512_maskz_alignr_epi64(0xFF, y2, y1, 1);
    y2 = _mm512_maskz_alignr_epi64(0xFF, zero, y2, 1);
    x0 = _mm512_add_epi64(x0, _mm512_maskz_set1_epi64(1, static_cast<long long>(cx)));
    y0 = _mm512_add_epi64(y0, _mm512_maskz_set1_epi64(1, static_cast<long long>(cy)));
    // The high halves weigh one digit more, so they land at the shifted positions.
    x0 = _mm512_madd52hi_epu64(x0, a10, b1i);
    x1 = _mm512_madd52hi_epu64(x1, a11, b1i);
    x2 = _mm512_madd52hi_epu64(x2, a12, b1i);
    y0 = _mm512_madd52hi_epu64(y0, a20, b2i);
    y1 = _mm512_madd52hi_epu64(y1, a21, b2i);
    y2 = _mm512_madd52hi_epu64(y2, a22, b2i);
    x0 = _mm512_madd52hi_epu64(x0, n10, mxv);
    x1 = _mm512_madd52hi_epu64(x1, n11, mxv);
    x2 = _mm512_madd52hi_epu64(x2, n12, mxv);
    y0 = _mm512_madd52hi_epu64(y0, n20, myv);
    y1 = _mm512_madd52hi_epu64(y1, n21, myv);
    y2 = _mm512_madd52hi_epu64(y2, n22, myv);
  }
  // Every lane holds less than 20·2^54 < 2^64; bring the digits back below 2^52.
  Digits t1, t2;
  _mm512_store_si512(t1.d, x0);
  _mm512_store_si512(t1.d + 8, x1);
  _mm512_store_si512(t1.d + 16, x2);
  _mm512_store_si512(t2.d, y0);
  _mm512_store_si512(t2.d + 8, y1);
  _mm512_store_si512(t2.d + 16, y2);
  uint64_t c1 = 0, c2 = 0;
  for (size_t i = 0; i < kDigits; ++i) {
    const uint64_t v1 = t1.d[i] + c1;
    const uint64_t v2 = t2.d[i] + c2;
    r1.d[i] = v1 & kMask52;
    r2.d[i] = v2 & kMask52;
    c1 = v1 >> 52;
    c2 = v2 >> 52;
  }
  for (size_t i = kDigits; i < kLanes; ++i) r1.d[i] = r2.d[i] = 0;
  explicit_bzero(&t1, sizeof t1);
  explicit_bzero(&t2, sizeof t2);
}

// r = table[digit], reading every entry.
QN_TARGET_IFMA void select(Digits& r, const Digits* table, unsigned digit) noexcept {
  __m512i p0 = _mm512_setzero_si512(), p1 = p0, p2 = p0;
  for (size_t e = 0; e < kEntries; ++e) {
    const __m512i mask = _mm512_set1_epi64(-static_cast<long long>(e == digit));
    p0 = _mm512_or_si512(p0, _mm512_and_si512(lane(table[e], 0), mask));
    p1 = _mm512_or_si512(p1, _mm512_and_si512(lane(table[e], 1), mask));
    p2 = _mm512_or_si512(p2, _mm512_and_si512(lane(table[e], 2), mask));
  }
  _mm512_store_si512(r.d, p0);
  _mm512_store_si512(r.d + 8, p1);
  _mm512_store_si512(r.d + 16, p2);
}

unsigned window_digit(const BigInt& e, size_t w) noexcept {
  unsigned digit = 0;
  for (unsigned bit = 0; bit < kWindow; ++bit) {
    digit |= (e.test_bit(w * kWindow + bit) ? 1u : 0u) << bit;
  }
  return digit;
}

// The per-modulus state of one exponentiation.
struct Exponentiation {
  Modulus m;
  Digits table[kEntries];
  Digits acc;
  Digits pick;

  void start(const Montgomery& mont, const BigInt& base) noexcept {
    const BigInt n = mont.modulus_value();
    to_digits(m.n, n);
    m.k0 = mont.n0() & kMask52;
    to_digits(table[0], BigInt::power_of_two(52 * kDigits).mod(n));  // R mod n: 1
    to_digits(table[1], (base.mod(n) << (52 * kDigits)).mod(n));     // base·R mod n
    acc = table[0];
  }

  // The value of acc·R^-1 mod n, fully reduced.
  BigInt finish(const Montgomery& mont) noexcept {
    uint64_t v[kLimbs + 1];
    uint64_t d[kLimbs + 1];
    uint64_t n[kLimbs + 1] = {};
    to_limbs(v, acc);
    for (size_t i = 0; i < kLimbs; ++i) n[i] = mont.modulus()[i];
    const uint64_t borrow = limbs::sub(d, v, n, kLimbs + 1);
    limbs::select(v, 0 - borrow, v, d, kLimbs + 1);
    BigInt r = BigInt::from_limbs({v, kLimbs});
    explicit_bzero(v, sizeof v);
    explicit_bzero(d, sizeof d);
    return r;
  }

  ~Exponentiation() {
    explicit_bzero(table, sizeof table);
    explicit_bzero(&acc, sizeof acc);
    explicit_bzero(&pick, sizeof pick);
  }
};

}  // namespace

void pow_x2(const Montgomery& m1, const BigInt& b1, const BigInt& e1, BigInt& r1,
            const Montgomery& m2, const BigInt& b2, const BigInt& e2, BigInt& r2) noexcept {
  Exponentiation x;
  Exponentiation y;
  x.start(m1, b1);
  y.start(m2, b2);
  for (size_t i = 2; i < kEntries; ++i) {
    amm_x2(x.table[i], x.table[i - 1], x.table[1], x.m, y.table[i], y.table[i - 1], y.table[1],
           y.m);
  }
  const size_t bits = e1.bit_length() > e2.bit_length() ? e1.bit_length() : e2.bit_length();
  const size_t windows = (bits + kWindow - 1) / kWindow;
  for (size_t w = windows; w-- > 0;) {
    for (unsigned s = 0; s < kWindow; ++s)
      amm_x2(x.acc, x.acc, x.acc, x.m, y.acc, y.acc, y.acc, y.m);
    select(x.pick, x.table, window_digit(e1, w));
    select(y.pick, y.table, window_digit(e2, w));
    amm_x2(x.acc, x.acc, x.pick, x.m, y.acc, y.acc, y.pick, y.m);
  }
  // Out of the Montgomery form: a product with 1 is at most n, so one subtraction reduces it.
  Digits unit{};
  unit.d[0] = 1;
  amm_x2(x.acc, x.acc, unit, x.m, y.acc, y.acc, unit, y.m);
  r1 = x.finish(m1);
  r2 = y.finish(m2);
}

#undef QN_TARGET_IFMA

#else

void pow_x2(const Montgomery&, const BigInt&, const BigInt&, BigInt&, const Montgomery&,
            const BigInt&, const BigInt&, BigInt&) noexcept {}

#endif

}  // namespace quillon::math::amm52
