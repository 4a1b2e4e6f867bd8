// Encrypted packages and sealed buffers through the crypto manager on the engine library. The
// format itself is tested in encrypted_package_test.cpp; packages are opened with OpenSSL in
// crypto_manager_engine_test.cpp, and malformed ones from other members are refused in
// crypto_manager_unwrap_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/testing/library_manager_test.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace {

using CryptoManagerPackageTest = recording_quillon::library_manager_test;

TEST_F(CryptoManagerPackageTest, WrapsWithTheKeysLevelAndOpensOnlyWithItsSequence) {
  const std::vector<uint8_t> data(300, 0x61);
  for (int32_t level : {0, 1, 2}) {
    const sym_ref key = Key(level);
    record_->calls.clear();
    ClearBuffer package;
    m_.wrap_package(key, true, true, 7, data.data(), 300, package);
    EXPECT_EQ(package[4], 0xC0 | level);
    // One AES context and one HMAC context, each finished.
    EXPECT_EQ(Calls("encrypt_aes_init"), 1);
    EXPECT_EQ(Calls("encrypt_aes_update"), 2);  // size query, then in place
    EXPECT_EQ(Calls("encrypt_aes_finalize"), 1);
    EXPECT_EQ(Calls("hmac_update"), 2);    // ciphertext, then the sequence number
    EXPECT_EQ(Calls("hmac_finalize"), 2);  // size query, then the MAC
    ClearBuffer opened;
    ASSERT_TRUE(m_.unwrap_package(key, 7, package.GetData(), package.GetSize(), opened));
    EXPECT_EQ(std::vector<uint8_t>(opened.GetData(), opened.GetData() + opened.GetSize()), data);
    EXPECT_EQ(Calls("decrypt_aes_finalize"), 1);
    EXPECT_FALSE(m_.unwrap_package(key, 8, package.GetData(), package.GetSize(), opened));
    EXPECT_EQ(opened.GetSize(), 0u);
  }
}

TEST_F(CryptoManagerPackageTest, SealedBuffersOpenDirectlyAndThroughADataKey) {
  const sym_ref key = Key(0);
  const ClearBuffer plain(
      "a buffer long enough to be compressed: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  ClearBuffer package;
  m_.encrypt_buffer_with_symmetric_key(key, plain, package);
  EXPECT_EQ(package[4], 0xC0);  // compressed and salted, level 0
  ClearBuffer opened;
  m_.decrypt_buffer_with_symmetric_key(key, package, opened);
  EXPECT_EQ(opened, plain);

  ClearBuffer wrapped_key;
  ClearBuffer indirect;
  const std::vector<int> before = m_.table_sizes();
  m_.indirect_encrypt_buffer_with_symmetric_key(key, plain, wrapped_key, indirect);
  ClearBuffer indirect_opened;
  m_.indirect_decrypt_buffer_with_symmetric_key(key, wrapped_key, indirect, indirect_opened);
  EXPECT_EQ(indirect_opened, plain);
  EXPECT_EQ(m_.table_sizes(), before);  // the data keys were released
  // Under the key itself the indirect package does not open: that is fatal here.
  EXPECT_EXIT(m_.decrypt_buffer_with_symmetric_key(key, indirect, opened),
              ::testing::ExitedWithCode(255), "");
}

TEST_F(CryptoManagerPackageTest, AStaleKeyIsRefusedBeforeAnyEngineCall) {
  sym_ref stale = Key(0);
  m_.close_session();
  m_.initialize_session();
  record_->calls.clear();
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EXIT(m_.wrap_package(stale, false, false, 0, data, 4, *std::make_unique<ClearBuffer>()),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT((void)m_.unwrap_package(stale, 0, data, 4, *std::make_unique<ClearBuffer>()),
              ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(record_->calls.empty());
}

// An engine status other than the expected one inside either operation is a broken invariant
// that names the operation and carries the status, also while unwrapping, whose only soft
// failures are the package's own checks.
TEST_F(CryptoManagerPackageTest, UnexpectedEngineStatusesStopWithTheStatus) {
  const sym_ref key = Key(0);
  const std::vector<uint8_t> data(64, 0x42);
  ClearBuffer package;
  m_.wrap_package(key, false, false, 0, data.data(), 64, package);
  struct Case {
    const char* entry;
    int nth;
    int32_t status;
    bool wrap;
  };
  const Case cases[] = {
      {"encrypt_aes_init", 1, -20, true},
      {"encrypt_aes_update", 2, 7, true},  // the in-place update after the size query
      {"hmac_finalize", 1, 0, true},       // a size query that does not ask for room
      {"hmac_update", 2, 33, false},       // the sequence number
      {"decrypt_aes_update", 1, 4097, false},
  };
  for (const Case& c : cases) {
    const std::string function =
        c.wrap ? "vaulder_crypto_manager::wrap_package" : "vaulder_crypto_manager::unwrap_package";
    EXPECT_EXIT(
        {
          SetLogSink(&vaulder::test_support::log_to_stderr);
          record_->fail(c.entry, c.nth, c.status);
          ClearBuffer out;
          if (c.wrap) {
            m_.wrap_package(key, false, false, 0, data.data(), 64, out);
          } else {
            static_cast<void>(m_.unwrap_package(key, 0, package.GetData(), package.GetSize(), out));
          }
        },
        ::testing::ExitedWithCode(255),
        "Function: " + function + "\n(.|\n)*Error: " + std::to_string(c.status) + "\n")
        << c.entry;
  }
}

}  // namespace

}  // namespace vaulder
