// QN_wrapData, the library's unwrap, QN_pad and QN_unpad through their interfaces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "api/export_test_support.h"
#include "api/wrap_data.h"
#include "quillon.h"
#include "testing/support/openssl_oracle.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;  // NOLINT(build/namespaces)
using namespace quillon::testing;       // NOLINT(build/namespaces)

// RFC 3394 sections 4.1 and 4.4 through the export, and back through the unwrap.
TEST(WrapExportTest, Rfc3394AndBack) {
  TestHost host;
  // The table refers back to host, so host has to outlive it.
  const QN_Callback_Table table = test_table(&host);
  struct Case {
    const char* kek;
    const char* data;
    const char* wrapped;
  } cases[] = {
      {"000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
       "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"},
      {"000102030405060708090A0B0C0D0E0F1011121314151617",
       "00112233445566778899AABBCCDDEEFF0001020304050607",
       "031D33264E15D33268F24EC260743EDCE1C6C7DDEE725A936BA814915C6762D2"},
  };
  for (const auto& c : cases) {
    const Bytes kek = from_hex(c.kek), data = from_hex(c.data);
    // Wrapping adds one 8-byte block in front: 16 data bytes give 24, and 24 give 32.
    Bytes out(data.size() + 8);
    // Type 32 serves both the 16-byte and the 24-byte key, so the AES key size follows the length
    // argument, not the type. With a null integrity pointer the published vectors come out, which
    // ties null to the standard's default initial value.
    ASSERT_EQ(QN_wrapData(32, kek.data(), static_cast<uint32_t>(kek.size()), data.data(),
                          static_cast<int32_t>(data.size()), nullptr, &table, out.data()),
              QN_OK);
    EXPECT_EQ(to_hex(out), to_hex(from_hex(c.wrapped)));
    Bytes back(data.size());
    // Unwraps with type 128 what type 32 wrapped. The round trip holds only while both types
    // select the same cipher for a given key.
    ASSERT_EQ(
        quillon::api::unwrap_data(128, kek.data(), static_cast<uint32_t>(kek.size()), out.data(),
                                  static_cast<int32_t>(out.size()), nullptr, &table, back.data()),
        QN_OK);
    EXPECT_EQ(back, data);
  }
}

TEST(WrapExportTest, StatusesOfWrap) {
  TestHost host;
  const QN_Callback_Table table = test_table(&host);
  // Sized for the largest case below: a 32-byte key, and 24 data bytes that become 32 when
  // wrapped.
  const Bytes key(32, 1), data(24, 2);
  Bytes out(32);
  // The key length is passed apart from the key buffer so that a case can claim a wrong one;
  // values up to 32 stay inside the buffer.
  auto wrap = [&](uint32_t type, uint32_t key_length, int32_t length, const uint8_t* d) {
    return QN_wrapData(type, key.data(), key_length, d, length, nullptr, &table, out.data());
  };
  // 12 fails the multiple-of-8 test. The -8 on the next line is a multiple of 8, so only the sign
  // test can refuse it.
  EXPECT_EQ(wrap(32, 16, 12, data.data()), QN_BAD_ARGUMENT);
  EXPECT_EQ(wrap(32, 16, -8, data.data()), QN_BAD_ARGUMENT);
  EXPECT_EQ(wrap(48, 16, 16, data.data()), QN_BAD_ARGUMENT);
  // Empty and null data share the status of a failed allocation, though both are refused before
  // memory is requested.
  EXPECT_EQ(wrap(32, 16, 0, data.data()), QN_OUT_OF_MEMORY);
  EXPECT_EQ(wrap(32, 16, 16, nullptr), QN_OUT_OF_MEMORY);
  // 20 bytes fits no AES key size. The type itself is valid, so the refusal comes from the
  // cipher's init, after the work buffer has been obtained.
  EXPECT_EQ(wrap(32, 20, 16, data.data()), QN_WRAP_BAD_KEY_LENGTH);
  EXPECT_EQ(wrap(16, 16, 16, data.data()), QN_BAD_ARGUMENT);  // TDES needs 24 key bytes
  EXPECT_EQ(wrap(16, 32, 16, data.data()), QN_BAD_ARGUMENT);
  EXPECT_EQ(wrap(16, 24, 16, data.data()), QN_OK);
  EXPECT_EQ(wrap(64, 32, 24, data.data()), QN_OK);
  // Takes effect through the table built earlier. The arguments that follow are valid, so the
  // allocation is the one step left to fail.
  host.refuse_memory = true;
  EXPECT_EQ(wrap(32, 16, 16, data.data()), QN_OUT_OF_MEMORY);
}

TEST(WrapExportTest, StatusesOfUnwrap) {
  TestHost host;
  const QN_Callback_Table table = test_table(&host);
  std::mt19937 rng(29);
  // 24 bytes is a valid key for TDES and for AES alike, which lets one key serve both wrap types
  // in the loop.
  const Bytes key = random_bytes(rng, 24), data = random_bytes(rng, 32);
  for (const uint32_t type : {16u, 64u}) {
    Bytes wrapped(40);
    ASSERT_EQ(QN_wrapData(type, key.data(), 24, data.data(), 32, nullptr, &table, wrapped.data()),
              QN_OK);
    auto unwrap = [&](const Bytes& in, uint32_t key_length, Bytes* out) {
      return quillon::api::unwrap_data(type, key.data(), key_length, in.data(),
                                       static_cast<int32_t>(in.size()), nullptr, &table,
                                       out->data());
    };
    // The 0xEE fill makes a stray write visible: unwrap_data copies to the caller only after the
    // integrity check has passed.
    Bytes out(32, 0xEE);
    Bytes tampered = wrapped;
    // Byte 3 lies in the first 8-byte block, which carries the integrity value; a single flipped
    // bit is enough to spoil the check.
    tampered[3] ^= 1;
    EXPECT_EQ(unwrap(tampered, 24, &out), QN_UNWRAP_INTEGRITY_MISMATCH);
    EXPECT_EQ(out, Bytes(32, 0xEE));  // nothing written
    // 8 bytes passes the multiple-of-8 test but is below the minimum of 16, one integrity block
    // plus one data block. The 36 bytes on the next line already fail the multiple-of-8 test.
    EXPECT_EQ(unwrap(Bytes(wrapped.begin(), wrapped.begin() + 8), 24, &out), QN_OUT_OF_MEMORY);
    EXPECT_EQ(unwrap(Bytes(wrapped.begin(), wrapped.begin() + 36), 24, &out), QN_BAD_ARGUMENT);
    // The same wrong length gives a different status per cipher, because each cipher's init
    // reports its own.
    EXPECT_EQ(unwrap(wrapped, 20, &out), type == 16 ? QN_BAD_ARGUMENT : QN_WRAP_BAD_KEY_LENGTH);
    ASSERT_EQ(unwrap(wrapped, 24, &out), QN_OK);
    EXPECT_EQ(out, data);
  }
}

TEST(PaddingExportTest, PadAndUnpad) {
  const Bytes seven = from_hex("01020304050641"), eight = from_hex("0102030405060742");
  Bytes out(16);
  uint32_t length = 0;
  ASSERT_EQ(QN_pad(8, seven.data(), 7, out.data(), &length), QN_OK);
  EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + length)), "0102030405064180");
  // Input that already fills its block still grows by a whole one: 8 bytes become 16, and length
  // reports the new size.
  ASSERT_EQ(QN_pad(8, eight.data(), 8, out.data(), &length), QN_OK);
  EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + length)), "01020304050607430000000000000000");
  Bytes back(16);
  ASSERT_EQ(QN_unpad(out.data(), 16, back.data(), &length), QN_OK);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + length), eight);

  EXPECT_EQ(QN_pad(12, seven.data(), 7, out.data(), &length), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_pad(0, seven.data(), 7, out.data(), &length), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_pad(8, seven.data(), 7, nullptr, &length), QN_NULL_POINTER);

  const Bytes ten_80 = from_hex("01020304050607084180"), ten_41 = from_hex("01020304050607080041");
  // Unpad takes no block size, so 10 bytes are accepted: the closing 80 is dropped and 9 bytes
  // remain.
  ASSERT_EQ(QN_unpad(ten_80.data(), 10, back.data(), &length), QN_OK);
  EXPECT_EQ(to_hex(Bytes(back.begin(), back.begin() + length)), "010203040506070841");
  EXPECT_EQ(QN_unpad(ten_41.data(), 10, back.data(), &length), QN_BAD_ARGUMENT);
  const Bytes zeros(16, 0);
  // All zeros holds no padding marker, so the search has to end in a refusal and not in an empty
  // result.
  EXPECT_EQ(QN_unpad(zeros.data(), 16, back.data(), &length), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_unpad(nullptr, 8, back.data(), &length), QN_NULL_POINTER);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
