/*
 * Prepares an odd modulus for Montgomery multiplication and builds conversion, addition,
 * subtraction and exponentiation on it. set_modulus must succeed first: it fills the constants and
 * the routine tables that mul and sqr index by a process-wide kernel flag. Values enter through a
 * multiplication by R^2 mod n and leave through one by 1; pow does both around a windowed loop.
 */
#include "math/montgomery.h"

#include <string.h>

#include <cstring>

#include "math/limbs.h"
#include "math/montgomery_kernel.h"
#include "math/montgomery_mulx.h"

namespace quillon::math {

namespace montgomery_detail {
std::atomic<bool> g_mulx_active{montgomery_mulx::supported()};
}  // namespace montgomery_detail

bool montgomery_mulx_supported() noexcept { return montgomery_mulx::supported(); }

// Each context keeps routines for both kernels, so a switch needs no rebuilding. Relaxed order is
// enough because the flag publishes no other data.
bool montgomery_set_mulx_enabled(bool enabled) noexcept {
  const bool on = enabled && montgomery_mulx::supported();
  montgomery_detail::g_mulx_active.store(on, std::memory_order_relaxed);
  return on;
}

bool montgomery_mulx_enabled() noexcept {
  return montgomery_detail::g_mulx_active.load(std::memory_order_relaxed);
}

namespace {

template <size_t N>
void mul_portable(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* n, uint64_t n0,
                  size_t size) noexcept {
  montgomery_kernel::cios<N, Montgomery::kMaxLimbs>(r, a, b, n, n0, size);
}

// N = 0 stands for a size known only at run time, where a is simply multiplied by itself.
// Otherwise the double-length square goes to a separate buffer, so r may alias a.
template <size_t N>
void sqr_portable(uint64_t* r, const uint64_t* a, const uint64_t* n, uint64_t n0,
                  size_t size) noexcept {
  if constexpr (N == 0) {
    montgomery_kernel::cios<0, Montgomery::kMaxLimbs>(r, a, a, n, n0, size);
  } else {
    uint64_t t[2 * N];
    limbs::sqr<N>(t, a);
    montgomery_kernel::redc<N>(r, t, n, n0);
  }
}

// -n^-1 mod 2^64 for odd n by Newton iteration (each step doubles the correct bits).
uint64_t negated_inverse(uint64_t n) noexcept {
  uint64_t x = n;  // correct to 3 bits for odd n
  // An odd n has n * n = 1 mod 8, hence the 3 starting bits; five steps give 6, 12, 24, 48 and 96,
  // enough for 64.
  for (int i = 0; i < 5; ++i) x *= 2 - n * x;
  return 0 - x;
}

// v may have fewer limbs than size, so this relies on limb(i) reading as zero past the top.
void to_limbs(uint64_t* out, const BigInt& v, size_t size) noexcept {
  for (size_t i = 0; i < size; ++i) out[i] = v.limb(i);
}

}  // namespace

Montgomery::~Montgomery() {
  // explicit_bzero is used because a plain memset just before destruction could be dropped as a
  // dead store.
  explicit_bzero(n_, sizeof n_);
  explicit_bzero(rr_, sizeof rr_);
  explicit_bzero(one_, sizeof one_);
}

bool Montgomery::set_modulus(const BigInt& n) noexcept {
  // Checked before any member is written, so a refused modulus leaves the context as it was. An
  // even n has no inverse mod 2^64.
  if (n.is_negative() || !n.is_odd() || n.bit_length() < 2 || n.size() > kMaxLimbs) return false;
  size_ = n.size();
  to_limbs(n_, n, size_);
  n0_ = negated_inverse(n_[0]);
  // Both slots start with the portable routine, so slot 1 is filled even without MULX/ADX.
  mul_[0] = mul_[1] = montgomery_kernel::by_size(
      size_, [](auto k) -> MulFn { return mul_portable<decltype(k)::value>; });
  sqr_[0] = sqr_[1] = montgomery_kernel::by_size(
      size_, [](auto k) -> SqrFn { return sqr_portable<decltype(k)::value>; });
  if (montgomery_mulx::supported()) {
    mul_[1] = montgomery_mulx::mul_routine(size_);
    sqr_[1] = montgomery_mulx::sqr_routine(size_);
  }
  to_limbs(one_, BigInt::power_of_two(64 * size_).mod(n), size_);
  to_limbs(rr_, BigInt::power_of_two(128 * size_).mod(n), size_);
  return true;
}

BigInt Montgomery::modulus_value() const noexcept { return BigInt::from_limbs({n_, size_}); }

void Montgomery::to_montgomery(uint64_t* r, const BigInt& a) const noexcept {
  uint64_t t[kMaxLimbs];
  // mul needs inputs below n, hence the reduction; multiplying by R^2 then leaves a·R^2·R^-1 =
  // a·R.
  to_limbs(t, a.mod(modulus_value()), size_);
  mul(r, t, rr_);
  explicit_bzero(t, sizeof t);
}

BigInt Montgomery::from_montgomery(const uint64_t* a) const noexcept {
  uint64_t unit[kMaxLimbs] = {1};
  uint64_t t[kMaxLimbs];
  mul(t, a, unit);
  BigInt r = BigInt::from_limbs({t, size_});
  explicit_bzero(t, sizeof t);
  return r;
}

void Montgomery::add(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
  uint64_t s[kMaxLimbs];
  uint64_t d[kMaxLimbs];
  uint64_t carry = limbs::add(s, a, b, size_);
  uint64_t borrow = limbs::sub(d, s, n_, size_);
  // The sum stays only if it neither carried nor reached n. With a 4-bit limb and n = 13, 9 + 11
  // carries and leaves 4; 4 - 13 wraps to 7, which is 20 - 13, so d is taken despite the borrow.
  uint64_t keep_s = 0 - ((~carry & borrow) & 1);
  limbs::select(r, keep_s, s, d, size_);
}

void Montgomery::sub(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
  uint64_t d[kMaxLimbs];
  uint64_t s[kMaxLimbs];
  uint64_t borrow = limbs::sub(d, a, b, size_);
  // After a borrow, adding n undoes the wrap and its carry is dropped. With a 4-bit limb and n =
  // 13, 3 - 5 wraps to 14, and 14 + 13 leaves 11.
  limbs::add(s, d, n_, size_);
  limbs::select(r, 0 - borrow, s, d, size_);
}

BigInt Montgomery::pow(const BigInt& base, const BigInt& exponent) const noexcept {
  constexpr unsigned kWindow = 5;
  constexpr size_t kEntries = size_t{1} << kWindow;
  const size_t k = size_;
  uint64_t table[kEntries][kMaxLimbs];
  uint64_t acc[kMaxLimbs];
  uint64_t pick[kMaxLimbs];
  // Entry i holds base^i in Montgomery form; entry 0 is one, so a zero digit still costs a
  // multiplication like any other.
  std::memcpy(table[0], one_, k * sizeof(uint64_t));
  to_montgomery(table[1], base);
  for (size_t i = 2; i < kEntries; ++i) mul(table[i], table[i - 1], table[1]);

  std::memcpy(acc, one_, k * sizeof(uint64_t));
  const size_t bits = exponent.bit_length();
  // Rounded up, so the top window may read bits past the exponent's end as zero. Exponent 65537
  // has 17 bits and 4 windows with digits 2, 0, 0, 1 from the top. A zero exponent has no windows
  // and yields 1.
  const size_t windows = (bits + kWindow - 1) / kWindow;
  for (size_t w = windows; w-- > 0;) {
    for (unsigned s = 0; s < kWindow; ++s) sqr(acc, acc);
    unsigned digit = 0;
    for (unsigned bit = 0; bit < kWindow; ++bit) {
      digit |= (exponent.test_bit(w * kWindow + bit) ? 1u : 0u) << bit;
    }
    // Read every entry so that the memory access pattern does not reveal the digit.
    uint64_t masks[kEntries];
    for (size_t e = 0; e < kEntries; ++e) masks[e] = 0 - static_cast<uint64_t>(e == digit);
    for (size_t j = 0; j < k; ++j) {
      uint64_t v = 0;
      for (size_t e = 0; e < kEntries; ++e) v |= table[e][j] & masks[e];
      pick[j] = v;
    }
    mul(acc, acc, pick);
  }
  BigInt r = from_montgomery(acc);
  explicit_bzero(table, sizeof table);
  explicit_bzero(acc, sizeof acc);
  explicit_bzero(pick, sizeof pick);
  return r;
}

}  // namespace quillon::math
