// Test support: runs a test body on every Montgomery kernel this machine has.
#ifndef QUILLON_MATH_MONTGOMERY_KERNELS_TEST_H
#define QUILLON_MATH_MONTGOMERY_KERNELS_TEST_H

#include <gtest/gtest.h>

#include "math/amm52.h"
#include "math/montgomery.h"

namespace quillon::math {

// Runs body with the portable kernel, then with the MULX/ADX kernel when the processor has
// it, then also with the AVX-512 IFMA exponentiation of the RSA private operation when the
// processor has that, and restores the start-up choices.
template <class Body>
void on_each_montgomery_kernel(Body body) {
  const bool initial_mulx = montgomery_mulx_enabled();
  const bool initial_ifma = amm52::enabled();
  struct Mode {
    bool mulx;
    bool ifma;
    const char* name;
  };
  for (const Mode& mode :
       {Mode{false, false, "portable kernel"}, Mode{true, false, "MULX/ADX kernel"},
        Mode{true, true, "MULX/ADX kernel and AVX-512 IFMA exponentiation"}}) {
    if (montgomery_set_mulx_enabled(mode.mulx) != mode.mulx) continue;
    if (amm52::set_enabled(mode.ifma) != mode.ifma) continue;
    SCOPED_TRACE(mode.name);
    body();
  }
  montgomery_set_mulx_enabled(initial_mulx);
  amm52::set_enabled(initial_ifma);
}

}  // namespace quillon::math

#endif  // QUILLON_MATH_MONTGOMERY_KERNELS_TEST_H
