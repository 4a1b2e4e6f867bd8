// The curve of a method id, as the method set-up builds it, for tests and benchmarks of the
// signature code.
#ifndef QUILLON_SIG_TEST_CURVES_H
#define QUILLON_SIG_TEST_CURVES_H

#include <memory>

#include "ec/curve.h"
#include "pk/method_context.h"
#include "quillon.h"

namespace quillon::sig {

struct MethodContextDeleter {
  void operator()(pk::MethodContext* c) const { pk::destroy_method_context(c); }
};
using TestMethod = std::unique_ptr<pk::MethodContext, MethodContextDeleter>;

// Null when the set-up fails or the method has no curve (an RSA id).
inline TestMethod make_test_method(uint32_t method_id) {
  pk::MethodContext* context = nullptr;
  if (pk::create_method_context(method_id, &context) != QN_OK || context->curve == nullptr) {
    pk::destroy_method_context(context);
    return nullptr;
  }
  return TestMethod(context);
}

}  // namespace quillon::sig

#endif  // QUILLON_SIG_TEST_CURVES_H
