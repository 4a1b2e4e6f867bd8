// Key slot exports through the C interface: exported keys against OpenSSL's AES key wrap of
// the padded key (and the composed TDES wrap), import, deletion, public key blob sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/module.h"
#include "core/session_testing.h"
#include "quillon.h"
#include "testing/support/hex.h"
#include "user/blob_test_util.h"

namespace {
namespace VAULDER_UNITY_ID {

namespace support = quillon::core::testing;
using quillon::user::testing::Bytes;
using vaulder::test_support::compose_pad;
using vaulder::test_support::openssl_key_wrap;
using vaulder::test_support::openssl_pbkdf2_plus_one;
using vaulder::test_support::to_hex;

// Runs the key slot exports on a session opened by test support and compares wrapped and derived
// keys with OpenSSL's. Tests place known keys in the session's table with put(), call the exports
// by slot number and read the stored bytes back with key_of(). The key bytes rise by 13 from a
// chosen start, so different starts give different keys and a shifted copy shows up. Slots are
// given out lowest first from 0, and several tests use this to show that a failed call kept none.
Bytes pattern(std::size_t n, std::uint8_t start) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + 13 * i);
  return b;
}

class KeySlots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(support::open_user_session(&index_), QN_OK);
    session_ = static_cast<std::int32_t>(index_);
  }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  // Uses EXPECT because a fatal assertion can't stand in a function that returns a value; after a
  // failure the returned slot is 0.
  std::int32_t put(const Bytes& key, std::uint32_t type) {
    std::uint32_t slot = 0;
    EXPECT_EQ(
        support::put_key(session_, key.data(), static_cast<std::uint32_t>(key.size()), type, &slot),
        QN_OK);
    return static_cast<std::int32_t>(slot);
  }
  Bytes key_of(std::int32_t slot) {
    const QN_Session* s = quillon::core::find_session(session_);
    return Bytes(s->keys.bytes(slot), s->keys.bytes(slot) + s->keys.length(slot));
  }
  // Offers 64 bytes, more than the longest export here (48), and cuts the result to the length
  // written back.
  Bytes export_key(std::int32_t wrapping, std::int32_t slot, std::uint32_t* type) {
    Bytes out(64);
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    EXPECT_EQ(QN_Export_Key(session_, wrapping, slot, out.data(), &length, type), QN_OK);
    out.resize(length);
    return out;
  }

  // The same handle twice: the support code writes it unsigned, the exports take it signed.
  std::uint32_t index_ = 0;
  std::int32_t session_ = 0;
};

TEST_F(KeySlots, ExportEqualsTheStandardWrapOfThePaddedKeyAndImportsBack) {
  struct Case {
    std::uint32_t wrap_type;
    std::size_t wrap_length;
    std::uint32_t key_type;
    std::size_t key_length;
    // The key is padded to the next multiple of 8, with a full block added if it already is one,
    // and the wrap adds 8 more: 16 bytes give 24, then 32; 36 give 40, then 48; 1 gives 8, then
    // 16.
    std::size_t exported;
  };
  const Case cases[] = {{32, 16, 32, 16, 32}, {64, 24, 16, 24, 40}, {128, 32, 128, 32, 48},
                        {16, 24, 64, 24, 40}, {128, 32, 7, 1, 16},  {32, 16, 120, 36, 48}};
  for (const Case& c : cases) {
    const Bytes wrapping_key = pattern(c.wrap_length, 1);
    const Bytes key = pattern(c.key_length, 2);
    const std::int32_t wrapping = put(wrapping_key, c.wrap_type);
    const std::int32_t slot = put(key, c.key_type);
    std::uint32_t type = 0;
    const Bytes exported = export_key(wrapping, slot, &type);
    EXPECT_EQ(exported.size(), c.exported);
    EXPECT_EQ(type, c.key_type);
    EXPECT_EQ(to_hex(exported),
              to_hex(openssl_key_wrap(c.wrap_type, wrapping_key, compose_pad(key))));

    std::uint32_t imported = 0;
    // Type 99 differs from the type of every exported key, so finding it in the new slot shows
    // that the caller's value is stored.
    ASSERT_EQ(QN_Import_Key(session_, wrapping, exported.data(),
                            static_cast<std::uint32_t>(exported.size()), 99, &imported),
              QN_OK);
    EXPECT_EQ(key_of(static_cast<std::int32_t>(imported)), key);
    const QN_Session* s = quillon::core::find_session(session_);
    EXPECT_EQ(s->keys.type(static_cast<std::int32_t>(imported)), 99u);
    // Each case takes three slots; emptying the table keeps the six cases from adding up to 18.
    quillon::core::find_session(session_)->keys.remove_all();
  }
}

TEST_F(KeySlots, ImportRefusesAWrongKeyAndMalformedLengths) {
  const std::int32_t wrapping = put(pattern(16, 1), 32);
  const std::int32_t other = put(pattern(16, 3), 32);
  const std::int32_t slot = put(pattern(24, 2), 64);
  std::uint32_t type = 0;
  const Bytes exported = export_key(wrapping, slot, &type);
  std::uint32_t imported = 77;
  EXPECT_EQ(QN_Import_Key(session_, other, exported.data(), 40, 64, &imported),
            QN_UNWRAP_INTEGRITY_MISMATCH);
  // 0 and 8 are shorter than the smallest export, 16 bytes; 12 and 39 are no multiples of 8.
  for (std::uint32_t length : {0u, 8u, 12u, 39u}) {
    EXPECT_EQ(QN_Import_Key(session_, wrapping, exported.data(), length, 64, &imported),
              QN_BAD_ARGUMENT)
        << length;
  }
  EXPECT_EQ(imported, 77u);
  // No failure left a slot taken: the next key lands in slot 3.
  EXPECT_EQ(put(pattern(16, 4), 32), 3);
}

TEST_F(KeySlots, WrappingKeysMustBeSymmetric) {
  const std::int32_t private_key = put(pattern(36, 1), 120);
  // Each key is wrong in one way: this one has a usable length but a type that can't wrap, the
  // next a wrapping type but 20 bytes. The second gets as far as the wrap, hence its different
  // status.
  const std::int32_t odd_type = put(pattern(16, 1), 48);
  const std::int32_t aes_20 = put(pattern(20, 1), 32);
  const std::int32_t slot = put(pattern(16, 2), 32);
  Bytes out(64);
  std::uint32_t length = 64;
  std::uint32_t type = 0;
  EXPECT_EQ(QN_Export_Key(session_, private_key, slot, out.data(), &length, &type),
            QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_Export_Key(session_, odd_type, slot, out.data(), &length, &type), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_Export_Key(session_, aes_20, slot, out.data(), &length, &type),
            QN_WRAP_BAD_KEY_LENGTH);
  std::uint32_t imported = 0;
  // The content of out doesn't matter: 32 is a well-formed length, so the refusal comes from the
  // type of the wrapping key.
  EXPECT_EQ(QN_Import_Key(session_, private_key, out.data(), 32, 32, &imported), QN_BAD_ARGUMENT);
}

TEST_F(KeySlots, ExportChecksInItsOrder) {
  const std::int32_t wrapping = put(pattern(16, 1), 32);
  const std::int32_t slot = put(pattern(16, 2), 32);
  Bytes out(32);
  // One byte less than the 32 that a 16-byte key needs.
  std::uint32_t length = 31;
  std::uint32_t type = 0;
  EXPECT_EQ(QN_Export_Key(session_, -1, slot, out.data(), &length, &type), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Export_Key(session_, wrapping, 20, out.data(), &length, &type), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Export_Key(session_, wrapping, slot, out.data(), nullptr, &type), QN_NULL_POINTER);
  EXPECT_EQ(QN_Export_Key(session_, wrapping, slot, out.data(), &length, &type),
            QN_BUFFER_TOO_SMALL);
  // The refused call has raised length to 32, which lets the next two calls pass the room check
  // and reach the pointer checks.
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(QN_Export_Key(session_, wrapping, slot, nullptr, &length, &type), QN_NULL_POINTER);
  EXPECT_EQ(QN_Export_Key(session_, wrapping, slot, out.data(), &length, nullptr), QN_NULL_POINTER);
  ASSERT_TRUE(support::set_role(session_, 'S'));
  EXPECT_EQ(QN_Export_Key(session_, wrapping, slot, out.data(), &length, &type), QN_WRONG_ROLE);
  // The role is still 'S', so the status below shows that an inactive session is reported before a
  // wrong role.
  ASSERT_TRUE(support::set_active(session_, false));
  EXPECT_EQ(QN_Export_Key(session_, wrapping, slot, out.data(), &length, &type),
            QN_SESSION_NOT_ACTIVE);
}

TEST_F(KeySlots, DeleteWipesTheSlotAndFreesItsIndex) {
  const std::int32_t first = put(pattern(16, 1), 32);
  const std::int32_t second = put(pattern(16, 2), 32);
  EXPECT_EQ(QN_Delete_Key(session_, first), QN_OK);
  EXPECT_EQ(QN_Delete_Key(session_, first), QN_NOT_IN_USE);
  // The freed index is the lowest one, so the next key takes it although the second slot is in
  // use.
  EXPECT_EQ(put(pattern(24, 3), 64), first);
  ASSERT_TRUE(support::set_logged_in(session_, false));
  // This slot is in use, so the missing login is what gets reported; the empty slot 20 below is
  // reported ahead of it.
  EXPECT_EQ(QN_Delete_Key(session_, second), QN_NOT_LOGGED_IN);
  EXPECT_EQ(QN_Delete_Key(session_, 20), QN_NOT_IN_USE);
}

TEST_F(KeySlots, PassphraseKeysAreRfc8018Pbkdf2WithOneIterationMore) {
  const Bytes passphrase = pattern(20, 7);
  const Bytes salt = pattern(32, 9);
  const std::pair<std::int32_t, std::int32_t> cases[] = {{16, 2}, {32, 4}, {64, 8}, {128, 3}};
  for (const auto& [type, hash] : cases) {
    std::uint32_t slot = 0;
    ASSERT_EQ(QN_Generate_Key_Passphrase(session_, passphrase.data(), 20, salt.data(), 32, type,
                                         hash, &slot),
              QN_OK);
    const Bytes key = key_of(static_cast<std::int32_t>(slot));
    EXPECT_EQ(to_hex(key), to_hex(openssl_pbkdf2_plus_one(static_cast<std::uint8_t>(hash),
                                                          passphrase, salt, 1024, key.size())));
    EXPECT_EQ(quillon::core::find_session(session_)->keys.type(static_cast<std::int32_t>(slot)),
              static_cast<std::uint32_t>(type));
  }
  // The comparison above takes its length from the stored key, so it can't notice a wrong one. The
  // slots follow the order of the cases: 0 is type 16, 1 is type 32, 3 is type 128.
  EXPECT_EQ(key_of(0).size(), 24u);
  EXPECT_EQ(key_of(1).size(), 16u);
  EXPECT_EQ(key_of(3).size(), 32u);
  std::uint32_t slot = 99;
  // Each refused call has one bad value: here key type 48 with a known hash, below hash 5 with a
  // known type.
  EXPECT_EQ(
      QN_Generate_Key_Passphrase(session_, passphrase.data(), 20, salt.data(), 32, 48, 4, &slot),
      QN_BAD_ARGUMENT);
  EXPECT_EQ(
      QN_Generate_Key_Passphrase(session_, passphrase.data(), 20, salt.data(), 32, 32, 5, &slot),
      QN_BAD_ARGUMENT);
  EXPECT_EQ(slot, 99u);
  EXPECT_EQ(put(pattern(16, 1), 32), 4);  // no failure kept a slot
}

TEST_F(KeySlots, UserMaterialReleaseWipesBothBlobKeys) {
  QN_Session* s = quillon::core::find_session(session_);
  // Both keys start non-zero, and with different values, so the zeros found afterwards can only
  // come from the release.
  std::memset(s->blob_key, 0x5A, sizeof s->blob_key);
  std::memset(s->recovered_blob_key, 0xA5, sizeof s->recovered_blob_key);
  quillon::core::release_user_material(*s);
  EXPECT_EQ(Bytes(s->blob_key, s->blob_key + 32), Bytes(32, 0));
  EXPECT_EQ(Bytes(s->recovered_blob_key, s->recovered_blob_key + 32), Bytes(32, 0));
}

TEST(PublicKeyBlob, SizesByMethodByte) {
  const std::pair<std::uint8_t, std::uint32_t> sizes[] = {
      {100, 42}, {105, 48},  {120, 72},  {130, 104}, {140, 144}, {145, 132},
      {200, 70}, {205, 102}, {210, 134}, {225, 518}, {99, 0},    {102, 0}};
  for (const auto& [method, size] : sizes) {
    // A single byte is enough, since the size depends on the method byte alone. The unknown
    // methods 99 and 102 give 0.
    const std::uint8_t blob[1] = {method};
    EXPECT_EQ(QN_Get_Public_Size(blob), size) << int{method};
  }
  Bytes blob = pattern(73, 5);
  blob[0] = 120;
  Bytes part(72);
  QN_Callback_Table table{};
  // The copy goes through the table's memcpy entry, so the table must be filled first; an empty
  // one is refused as a null pointer.
  ASSERT_EQ(QN_LoadDefaultCallbackFunctions(&table, nullptr), QN_OK);
  EXPECT_EQ(QN_Get_Public_Key(&table, blob.data(), part.data()), QN_OK);
  EXPECT_EQ(part, Bytes(blob.begin() + 1, blob.end()));
  // Turns the same blob into one of an unknown method, whose part length of 0 must give an error
  // and not an empty success.
  blob[0] = 99;
  EXPECT_EQ(QN_Get_Public_Key(&table, blob.data(), part.data()), QN_BAD_ARGUMENT);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
