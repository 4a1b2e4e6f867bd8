// The global stub context: the engine library's first session, opened once per process.
#include <gtest/gtest.h>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/security_levels.h"

namespace vaulder {

namespace {

TEST(CryptoManagerLibraryTest, TheGlobalStubIsTheLibrarysFirstSessionOpenedOnce) {
  { vaulder_crypto_manager first(0); }
  const int32_t stub = GetGlobalStubContext();
  EXPECT_EQ(stub, 0);
  vaulder_crypto_manager second(1);
  second.initialize_session();
  EXPECT_EQ(GetGlobalStubContext(), stub);
  second.close_session();
}

}  // namespace

}  // namespace vaulder
