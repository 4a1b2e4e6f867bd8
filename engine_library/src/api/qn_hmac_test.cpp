// The HMAC context exports and QN_pbkdf2 through the C interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/export_test_support.h"
#include "quillon.h"
#include "testing/support/openssl_oracle.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;  // NOLINT(build/namespaces)
using namespace quillon::testing;       // NOLINT(build/namespaces)

using HmacExportsTest = UserSessionTest;

// Key 0xaa x 20 over 0xdd x 50 (RFC 2202 SHA-1 / RFC 4231 case 3), with 64-byte pads for
// SHA-384 and SHA-512.
TEST_F(HmacExportsTest, CaseThreeForEveryHash) {
  const std::int32_t slot = put(Bytes(20, 0xaa));
  const Bytes data(50, 0xdd);
  // The MAC length follows the id: 20 bytes for 2, 32 for 4, 48 for 8 and 64 for 3. Standard HMAC
  // uses 128-byte pads for SHA-384 and SHA-512, so a stock HMAC does not reproduce the last two
  // values.
  const std::pair<std::int32_t, const char*> cases[] = {
      {2, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {4, "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {8,
       "43aa396901abf6fa3a5e85074ea65d6191ed86206ee040239748e135d5c6c1909f1a3968cd44a0b048fe7c68"
       "65441898"},
      {3,
       "57d1e0b11ee08df89e3cdcd4b7d3a92c42307524db89d0c31acabd4158f519aac22e0ca5bf0537f10bd83bde"
       "4307d64de191a2cf12018f49951cf599ff8ad168"},
  };
  for (const auto& [id, expected] : cases) {
    std::uint32_t h = 0;
    ASSERT_EQ(QN_HMAC_Init(session_, slot, id, &h), QN_OK);
    const auto handle = static_cast<std::int32_t>(h);
    // The 50 bytes go in as 20 and 30; the MAC must not depend on the split.
    ASSERT_EQ(QN_HMAC_Update(session_, handle, data.data(), 20), QN_OK);
    ASSERT_EQ(QN_HMAC_Update(session_, handle, data.data() + 20, 30), QN_OK);
    Bytes mac(64);
    std::uint32_t length = 64;
    ASSERT_EQ(QN_HMAC_Finalize(session_, handle, mac.data(), &length), QN_OK);
    mac.resize(length);
    EXPECT_EQ(to_hex(mac), expected) << id;
    EXPECT_EQ(QN_HMAC_Update(session_, handle, data.data(), 1), QN_NOT_IN_USE);
  }
}

TEST_F(HmacExportsTest, ShortBufferKeepsTheHandleAndRefusals) {
  const std::int32_t slot = put(Bytes(20, 0xaa)), empty = put(Bytes());
  std::uint32_t h = 0;
  // The slot holds a key, so it is the id 5, not among 1, 2, 3, 4 and 8, that fails. The next call
  // names a slot whose key has length 0, and slot 19, which this test has not filled, already
  // fails the slot check.
  EXPECT_EQ(QN_HMAC_Init(session_, slot, 5, &h), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_HMAC_Init(session_, empty, 2, &h), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_HMAC_Init(session_, 19, 2, &h), QN_NOT_IN_USE);
  ASSERT_EQ(QN_HMAC_Init(session_, slot, 2, &h), QN_OK);
  const auto handle = static_cast<std::int32_t>(h);
  const Bytes data(50, 0xdd);
  ASSERT_EQ(QN_HMAC_Update(session_, handle, data.data(), 50), QN_OK);
  Bytes mac(20);
  // One byte short of the 20 needed. The room check runs before the context is finished, so the
  // refused call leaves the state whole and writes 20 into length, which the retry then uses.
  std::uint32_t length = 19;
  EXPECT_EQ(QN_HMAC_Finalize(session_, handle, mac.data(), &length), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 20u);
  ASSERT_EQ(QN_HMAC_Finalize(session_, handle, mac.data(), &length), QN_OK);
  EXPECT_EQ(to_hex(mac), "125d7342b9ac11cd91a39af48aa17b4f63f175d3");
}

TEST(Pbkdf2ExportTest, Rfc6070CaseOneWithOneIteration) {
  TestHost host;
  const QN_Callback_Table table = test_table(&host);
  Bytes out(20);
  ASSERT_EQ(QN_pbkdf2("password", 8, "salt", 4, 1, 20, 2, &table, out.data()), QN_OK);
  EXPECT_EQ(to_hex(out), "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
  EXPECT_EQ(host.yields, 1);
}

// 33 bytes of SHA-1 output: two blocks, the second cut to 13 bytes; one yield per iteration.
TEST(Pbkdf2ExportTest, PartialSecondBlockAndYields) {
  TestHost host;
  const QN_Callback_Table table = test_table(&host);
  Bytes out(33), expected(33);
  ASSERT_EQ(QN_pbkdf2("pass", 4, "NaCl", 4, 5, 33, 2, &table, out.data()), QN_OK);
  // OpenSSL gets 6 iterations against the export's 5: the export's count leaves out the first HMAC
  // pass, so n here equals n + 1 there. The test above agrees, as its one iteration gives the
  // value standard PBKDF2 reaches with two.
  PKCS5_PBKDF2_HMAC("pass", 4, reinterpret_cast<const unsigned char*>("NaCl"), 4, 6, EVP_sha1(), 33,
                    expected.data());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(host.yields, 2 * 5);
}

TEST(Pbkdf2ExportTest, Refusals) {
  TestHost host;
  QN_Callback_Table table = test_table(&host);
  // The fill shows whether a refused call touched the output: it must still be 0xEE throughout
  // after the last refusal.
  Bytes out(20, 0xEE);
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, 0, 20, 2, &table, out.data()), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, -1, 20, 2, &table, out.data()), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, 1, 0, 2, &table, out.data()), QN_PBKDF2_ZERO_LENGTH);
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, 1, -5, 2, &table, out.data()), QN_BAD_ARGUMENT);
  // The hash id is looked at after the salt buffer has been taken from the table, so this refusal
  // also passes through the wipe and the free.
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, 1, 20, 5, &table, out.data()), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, 1, 20, 2, &table, nullptr), QN_NULL_POINTER);
  EXPECT_EQ(QN_pbkdf2(nullptr, 2, "s", 1, 1, 20, 2, &table, out.data()), QN_NULL_POINTER);
  // Without a table the salt buffer cannot be allocated; the refusing host below gives the same
  // status with a table present.
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, 1, 20, 2, nullptr, out.data()), QN_NO_RESOURCE);
  host.refuse_memory = true;
  EXPECT_EQ(QN_pbkdf2("pw", 2, "s", 1, 1, 20, 2, &table, out.data()), QN_NO_RESOURCE);
  EXPECT_EQ(out, Bytes(20, 0xEE));
  EXPECT_EQ(host.yields, 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
