// Montgomery arithmetic modulo an odd number of up to 4096 bits (RSA moduli, their primes,
// and the prime fields of the curves).
//
// With R = 2^(64k) for a modulus of k limbs, an element a is held as a·R mod n in k limbs.
// The multiplication (coarsely integrated operand scanning) has fully unrolled routines for
// the sizes in use (3, 4, 6, 8, 9, 16, 32 and 64 limbs) and a generic loop for the others;
// the routine is chosen once, when the modulus is set. Squaring has its own routines, which
// compute each cross product once. Every routine runs in time that depends only on k, so
// secret operands (RSA primes, private exponents) are safe.
//
// Two kernels implement the routines: MULX/ADX (montgomery_mulx.h), used when the processor
// has BMI2 and ADX, and portable C++. montgomery_set_mulx_enabled() switches between them at
// run time so that tests run both; the switch takes effect for every context at its next
// operation.
#ifndef QUILLON_MATH_MONTGOMERY_H
#define QUILLON_MATH_MONTGOMERY_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "math/bigint.h"

namespace quillon::math {

namespace montgomery_detail {
// True while the MULX/ADX kernel is selected (only ever true when the processor has it).
extern std::atomic<bool> g_mulx_active;
}  // namespace montgomery_detail

// Whether the processor offers BMI2 and ADX.
bool montgomery_mulx_supported() noexcept;
// Selects the MULX/ADX kernel (only when supported) or the portable one; returns whether the
// MULX/ADX kernel is now active. For tests and benchmarks; both kernels give equal results.
bool montgomery_set_mulx_enabled(bool enabled) noexcept;
bool montgomery_mulx_enabled() noexcept;

class Montgomery {
 public:
  static constexpr size_t kMaxLimbs = 64;

  Montgomery() noexcept = default;
  Montgomery(const Montgomery&) noexcept = default;
  Montgomery& operator=(const Montgomery&) noexcept = default;
  ~Montgomery();

  // Sets the modulus; false when n is not odd, is below 3 or has more than kMaxLimbs limbs.
  [[nodiscard]] bool set_modulus(const BigInt& n) noexcept;

  size_t limbs() const noexcept { return size_; }
  const uint64_t* modulus() const noexcept { return n_; }
  BigInt modulus_value() const noexcept;

  // r = a·R mod n, for any a (it is reduced first). r has limbs() limbs.
  void to_montgomery(uint64_t* r, const BigInt& a) const noexcept;
  // The value a·R^-1 mod n of a limbs() limb element.
  BigInt from_montgomery(const uint64_t* a) const noexcept;
  // R mod n, the Montgomery form of 1; R^2 mod n; -n^-1 mod 2^64.
  const uint64_t* one() const noexcept { return one_; }
  const uint64_t* r_squared() const noexcept { return rr_; }
  uint64_t n0() const noexcept { return n0_; }

  // r = a·b·R^-1 mod n; inputs must be below n; r may alias a or b.
  void mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept {
    mul_[kernel()](r, a, b, n_, n0_, size_);
  }
  // r = a·a·R^-1 mod n; a must be below n; r may alias a.
  void sqr(uint64_t* r, const uint64_t* a) const noexcept { sqr_[kernel()](r, a, n_, n0_, size_); }
  // r = a + b mod n and r = a - b mod n, in constant time; r may alias a or b.
  void add(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept;
  void sub(uint64_t* r, const uint64_t* a, const uint64_t* b) const noexcept;

  // base^exponent mod n (plain values in, plain value out) with a fixed 5-bit window; the
  // sequence of operations and the memory touched depend only on the exponent's bit length.
  BigInt pow(const BigInt& base, const BigInt& exponent) const noexcept;

  using MulFn = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* n,
                         uint64_t n0, size_t size);
  using SqrFn = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* n, uint64_t n0,
                         size_t size);

 private:
  // 1 selects the MULX/ADX routines, 0 the portable ones.
  size_t kernel() const noexcept {
    return montgomery_detail::g_mulx_active.load(std::memory_order_relaxed) ? 1 : 0;
  }

  uint64_t n_[kMaxLimbs] = {};
  uint64_t rr_[kMaxLimbs] = {};   // R^2 mod n
  uint64_t one_[kMaxLimbs] = {};  // R mod n
  uint64_t n0_ = 0;               // -n^-1 mod 2^64
  size_t size_ = 0;
  MulFn mul_[2] = {};  // portable, MULX/ADX
  SqrFn sqr_[2] = {};
};

}  // namespace quillon::math

#endif  // QUILLON_MATH_MONTGOMERY_H
