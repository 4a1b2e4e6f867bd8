// Montgomery multiplication and squaring on MULX/ADCX/ADOX, as separated operand scanning:
// the full 2k-limb product (or square) first, then k reduction rows that each add m·n with
// m = t[i]·n0 mod 2^64, then one masked subtraction. Each row is one inline-assembly pass
// that keeps the low halves of the products on the carry-flag chain and the high halves on
// the overflow-flag chain. Rows of a fixed length are fully unrolled with the assembler's
// .rept, and at the fixed sizes the k product rows and the k reduction rows each run as one
// assembly loop; rows of other lengths loop on JRCXZ and LEA, which leave both flags alone.
#include "math/montgomery_mulx.h"

#include <utility>

#include "math/limbs.h"
#include "math/montgomery_kernel.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quillon::math::montgomery_mulx {

#if defined(__x86_64__)
// Only the kernels are compiled for BMI2 and ADX; the detection and selection below stay
// portable because they run on every processor. A per-function attribute, unlike a pragma
// over the file, is read by every compiler of the tree.
#define QN_TARGET_MULX __attribute__((target("bmi2,adx")))

namespace {

constexpr size_t kMaxLimbs = 64;

// clang-format off

// One step of a row: t[j] += lo(a[j]·b) + hi(a[j-1]·b) on the two chains, for the running
// offset qn_off = 8j. LO/HI name the register pair of this step, PREV the high half of the
// step before.
#define QN_MULX_STEP(LO, HI, PREV)                           \
  "mulxq qn_off(%[a]), %[" LO "], %[" HI "]\n\t"             \
  "adcxq qn_off(%[t]), %[" LO "]\n\t"                        \
  "adoxq %[" PREV "], %[" LO "]\n\t"                         \
  "movq %[" LO "], qn_off(%[t])\n\t"                         \
  ".set qn_off, qn_off + 8\n\t"

// A whole row t[0..L) += a[0..L)·b for b in RDX, L = 2·pairs + 1 + even (even is 0 or 1):
// the carry limb ends in ha, and z is zero.
#define QN_MULX_ROW                                          \
  "xorl %k[z], %k[z]\n\t"                                    \
  "mulxq (%[a]), %[la], %[ha]\n\t"                           \
  "adcxq (%[t]), %[la]\n\t"                                  \
  "movq %[la], (%[t])\n\t"                                   \
  ".set qn_off, 8\n\t"                                       \
  ".rept %c[pairs]\n\t"                                      \
  QN_MULX_STEP("lb", "hb", "ha")                             \
  QN_MULX_STEP("la", "ha", "hb")                             \
  ".endr\n\t"                                                \
  ".if %c[even]\n\t"                                         \
  QN_MULX_STEP("lb", "hb", "ha")                             \
  "movq %[hb], %[ha]\n\t"                                    \
  ".endif\n\t"                                               \
  "adcxq %[z], %[ha]\n\t"                                    \
  "adoxq %[z], %[ha]\n\t"

#define QN_MULX_ROW_OUTPUTS                                  \
  [la] "=&r"(la), [ha] "=&r"(ha), [lb] "=&r"(lb), [hb] "=&r"(hb), [z] "=&r"(z)
#define QN_MULX_ROW_SHAPE(L) [pairs] "i"(((L) - 1) / 2), [even] "i"(1 - (L) % 2)

// t[0..L) += a[0..L)·b; returns the carry limb (the sum always fits in L + 1 limbs).
template <size_t L>
QN_TARGET_MULX inline uint64_t addmul_row(uint64_t* t, const uint64_t* a, uint64_t b) noexcept {
  static_assert(L >= 1);
  uint64_t la, ha, lb, hb, z;
  asm volatile(QN_MULX_ROW
               : QN_MULX_ROW_OUTPUTS
               : [t] "r"(t), [a] "r"(a), "d"(b), QN_MULX_ROW_SHAPE(L)
               : "cc", "memory");
  return ha;
}

// The N product rows of a fixed size in one loop: t[0..2N) = a·b, for t[0..N) zero on entry.
template <size_t N>
QN_TARGET_MULX inline void product_rows(uint64_t* t, const uint64_t* a, const uint64_t* b) noexcept {
  uint64_t la, ha, lb, hb, z, d;
  size_t count = N;
  asm volatile("1:\n\t"
               "movq (%[b]), %%rdx\n\t"
               QN_MULX_ROW
               "movq %[ha], %c[top](%[t])\n\t"
               "leaq 8(%[t]), %[t]\n\t"
               "leaq 8(%[b]), %[b]\n\t"
               "decq %[count]\n\t"
               "jnz 1b\n\t"
               : QN_MULX_ROW_OUTPUTS, "=&d"(d), [t] "+r"(t), [b] "+r"(b), [count] "+r"(count)
               : [a] "r"(a), [top] "i"(8 * N), QN_MULX_ROW_SHAPE(N)
               : "cc", "memory");
}

// The N reduction rows of a fixed size in one loop: row i adds m·n at limb i with
// m = t[i]·n0 mod 2^64, which clears t[i]. Afterwards t[N..2N) + 2^(64N)·(returned limb) is
// t·R^-1 mod n plus a multiple of n, below 2n.
template <size_t N>
QN_TARGET_MULX inline uint64_t reduce_rows(uint64_t* t, const uint64_t* n, uint64_t n0) noexcept {
  uint64_t la, ha, lb, hb, z, d;
  uint64_t top = 0;
  size_t count = N;
  asm volatile("1:\n\t"
               "movq (%[t]), %%rdx\n\t"
               "imulq %[n0], %%rdx\n\t"
               QN_MULX_ROW
               // t[i + N] += carry + top; the new top is the carry out (at most 1).
               "addq %[top], %[ha]\n\t"
               "adcq $0, %[z]\n\t"
               "addq %[ha], %c[top_at](%[t])\n\t"
               "adcq $0, %[z]\n\t"
               "movq %[z], %[top]\n\t"
               "leaq 8(%[t]), %[t]\n\t"
               "decq %[count]\n\t"
               "jnz 1b\n\t"
               : QN_MULX_ROW_OUTPUTS, "=&d"(d), [t] "+r"(t), [top] "+r"(top),
                 [count] "+r"(count)
               : [a] "r"(n), [n0] "r"(n0), [top_at] "i"(8 * N), QN_MULX_ROW_SHAPE(N)
               : "cc", "memory");
  return top;
}

// t[0..2N) = 2·t + the squares a[i]^2 at limbs 2i, 2i+1: the doubling on the carry-flag
// chain, the squares on the overflow-flag chain. The result fits in 2N limbs.
template <size_t N>
QN_TARGET_MULX inline void double_add_squares(uint64_t* t, const uint64_t* a) noexcept {
  uint64_t lo, hi, x0, x1, z, d;
  asm volatile("xorl %k[z], %k[z]\n\t"
               ".set qn_off, 0\n\t"
               ".rept %c[n]\n\t"
               "movq qn_off(%[a]), %%rdx\n\t"
               "mulxq %%rdx, %[lo], %[hi]\n\t"
               "movq 2 * qn_off(%[t]), %[x0]\n\t"
               "movq 2 * qn_off + 8(%[t]), %[x1]\n\t"
               "adcxq %[x0], %[x0]\n\t"
               "adcxq %[x1], %[x1]\n\t"
               "adoxq %[lo], %[x0]\n\t"
               "adoxq %[hi], %[x1]\n\t"
               "movq %[x0], 2 * qn_off(%[t])\n\t"
               "movq %[x1], 2 * qn_off + 8(%[t])\n\t"
               ".set qn_off, qn_off + 8\n\t"
               ".endr\n\t"
               : [lo] "=&r"(lo), [hi] "=&r"(hi), [x0] "=&r"(x0), [x1] "=&r"(x1), [z] "=&r"(z),
                 "=&d"(d)
               : [t] "r"(t), [a] "r"(a), [n] "i"(N)
               : "cc", "memory");
}

// As addmul_row for a length known only at run time (len >= 1): the index runs from -len up
// to 0 over the ends of both arrays, and JRCXZ ends the loop.
QN_TARGET_MULX inline uint64_t addmul_row_var(uint64_t* t, const uint64_t* a, uint64_t b, size_t len) noexcept {
  uint64_t lo, ha, hb, z;
  int64_t i = -static_cast<int64_t>(len);
  t += len;
  a += len;
  asm volatile("xorl %k[z], %k[z]\n\t"
               "mulxq (%[a],%[i],8), %[lo], %[ha]\n\t"
               "adcxq (%[t],%[i],8), %[lo]\n\t"
               "movq %[lo], (%[t],%[i],8)\n\t"
               "leaq 1(%[i]), %[i]\n\t"
               "jrcxz 2f\n"
               "1:\n\t"
               "mulxq (%[a],%[i],8), %[lo], %[hb]\n\t"
               "adcxq (%[t],%[i],8), %[lo]\n\t"
               "adoxq %[ha], %[lo]\n\t"
               "movq %[lo], (%[t],%[i],8)\n\t"
               "movq %[hb], %[ha]\n\t"
               "leaq 1(%[i]), %[i]\n\t"
               "jrcxz 2f\n\t"
               "jmp 1b\n"
               "2:\n\t"
               "adcxq %[z], %[ha]\n\t"
               "adoxq %[z], %[ha]\n\t"
               : [lo] "=&r"(lo), [ha] "=&r"(ha), [hb] "=&r"(hb), [z] "=&r"(z), [i] "+c"(i)
               : [t] "r"(t), [a] "r"(a), "d"(b)
               : "cc", "memory");
  return ha;
}

#undef QN_MULX_STEP
#undef QN_MULX_ROW
#undef QN_MULX_ROW_OUTPUTS
#undef QN_MULX_ROW_SHAPE

// clang-format on

// The run-time-size forms of the loops above.
QN_TARGET_MULX inline void product_rows_var(uint64_t* t, const uint64_t* a, const uint64_t* b,
                                            size_t k) noexcept {
#pragma GCC unroll 1
  for (size_t i = 0; i < k; ++i) t[i + k] = addmul_row_var(t + i, a, b[i], k);
}

QN_TARGET_MULX inline uint64_t reduce_rows_var(uint64_t* t, const uint64_t* n, uint64_t n0,
                                               size_t k) noexcept {
  uint64_t top = 0;
#pragma GCC unroll 1
  for (size_t i = 0; i < k; ++i) {
    const uint64_t c = addmul_row_var(t + i, n, t[i] * n0, k);
    unsigned long long s;
    const unsigned char c1 = _addcarry_u64(0, t[i + k], c, &s);
    const unsigned char c2 = _addcarry_u64(0, s, top, &s);
    t[i + k] = s;
    top = c1 | c2;
  }
  return top;
}

QN_TARGET_MULX inline void double_add_squares_var(uint64_t* t, const uint64_t* a,
                                                  size_t k) noexcept {
  unsigned char c = 0;
  for (size_t j = 0; j < 2 * k; ++j) {
    unsigned long long s;
    c = _addcarry_u64(c, t[j], t[j], &s);
    t[j] = s;
  }
  c = 0;
  for (size_t i = 0; i < k; ++i) {
    unsigned long long hi;
    const unsigned long long lo = _mulx_u64(a[i], a[i], &hi);
    unsigned long long s;
    c = _addcarry_u64(c, t[2 * i], lo, &s);
    t[2 * i] = s;
    c = _addcarry_u64(c, t[2 * i + 1], hi, &s);
    t[2 * i + 1] = s;
  }
}

// r = v + 2^(64k)·top reduced once by n, for a value below 2n.
template <size_t N>
QN_TARGET_MULX inline void final_subtract(uint64_t* r, const uint64_t* v, uint64_t top,
                                          const uint64_t* n, size_t k) noexcept {
  uint64_t d[N ? N : kMaxLimbs];
  const uint64_t borrow = limbs::sub(d, v, n, k);
  // Keep v only when it is below n: no carry limb and the subtraction borrowed.
  const uint64_t keep_v = 0 - ((~top & borrow) & 1);
  limbs::select(r, keep_v, v, d, k);
}

// r = t·R^-1 mod n for a 2k-limb t below n·R (t is consumed).
template <size_t N>
QN_TARGET_MULX inline void reduce(uint64_t* r, uint64_t* t, const uint64_t* n, uint64_t n0,
                                  size_t k) noexcept {
  uint64_t top;
  if constexpr (N == 0) {
    top = reduce_rows_var(t, n, n0, k);
  } else {
    top = reduce_rows<N>(t, n, n0);
  }
  final_subtract<N>(r, t + k, top, n, k);
}

template <size_t N>
QN_TARGET_MULX void mont_mul(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* n,
                             uint64_t n0, size_t size) noexcept {
  const size_t k = N ? N : size;
  uint64_t t[2 * (N ? N : kMaxLimbs)];
  for (size_t j = 0; j < k; ++j) t[j] = 0;
  if constexpr (N == 0) {
    product_rows_var(t, a, b, k);
  } else {
    product_rows<N>(t, a, b);
  }
  reduce<N>(r, t, n, n0, k);
}

// The cross products a[i]·a[j], i < j, of a fixed size in rows of falling length, each row
// unrolled for its length: t[2i+1..i+N) += a[i+1..N)·a[i], the carry landing in t[i+N].
template <size_t N, size_t... I>
QN_TARGET_MULX inline void cross_products(uint64_t* t, const uint64_t* a,
                                          std::index_sequence<I...>) noexcept {
  ((t[I + N] = addmul_row<N - 1 - I>(t + 2 * I + 1, a + I + 1, a[I])), ...);
}

// Fixed sizes up to this count get unrolled cross-product rows (the code grows with the
// square of the size); larger ones loop.
constexpr size_t kUnrolledSquareLimbs = 32;

// The square: the cross products a[i]·a[j] for i < j, doubled, plus the squares a[i]^2 on
// the diagonal; then the reduction.
template <size_t N>
QN_TARGET_MULX void mont_sqr(uint64_t* r, const uint64_t* a, const uint64_t* n, uint64_t n0,
                             size_t size) noexcept {
  const size_t k = N ? N : size;
  uint64_t t[2 * (N ? N : kMaxLimbs)];
  for (size_t j = 0; j < k; ++j) t[j] = 0;
  t[2 * k - 1] = 0;
  if constexpr (N >= 2 && N <= kUnrolledSquareLimbs) {
    cross_products<N>(t, a, std::make_index_sequence<N - 1>{});
  } else {
#pragma GCC unroll 1
    for (size_t i = 0; i + 1 < k; ++i) {
      t[i + k] = addmul_row_var(t + 2 * i + 1, a + i + 1, a[i], k - 1 - i);
    }
  }
  if constexpr (N != 0) {
    double_add_squares<N>(t, a);
  } else {
    double_add_squares_var(t, a, k);
  }
  reduce<N>(r, t, n, n0, k);
}

}  // namespace

MulFn mul_routine(size_t size) noexcept {
  if (size < 1 || size > kMaxLimbs) return nullptr;
  return montgomery_kernel::by_size(size,
                                    [](auto k) -> MulFn { return mont_mul<decltype(k)::value>; });
}

SqrFn sqr_routine(size_t size) noexcept {
  if (size < 1 || size > kMaxLimbs) return nullptr;
  return montgomery_kernel::by_size(size,
                                    [](auto k) -> SqrFn { return mont_sqr<decltype(k)::value>; });
}

#undef QN_TARGET_MULX

bool supported() noexcept {
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_BMI2) != 0 && (ebx & bit_ADX) != 0;
  }();
  return has;
}

#else

bool supported() noexcept { return false; }
MulFn mul_routine(size_t) noexcept { return nullptr; }
SqrFn sqr_routine(size_t) noexcept { return nullptr; }

#endif

}  // namespace quillon::math::montgomery_mulx
