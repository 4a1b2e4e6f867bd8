// Test support: runs a test body on every GF(2^m) multiplication kernel this machine has.
#ifndef QUILLON_MATH_GF2M_KERNELS_TEST_H
#define QUILLON_MATH_GF2M_KERNELS_TEST_H

#include <gtest/gtest.h>

#include "math/gf2m.h"

namespace quillon::math {

// Runs body with the portable kernel, then with the PCLMULQDQ kernel when the processor has
// it, and restores the start-up choice.
template <class Body>
void on_each_gf2m_kernel(Body body) {
  const bool initial = gf2m_clmul_enabled();
  for (bool clmul : {false, true}) {
    if (gf2m_set_clmul_enabled(clmul) != clmul) continue;
    SCOPED_TRACE(clmul ? "PCLMULQDQ kernel" : "portable kernel");
    body();
  }
  gf2m_set_clmul_enabled(initial);
}

}  // namespace quillon::math

#endif  // QUILLON_MATH_GF2M_KERNELS_TEST_H
