// A test fixture: one crypto manager with an open session on the recording engine stand-in,
// which checks that every engine call is made under the manager's lock.
#ifndef ENGINE_CRYPTO_TESTING_FAKE_MANAGER_TEST_H
#define ENGINE_CRYPTO_TESTING_FAKE_MANAGER_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/testing/fake_quillon.h"

namespace vaulder {

namespace fake_quillon {

class manager_test : public ::testing::Test {
 protected:
  using manager = vaulder_crypto_manager;
  using asym_ref = manager::reference<manager::asymmetric_key_data>;
  using sym_ref = manager::reference<manager::symmetric_key_data>;

  void SetUp() override {
    fake_->manager = &m_;
    m_.initialize_session();
  }
  void TearDown() override { EXPECT_EQ(fake_->lock_violations, 0); }
  // A new symmetric key held by the common key of `level`.
  sym_ref Key(int32_t level) {
    asym_ref holder;
    m_.get_common_asymmetric_key(level, holder);
    sym_ref key;
    m_.make_symmetric_key(holder, key);
    return key;
  }
  // The number of recorded engine calls that start with `prefix`.
  int Calls(const std::string& prefix) {
    int n = 0;
    for (const auto& c : fake_->calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  scope fake_;
  manager m_{0};
};

}  // namespace fake_quillon

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_FAKE_MANAGER_TEST_H
