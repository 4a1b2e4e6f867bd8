// Two modular exponentiations at once modulo two 1024-bit odd numbers with AVX-512 IFMA
// (the two CRT halves of an RSA-2048 private operation).
//
// The numbers are held in radix 2^52 (20 digits in three 512-bit vectors) and multiplied with
// VPMADD52LUQ/VPMADD52HUQ by almost-Montgomery multiplication (Gueron, Krasnov, "Accelerating
// Big Integer Arithmetic Using Intel IFMA Extensions", ARITH 2016) with R = 2^1040, which
// keeps every value below twice the modulus. The two exponentiations run interleaved, step
// by step, so that one's multiply-adds fill the other's latency. Both use a fixed 5-bit
// window over the longer exponent's bit length, read every table entry at each step, and
// take time that depends only on that length.
#ifndef QUILLON_MATH_AMM52_H
#define QUILLON_MATH_AMM52_H

#include "math/bigint.h"
#include "math/montgomery.h"

namespace quillon::math::amm52 {

// Whether the processor and the operating system offer AVX-512F and AVX-512 IFMA.
bool supported() noexcept;
// Selects this path (only when supported) for callers that ask enabled(); returns whether it
// is now enabled. For tests and benchmarks.
bool set_enabled(bool enabled) noexcept;
bool enabled() noexcept;

// Whether a modulus context qualifies: 16 limbs (961 to 1024 bits).
bool fits(const Montgomery& mont) noexcept;

// r1 = b1^e1 mod n1 and r2 = b2^e2 mod n2 for the moduli of two contexts that fit(), with
// non-negative bases and exponents. Must only be called while enabled().
void pow_x2(const Montgomery& m1, const BigInt& b1, const BigInt& e1, BigInt& r1,
            const Montgomery& m2, const BigInt& b2, const BigInt& e2, BigInt& r2) noexcept;

}  // namespace quillon::math::amm52

#endif  // QUILLON_MATH_AMM52_H
