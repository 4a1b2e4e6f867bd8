// Test support: runs a test body on every Montgomery kernel this machine has.
#ifndef QUILLON_MATH_MONTGOMERY_KERNELS_TEST_H
#define QUILLON_MATH_MONTGOMERY_KERNELS_TEST_H

#include <gtest/gtest.h>

#include "math/montgomery.h"

namespace quillon::math {

// Runs body with the portable kernel, then with the MULX/ADX kernel when the processor has
// it, and restores the start-up choice.
template <class Body>
void on_each_montgomery_kernel(Body body) {
  const bool initial = montgomery_mulx_enabled();
  for (bool mulx : {false, true}) {
    if (montgomery_set_mulx_enabled(mulx) != mulx) continue;
    SCOPED_TRACE(mulx ? "MULX/ADX kernel" : "portable kernel");
    body();
  }
  montgomery_set_mulx_enabled(initial);
}

}  // namespace quillon::math

#endif  // QUILLON_MATH_MONTGOMERY_KERNELS_TEST_H
