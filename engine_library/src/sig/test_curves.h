// The curve of a method id, as the method set-up builds it, for tests and benchmarks of the
// signature code. Null when the method has no curve in this build.
#ifndef QUILLON_SIG_TEST_CURVES_H
#define QUILLON_SIG_TEST_CURVES_H

#include <memory>

#include "ec/curve.h"
#include "quillon.h"

#if __has_include("pk/method_context.h")
#include "pk/method_context.h"

namespace quillon::sig {

struct MethodContextDeleter {
  void operator()(pk::MethodContext* c) const { pk::destroy_method_context(c); }
};
using TestMethod = std::unique_ptr<pk::MethodContext, MethodContextDeleter>;

inline TestMethod make_test_method(uint32_t method_id) {
  pk::MethodContext* context = nullptr;
  if (pk::create_method_context(method_id, &context) != QN_OK || context->curve == nullptr) {
    pk::destroy_method_context(context);
    return nullptr;
  }
  return TestMethod(context);
}

}  // namespace quillon::sig

#else

namespace quillon::sig {

// Without the method set-up there are no curves to test on.
struct NoMethod {
  const ec::Curve* curve = nullptr;
};
using TestMethod = std::unique_ptr<NoMethod>;
inline TestMethod make_test_method(uint32_t) { return nullptr; }

}  // namespace quillon::sig

#endif

#endif  // QUILLON_SIG_TEST_CURVES_H
