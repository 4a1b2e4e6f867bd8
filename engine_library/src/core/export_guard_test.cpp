// The export guard turns every exception into a status.
#include "core/export_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillon::core {
namespace {

TEST(ExportGuardTest, ExceptionsBecomeStatuses) {
  EXPECT_EQ(guarded([] { return 5; }), 5);
  EXPECT_EQ(guarded([]() -> std::int32_t { throw std::bad_alloc(); }), QN_NO_RESOURCE);
  EXPECT_EQ(guarded([]() -> std::int32_t { throw std::runtime_error("x"); }), QN_NO_RESOURCE);
  int* fallback = nullptr;
  EXPECT_EQ(guarded_value(fallback, []() -> int* { throw 1; }), nullptr);
  guarded_void([] { throw std::logic_error("y"); });
}

}  // namespace
}  // namespace quillon::core
