// The library used the way the client uses it: per security level an engine account of role
// 'S' (the key factory) makes key pairs and user blobs; a user of role 'U' logs in from such
// a blob, signs, shares an object key with itself in another session through a transport
// key, splits and recovers a key, and gets its blob back under a new passphrase from shares
// of its blob key. Signatures are checked by OpenSSL; blobs are built and opened by the
// OpenSSL blob oracle.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "agree/ec_oracle_test.h"
#include "core/module.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "sig/ecdsa_openssl_test_util.h"
#include "user/blob_test_util.h"

namespace quillon::testing {
namespace {
namespace VAULDER_UNITY_ID {

using user::testing::Bytes;
using user::testing::bytes_of;

struct Level {
  std::uint32_t method;  // the level's Koblitz curve
  std::string account;
  std::uint8_t hash_id;
  std::int32_t key_type;
  std::size_t digest_length;
};
// Security levels 0, 1, 2: K-283 / SHA-256 / AES-128, K-409 / SHA-384 / AES-192,
// K-571 / SHA-512 / AES-256.
const Level kLevels[] = {
    {120, "K283", 4, 32, 32}, {130, "K409", 8, 64, 48}, {140, "K571", 3, 128, 64}};
const std::string kFactoryPassword = "BrindleFawn";
const std::string kUserId = "alice@orrinvale";
const std::string kPassphrase = "correct horse battery";
const std::string kNewPassphrase = "recovered and renewed";

const std::uint8_t* u8(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}
std::uint32_t len(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }
std::uint32_t len(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }

std::int32_t open_session() {
  std::uint32_t session = 0;
  EXPECT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &session), QN_OK);
  return static_cast<std::int32_t>(session);
}

QN_Session& record(std::int32_t session) { return *core::find_session(session); }

Bytes slot_bytes(std::int32_t session, std::uint32_t slot) {
  const auto index = static_cast<std::int32_t>(slot);
  const core::KeySlotTable& keys = record(session).keys;
  return Bytes(keys.bytes(index), keys.bytes(index) + keys.length(index));
}

std::int32_t login(std::int32_t session, const std::string& id, const std::string& passphrase,
                   const Bytes& blob) {
  return QN_Login(session, u8(id), len(id), u8(passphrase), len(passphrase), blob.data(),
                  len(blob));
}

Bytes logout(std::int32_t session) {
  Bytes blob(4096);
  std::uint32_t length = len(blob);
  EXPECT_EQ(QN_Logout(session, blob.data(), &length), QN_OK);
  blob.resize(length);
  return blob;
}

class ClientFlowTest : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override { static_cast<void>(QN_Zeroize()); }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  // The level's factory account: role 'S' on the level's curve, built by the oracle.
  Bytes factory_blob(const agree::testing::EcOracle& oracle) {
    const quillon::math::BigInt d = oracle.random_scalar(rng_);
    Bytes inner = {static_cast<std::uint8_t>(GetParam().method), 'S'};
    Bytes scalar(oracle.length());
    EXPECT_TRUE(d.to_bytes_padded(scalar));
    const Bytes pub = oracle.blob(d);
    inner.insert(inner.end(), scalar.begin(), scalar.end());
    inner.insert(inner.end(), pub.begin() + 1, pub.end());
    inner.push_back(32);
    for (int i = 0; i < 32; ++i) inner.push_back(static_cast<std::uint8_t>(rng_()));
    return user::testing::compose_blob(kFactoryPassword, GetParam().account, 0x80,
                                       GetParam().hash_id, Bytes(32, 0x3c), inner);
  }

  std::mt19937_64 rng_{GetParam().method};
};

TEST_P(ClientFlowTest, FactoryUserSignShareSplitAndRecover) {
  const Level& level = GetParam();
  const agree::testing::EcOracle oracle(level.method);

  // The factory makes the user's key pair and blob.
  const std::int32_t factory = open_session();
  ASSERT_EQ(login(factory, level.account, kFactoryPassword, factory_blob(oracle)), QN_OK);
  std::uint8_t role = 0;
  ASSERT_EQ(QN_Get_Role(factory, &role), QN_OK);
  EXPECT_EQ(role, 'S');
  Bytes user_public(1 + 2 * oracle.length());
  std::uint32_t length = len(user_public);
  std::uint32_t user_slot = 0;
  ASSERT_EQ(QN_Generate_Key_Pair(factory, &user_slot, user_public.data(), &length), QN_OK);
  const Bytes user_private = slot_bytes(factory, user_slot);
  Bytes user_blob(1024);
  length = len(user_blob);
  ASSERT_EQ(QN_Generate_Key_Material(factory, user_slot, 'U', level.hash_id, nullptr, 0,
                                     u8(kUserId), len(kUserId), u8(kPassphrase), len(kPassphrase),
                                     32, user_blob.data(), &length),
            QN_OK);
  user_blob.resize(length);
  const Bytes factory_after = logout(factory);
  EXPECT_EQ(login(factory, level.account, kFactoryPassword, factory_after), QN_OK);

  // The user signs a digest of the level's size; OpenSSL verifies it with the new pair.
  const std::int32_t user = open_session();
  ASSERT_EQ(login(user, kUserId, kPassphrase, user_blob), QN_OK);
  ASSERT_EQ(QN_Get_Role(user, &role), QN_OK);
  EXPECT_EQ(role, 'U');
  const quillon::ec::Curve& curve = *quillon::pk::method_context(record(user))->curve;
  Bytes digest(level.digest_length);
  for (std::uint8_t& b : digest) b = static_cast<std::uint8_t>(rng_());
  Bytes signature(2 * oracle.length());
  length = len(signature);
  ASSERT_EQ(QN_Sign(user, digest.data(), len(digest), signature.data(), &length), QN_OK);
  quillon::math::BigInt d;
  ASSERT_TRUE(d.set_bytes(user_private));
  const auto pkey = quillon::sig::testing::openssl_ec_key(
      curve, d, Bytes(user_public.begin() + 1, user_public.end()));
  EXPECT_TRUE(quillon::sig::testing::openssl_verify(pkey.get(), digest, signature));
  EXPECT_EQ(QN_Verify(user, user_public.data(), len(user_public), digest.data(),
                      static_cast<std::int32_t>(digest.size()), signature.data(), length),
            QN_OK);

  // An object key shared through a transport key: a one-off pair and the recipient's public
  // key on the sending side, the recipient's own key and the one-off public key on the other.
  std::uint32_t object_key = 0;
  ASSERT_EQ(QN_Generate_Key(user, level.key_type, &object_key), QN_OK);
  Bytes one_off(1 + 2 * oracle.length());
  length = len(one_off);
  std::uint32_t one_off_slot = 0;
  ASSERT_EQ(QN_Generate_Key_Pair(user, &one_off_slot, one_off.data(), &length), QN_OK);
  std::uint32_t tek = 0;
  ASSERT_EQ(
      QN_Generate_TEK(user, 1, 0, user_public.data(), len(user_public),
                      static_cast<std::int32_t>(one_off_slot), nullptr, 0, level.key_type, &tek),
      QN_OK);
  Bytes wrapped(64);
  length = len(wrapped);
  std::uint32_t exported_type = 0;
  ASSERT_EQ(
      QN_Export_Key(user, static_cast<std::int32_t>(tek), static_cast<std::int32_t>(object_key),
                    wrapped.data(), &length, &exported_type),
      QN_OK);
  wrapped.resize(length);

  const std::int32_t recipient = open_session();
  ASSERT_EQ(login(recipient, kUserId, kPassphrase, user_blob), QN_OK);
  std::uint32_t recipient_tek = 0;
  ASSERT_EQ(QN_Generate_TEK(recipient, 0, 0, user_public.data(), len(user_public), -1,
                            one_off.data(), len(one_off), level.key_type, &recipient_tek),
            QN_OK);
  std::uint32_t imported = 0;
  ASSERT_EQ(QN_Import_Key(recipient, static_cast<std::int32_t>(recipient_tek), wrapped.data(),
                          len(wrapped), exported_type, &imported),
            QN_OK);
  EXPECT_EQ(slot_bytes(recipient, imported), slot_bytes(user, object_key));

  // A key split into three shares, recovered from two.
  std::uint32_t shares[3] = {};
  std::uint32_t count = 3;
  ASSERT_EQ(QN_Split_Secret(user, static_cast<std::int32_t>(object_key), 3, 2, shares, &count),
            QN_OK);
  const std::uint32_t two[2] = {shares[2], shares[0]};
  std::uint32_t recovered = 0;
  ASSERT_EQ(QN_Recover_Secret(user, two, 2, &recovered), QN_OK);
  EXPECT_EQ(slot_bytes(user, recovered), slot_bytes(user, object_key));
  EXPECT_EQ(record(user).keys.type(static_cast<std::int32_t>(recovered)),
            static_cast<std::uint32_t>(level.key_type));

  // Account recovery: the blob key is split into two shares kept under a key derived from
  // the recovery answers; the blob written at logout is re-wrapped in another session from
  // those shares and opens under the new passphrase.
  const std::string answers = "first pet, first street";
  const Bytes answers_salt(16, 0x42);
  const auto answers_key = [&](std::int32_t session) {
    std::uint32_t slot = 0;
    EXPECT_EQ(QN_Generate_Key_Passphrase(session, answers.data(), len(answers), answers_salt.data(),
                                         len(answers_salt), 128, level.hash_id, &slot),
              QN_OK);
    return static_cast<std::int32_t>(slot);
  };
  count = 2;
  ASSERT_EQ(QN_Split_Secret(user, -1, 2, 2, shares, &count), QN_OK);
  const std::int32_t keep_key = answers_key(user);
  std::vector<Bytes> kept;
  for (std::uint32_t i = 0; i < 2; ++i) {
    Bytes share(256);
    length = len(share);
    ASSERT_EQ(QN_Export_Key(user, keep_key, static_cast<std::int32_t>(shares[i]), share.data(),
                            &length, &exported_type),
              QN_OK);
    share.resize(length);
    kept.push_back(share);
  }
  const Bytes blob_at_logout = logout(user);

  const std::int32_t helper = recipient;
  const std::int32_t open_key = answers_key(helper);
  std::uint32_t imported_shares[2] = {};
  for (std::uint32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(QN_Import_Key(helper, open_key, kept[i].data(), len(kept[i]), 0xFFFFFFFF,
                            &imported_shares[i]),
              QN_OK);
  }
  std::uint32_t untouched = 77;
  ASSERT_EQ(QN_Recover_Secret(helper, imported_shares, 2, &untouched), QN_OK);
  EXPECT_EQ(untouched, 77u);
  Bytes renewed(blob_at_logout.size());
  length = len(renewed);
  ASSERT_EQ(QN_Recover_Key_Material(helper, blob_at_logout.data(), len(blob_at_logout), u8(kUserId),
                                    len(kUserId), u8(kNewPassphrase), len(kNewPassphrase),
                                    renewed.data(), &length),
            QN_OK);
  EXPECT_EQ(login(user, kUserId, kPassphrase, renewed), QN_UNWRAP_INTEGRITY_MISMATCH);
  ASSERT_EQ(login(user, kUserId, kNewPassphrase, renewed), QN_OK);
  length = len(signature);
  ASSERT_EQ(QN_Sign(user, digest.data(), len(digest), signature.data(), &length), QN_OK);
  EXPECT_TRUE(quillon::sig::testing::openssl_verify(pkey.get(), digest, signature));
}

INSTANTIATE_TEST_SUITE_P(SecurityLevels, ClientFlowTest, ::testing::ValuesIn(kLevels));

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::testing
