#include <gtest/gtest.h>

#include <vector>

#include "api/export_test_support.h"
#include "core/module.h"
#include "core/test_support.h"
#include "quillon.h"
#include "testing/hex.h"

namespace qn::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 2^255 - 19 (RFC 7748): chunks of 30 bytes, 32-byte field elements.
const char kPrime[] = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";

// A share of threshold 1: every y value is the secret's chunk itself.
Bytes threshold_one_share(const Bytes& secret, std::uint8_t type, std::uint8_t x) {
  Bytes share = {type, x, 1, 32};
  const Bytes p = from_hex(kPrime);
  share.insert(share.end(), p.begin(), p.end());
  for (std::size_t start = 0; start < secret.size(); start += 30) {
    const std::size_t n = std::min<std::size_t>(30, secret.size() - start);
    Bytes y(32 - n, 0);
    y.insert(y.end(), secret.begin() + static_cast<long>(start),
             secret.begin() + static_cast<long>(start + n));
    share.insert(share.end(), y.begin(), y.end());
  }
  return share;
}

class ShareExportsTest : public UserSessionTest {
 protected:
  std::uint32_t put_share(const Bytes& share) {
    std::uint32_t slot = 0;
    EXPECT_EQ(core::testing::put_key(session_, share.data(),
                                     static_cast<std::uint32_t>(share.size()), 0xFFFFFFFF, &slot),
              QN_OK);
    return slot;
  }
  QN_Session& record() { return *core::find_session(session_); }
};

TEST_F(ShareExportsTest, RecoverChecksInOrder) {
  const std::uint32_t slots[2] = {put_share(threshold_one_share(Bytes(16, 1), 32, 1)), 19};
  std::uint32_t out = 77;
  EXPECT_EQ(QN_Recover_Secret(session_ + 1, slots, 1, &out), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 1, nullptr), QN_NULL_POINTER);
  EXPECT_EQ(QN_Recover_Secret(session_, nullptr, 1, &out), QN_NULL_POINTER);
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 2, &out), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 0, &out), QN_BAD_ARGUMENT);
  const std::uint32_t twice[2] = {slots[0], slots[0]};
  EXPECT_EQ(QN_Recover_Secret(session_, twice, 2, &out), QN_BAD_ARGUMENT);
  ASSERT_TRUE(core::testing::set_role(session_, 'S'));
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 1, &out), QN_WRONG_ROLE);
  ASSERT_TRUE(core::testing::set_active(session_, false));
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 1, &out), QN_SESSION_NOT_ACTIVE);
  EXPECT_EQ(out, 77u);
}

TEST_F(ShareExportsTest, RecoveredKeyGoesToANewSlotWithItsTypeAndFullLength) {
  // An AES-256 key whose second chunk starts with zero bytes.
  const Bytes key = from_hex("0f0e0d0c0b0a09080706050403020100f0e0d0c0b0a09080706050403020000a");
  const std::uint32_t slots[2] = {put_share(threshold_one_share(key, 128, 3)),
                                  put_share(threshold_one_share(key, 128, 5))};
  std::uint32_t out = 77;
  ASSERT_EQ(QN_Recover_Secret(session_, slots, 2, &out), QN_OK);
  const auto slot = static_cast<std::int32_t>(out);
  EXPECT_EQ(record().keys.type(slot), 128u);
  ASSERT_EQ(record().keys.length(slot), 32u);
  EXPECT_EQ(Bytes(record().keys.bytes(slot), record().keys.bytes(slot) + 32), key);
}

TEST_F(ShareExportsTest, RecoveredBlobKeyStaysInTheSession) {
  const Bytes key = from_hex("a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbd0000");
  const std::uint32_t slots[1] = {put_share(threshold_one_share(key, 0xFF, 1))};
  std::uint32_t out = 77;
  ASSERT_EQ(QN_Recover_Secret(session_, slots, 1, &out), QN_OK);
  EXPECT_EQ(out, 77u);
  EXPECT_EQ(Bytes(record().recovered_blob_key, record().recovered_blob_key + 32), key);
  // A blob-key share that does not hold 32 bytes is refused.
  const std::uint32_t short_share[1] = {put_share(threshold_one_share(Bytes(20, 9), 0xFF, 1))};
  EXPECT_EQ(QN_Recover_Secret(session_, short_share, 1, &out), QN_BAD_ARGUMENT);
  EXPECT_EQ(Bytes(record().recovered_blob_key, record().recovered_blob_key + 32), key);
}

}  // namespace
}  // namespace qn::testing
