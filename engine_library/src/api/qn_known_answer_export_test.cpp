// The hash, AES, TDES, HMAC and key slot exports on a session with a real login; the first
// four against the same published vectors as their cores. Keys reach their slots through the C
// interface only: a passphrase key (its bytes recomputed by the OpenSSL oracle) wraps each vector
// key test-side, and QN_Import_Key unwraps it into a slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/hash_families_test.h"
#include "quillon.h"
#include "testing/support/hex.h"
#include "testing/support/known_answers.h"
#include "user/login_test_util.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace quillon::user::testing;
using vaulder::test_support::from_hex;
using vaulder::test_support::to_hex;

class KnownAnswerExports : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = open_logged_in_session(ecc_inner(125, 'U', counting(32, 7)));
    ASSERT_GE(session_, 0);
    const std::string passphrase = "wrapping passphrase";
    const Bytes salt = counting(16, 3);
    std::uint32_t slot = 0;
    ASSERT_EQ(QN_Generate_Key_Passphrase(session_, passphrase.data(),
                                         static_cast<std::uint32_t>(passphrase.size()), salt.data(),
                                         16, QN_KEY_TYPE_AES256, 4, &slot),
              QN_OK);
    wrapping_slot_ = static_cast<std::int32_t>(slot);
    wrapping_key_ = openssl_pbkdf2_plus_one(4, bytes_of(passphrase), salt, 1024, 32);
  }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  // A slot holding `key`, imported under the wrapping key.
  std::int32_t slot_with(const Bytes& key, std::uint32_t type) {
    const Bytes wrapped = openssl_key_wrap(QN_KEY_TYPE_AES256, wrapping_key_, compose_pad(key));
    std::uint32_t slot = 0;
    EXPECT_EQ(QN_Import_Key(session_, wrapping_slot_, wrapped.data(),
                            static_cast<std::uint32_t>(wrapped.size()), type, &slot),
              QN_OK);
    return static_cast<std::int32_t>(slot);
  }

  std::int32_t session_ = -1;
  std::int32_t wrapping_slot_ = -1;
  Bytes wrapping_key_;
};

const quillon::testing::HashFamily& family_of(std::uint32_t hash_id) {
  for (const auto& f : quillon::testing::kHashFamilies) {
    if (f.hash_id == hash_id) return f;
  }
  return quillon::testing::kHashFamilies[0];
}

TEST_F(KnownAnswerExports, Hashes) {
  for (const auto& k : vaulder::test_support::hash_known_answers()) {
    SCOPED_TRACE(k.digest);
    const quillon::testing::HashFamily& f = family_of(k.hash_id);
    ASSERT_EQ(f.hash_id, k.hash_id);
    // Long repetitions go in pieces of up to 1000 copies.
    std::string piece;
    std::size_t copies = 0;
    while (copies < k.repeat && copies < 1000) {
      piece += k.message;
      ++copies;
    }
    std::uint32_t handle = 0;
    ASSERT_EQ(f.init(session_, &handle), QN_OK);
    const auto h = static_cast<std::int32_t>(handle);
    for (std::size_t done = 0; done < k.repeat; done += copies) {
      ASSERT_EQ(f.update(session_, h, piece.data(), static_cast<std::uint32_t>(piece.size())),
                QN_OK);
    }
    std::uint8_t digest[64];
    std::uint32_t length = sizeof digest;
    ASSERT_EQ(f.finalize(session_, h, digest, &length), QN_OK);
    EXPECT_EQ(to_hex(digest, length), k.digest);
  }
}

// One cipher export family: AES or TDES.
struct CipherExports {
  std::uint32_t key_type_of_24;  // key type of a 24-byte key
  int32_t (*encrypt_init)(int32_t, int32_t, int32_t, const uint8_t*, uint32_t, uint32_t*);
  int32_t (*decrypt_init)(int32_t, int32_t, int32_t, const uint8_t*, uint32_t, uint32_t*);
  int32_t (*encrypt_update)(int32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
  int32_t (*decrypt_update)(int32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
  int32_t (*encrypt_finalize)(int32_t, int32_t);
  int32_t (*decrypt_finalize)(int32_t, int32_t);
};

constexpr CipherExports kAes = {
    QN_KEY_TYPE_AES192,    QN_Encrypt_AES_Init,     QN_Decrypt_AES_Init,    QN_Encrypt_AES_Update,
    QN_Decrypt_AES_Update, QN_Encrypt_AES_Finalize, QN_Decrypt_AES_Finalize};
constexpr CipherExports kTdes = {QN_KEY_TYPE_TDES,        QN_Encrypt_TDES_Init,
                                 QN_Decrypt_TDES_Init,    QN_Encrypt_TDES_Update,
                                 QN_Decrypt_TDES_Update,  QN_Encrypt_TDES_Finalize,
                                 QN_Decrypt_TDES_Finalize};

std::uint32_t key_type(const CipherExports& c, std::size_t key_length) {
  if (key_length == 16) return QN_KEY_TYPE_AES128;
  if (key_length == 32) return QN_KEY_TYPE_AES256;
  return c.key_type_of_24;
}

// Encrypts `plain` and decrypts the result in one context each.
void check_cipher(std::int32_t session, const CipherExports& c, std::int32_t slot, bool cbc,
                  const Bytes& iv, const Bytes& plain, const std::string& expected) {
  const std::int32_t mode = cbc ? QN_MODE_CBC : QN_MODE_ECB;
  const std::uint8_t* iv_bytes = cbc ? iv.data() : nullptr;
  const auto iv_length = static_cast<std::uint32_t>(cbc ? iv.size() : 0);
  const auto length = static_cast<std::uint32_t>(plain.size());
  Bytes out(plain.size());
  Bytes back(plain.size());
  std::uint32_t handle = 0;
  std::uint32_t written = length;
  ASSERT_EQ(c.encrypt_init(session, mode, slot, iv_bytes, iv_length, &handle), QN_OK);
  ASSERT_EQ(c.encrypt_update(session, handle, plain.data(), length, out.data(), &written), QN_OK);
  EXPECT_EQ(c.encrypt_finalize(session, static_cast<std::int32_t>(handle)), QN_OK);
  EXPECT_EQ(to_hex(out), expected);
  written = length;
  ASSERT_EQ(c.decrypt_init(session, mode, slot, iv_bytes, iv_length, &handle), QN_OK);
  ASSERT_EQ(c.decrypt_update(session, handle, out.data(), length, back.data(), &written), QN_OK);
  EXPECT_EQ(c.decrypt_finalize(session, static_cast<std::int32_t>(handle)), QN_OK);
  EXPECT_EQ(to_hex(back), to_hex(plain));
}

TEST_F(KnownAnswerExports, Aes) {
  for (const auto& v : vaulder::test_support::aes_known_answers()) {
    SCOPED_TRACE(v.cipher);
    const Bytes key = from_hex(v.key);
    const std::int32_t slot = slot_with(key, key_type(kAes, key.size()));
    check_cipher(session_, kAes, slot, v.cbc, from_hex(v.iv), from_hex(v.plain),
                 to_hex(from_hex(v.cipher)));
  }
}

TEST_F(KnownAnswerExports, Tdes) {
  for (const auto& v : vaulder::test_support::tdes_known_answers()) {
    SCOPED_TRACE(v.cipher);
    const std::int32_t slot = slot_with(from_hex(v.key), QN_KEY_TYPE_TDES);
    check_cipher(session_, kTdes, slot, false, {}, from_hex(v.plain), to_hex(from_hex(v.cipher)));
  }
}

TEST_F(KnownAnswerExports, Hmac) {
  for (const auto& v : vaulder::test_support::hmac_known_answers()) {
    SCOPED_TRACE(v.mac);
    // HMAC keys of any length go in under a type of no meaning to the library: a symmetric
    // type would bound the wrapped length to that type's keys.
    const std::int32_t slot = slot_with(v.key, 0);
    std::uint32_t handle = 0;
    ASSERT_EQ(QN_HMAC_Init(session_, slot, static_cast<std::int32_t>(v.hash_id), &handle), QN_OK);
    const auto h = static_cast<std::int32_t>(handle);
    ASSERT_EQ(
        QN_HMAC_Update(session_, h, v.message.data(), static_cast<std::uint32_t>(v.message.size())),
        QN_OK);
    std::uint8_t mac[64];
    std::uint32_t length = sizeof mac;
    ASSERT_EQ(QN_HMAC_Finalize(session_, h, mac, &length), QN_OK);
    EXPECT_EQ(to_hex(mac, length), v.mac);
  }
}

// Generate, export, import and delete: an exported key is the standard AES key wrap of the
// padded key under the passphrase key.
TEST_F(KnownAnswerExports, KeySlotsRoundTrip) {
  std::uint32_t generated = 0;
  ASSERT_EQ(QN_Generate_Key(session_, QN_KEY_TYPE_AES192, &generated), QN_OK);
  const auto slot = static_cast<std::int32_t>(generated);
  Bytes exported(40);
  std::uint32_t length = 39;
  std::uint32_t type = 0;
  EXPECT_EQ(QN_Export_Key(session_, wrapping_slot_, slot, exported.data(), &length, &type),
            QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 40u);
  ASSERT_EQ(QN_Export_Key(session_, wrapping_slot_, slot, exported.data(), &length, &type), QN_OK);
  EXPECT_EQ(type, static_cast<std::uint32_t>(QN_KEY_TYPE_AES192));
  const auto padded = openssl_key_unwrap(QN_KEY_TYPE_AES256, wrapping_key_, exported);
  ASSERT_TRUE(padded.has_value());
  const auto key = compose_unpad(*padded);
  ASSERT_TRUE(key.has_value());
  ASSERT_EQ(key->size(), 24u);
  EXPECT_EQ(openssl_key_wrap(QN_KEY_TYPE_AES256, wrapping_key_, compose_pad(*key)), exported);

  // Imported back it exports to the same bytes; deleted it is gone.
  const std::int32_t imported = slot_with(*key, QN_KEY_TYPE_AES192);
  Bytes again(40);
  ASSERT_EQ(QN_Export_Key(session_, wrapping_slot_, imported, again.data(), &length, &type), QN_OK);
  EXPECT_EQ(again, exported);
  EXPECT_EQ(QN_Delete_Key(session_, slot), QN_OK);
  EXPECT_EQ(QN_Export_Key(session_, wrapping_slot_, slot, again.data(), &length, &type),
            QN_NOT_IN_USE);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
