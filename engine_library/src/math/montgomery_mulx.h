// The BMI2/ADX kernels of Montgomery multiplication and squaring (x86-64 only).
//
// MULX multiplies without touching the flags, and ADCX/ADOX add with two independent carry
// chains (the carry flag and the overflow flag), so one pass over a row of limbs adds the
// low halves of the products on one chain and the high halves on the other (Intel, "New
// Instructions Supporting Large Integer Arithmetic on Intel Architecture Processors", 2012).
// The routines have the signatures of the portable ones in Montgomery and run in time that
// depends only on the limb count. Nothing here but supported() may run before supported()
// said yes.
#ifndef QUILLON_MATH_MONTGOMERY_MULX_H
#define QUILLON_MATH_MONTGOMERY_MULX_H

#include <cstddef>
#include <cstdint>

namespace quillon::math::montgomery_mulx {

using MulFn = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* n,
                       uint64_t n0, size_t size);
using SqrFn = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* n, uint64_t n0, size_t size);

// Whether the processor has BMI2 and ADX (CPUID leaf 7, EBX bits 8 and 19).
bool supported() noexcept;

// The routines for a modulus of `size` limbs (1 to 64), or null when this build has none
// (not x86-64).
MulFn mul_routine(size_t size) noexcept;
SqrFn sqr_routine(size_t size) noexcept;

}  // namespace quillon::math::montgomery_mulx

#endif  // QUILLON_MATH_MONTGOMERY_MULX_H
