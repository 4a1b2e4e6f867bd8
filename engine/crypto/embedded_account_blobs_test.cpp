// The built-in embedded-account blobs log in on the engine library itself: role 'S', the
// level's Koblitz curve, the level's user id and the default password, and nothing else.
#include "engine/crypto/embedded_account_blobs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/process_wide_lock.h"
#include "quillon.h"

namespace vaulder {

namespace {

TEST(EmbeddedAccountBlobsTest, EachLogsInAsItsLevelsSigningAccount) {
  vaulder_crypto_manager opens_the_library(0);
  const struct {
    const char* user_id;
    uint32_t method;
    uint32_t public_key_length;  // 1 + 2L
  } kLevels[] = {{"K283", 120, 73}, {"K409", 130, 105}, {"K571", 140, 145}};
  static const uint32_t kCapacities[11] = {};
  const auto* password = reinterpret_cast<const uint8_t*>("BrindleFawn");
  for (int level = 0; level < 3; ++level) {
    const embedded_account_blob& blob = kEmbeddedAccountBlobs[level];
    const auto* user = reinterpret_cast<const uint8_t*>(kLevels[level].user_id);
    uint32_t index = 0;
    {
      process_wide_lock_scope lock;
      ASSERT_EQ(QN_Initialize(kCapacities, kCapacityTableBytes, nullptr, nullptr, 0, 0, nullptr, 0,
                              &index),
                0);
    }
    const auto s = static_cast<int32_t>(index);
    // Another level's user id or another password does not open it.
    const auto* other = reinterpret_cast<const uint8_t*>(kLevels[(level + 1) % 3].user_id);
    EXPECT_EQ(QN_Login(s, other, 4, password, 11, blob.bytes, blob.length), 26);
    EXPECT_EQ(QN_Login(s, user, 4, reinterpret_cast<const uint8_t*>("BrindleFawm"), 11, blob.bytes,
                       blob.length),
              26);
    ASSERT_EQ(QN_Login(s, user, 4, password, 11, blob.bytes, blob.length), 0) << level;
    uint8_t role = 0;
    ASSERT_EQ(QN_Get_Role(s, &role), 0);
    EXPECT_EQ(role, 'S');
    uint32_t method = 0;
    ASSERT_EQ(QN_Get_Public_Key_Method(s, &method), 0);
    EXPECT_EQ(method, kLevels[level].method);
    uint32_t length = 0;
    uint32_t slot = 0;
    EXPECT_EQ(QN_Generate_Key_Pair(s, &slot, nullptr, &length), -21);
    EXPECT_EQ(length, kLevels[level].public_key_length);
    process_wide_lock_scope lock;
    EXPECT_EQ(QN_Finalize(s), 0);
  }
}

}  // namespace

}  // namespace vaulder
