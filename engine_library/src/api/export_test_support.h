// Test fixtures shared by the export tests of the symmetric area: a session as a logged-in
// user would have it, and a callback table whose memory and yields a test controls.
#ifndef QUILLON_API_EXPORT_TEST_SUPPORT_H
#define QUILLON_API_EXPORT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/session_testing.h"
#include "quillon.h"

namespace quillon::testing {

class UserSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::uint32_t s = 0;
    ASSERT_EQ(core::testing::open_user_session(&s), QN_OK);
    session_ = static_cast<std::int32_t>(s);
  }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  // Puts the key into the lowest free slot and returns the slot.
  std::int32_t put(const std::vector<std::uint8_t>& key) {
    std::uint32_t slot = 0;
    EXPECT_EQ(core::testing::put_key(session_, key.data(), static_cast<std::uint32_t>(key.size()),
                                     0, &slot),
              QN_OK);
    return static_cast<std::int32_t>(slot);
  }

  std::int32_t session_ = -1;
};

// The host behind a test table: counts yields and can refuse every allocation.
struct TestHost {
  int yields = 0;
  bool refuse_memory = false;
};

inline QN_Callback_Table test_table(TestHost* host) {
  QN_Callback_Table table{};
  EXPECT_EQ(QN_LoadDefaultCallbackFunctions(&table, host), QN_OK);
  table.yield_fn = [](void* context) { ++static_cast<TestHost*>(context)->yields; };
  table.malloc_fn = [](uint32_t size, void* context) -> void* {
    return static_cast<TestHost*>(context)->refuse_memory ? nullptr : std::malloc(size);
  };
  table.free_fn = [](void* block, void*) { std::free(block); };
  return table;
}

}  // namespace quillon::testing

#endif  // QUILLON_API_EXPORT_TEST_SUPPORT_H
