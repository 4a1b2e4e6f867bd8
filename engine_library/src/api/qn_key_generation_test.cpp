// Key generation through a real login: random symmetric keys, ECC key pairs checked with
// OpenSSL (d·G), RSA key pairs that pass OpenSSL's key check, the pair-wise consistency test.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>
#include <string>
#include <vector>

#include "core/module.h"
#include "core/session_testing.h"
#include "keys/key_pair.h"
#include "quillon.h"
#include "rsa/rsa_key.h"
#include "rsa/rsa_openssl_test_util.h"
#include "user/login_test_util.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace quillon::user::testing;
namespace rsa_t = quillon::rsa::testing;

// Drives the key generation exports through sessions opened by a login and compares what they
// return and store with OpenSSL's results. A test logs in first with the role and method it needs,
// which sets session_; the helpers then call the exports on that handle and read the stored key
// straight from the session's key table. Blob and slot can so be checked against each other.
// Teardown switches the signature corruption off and zeroizes the module, so no test inherits a
// session from the one before.
class KeyGeneration : public ::testing::Test {
 protected:
  void TearDown() override {
    // The switch takes no session, so one left on could make pairs of a later test fail.
    quillon::keys::corrupt_pairwise_signature_for_testing(false);
    static_cast<void>(QN_Zeroize());
  }

  void log_in(const Bytes& inner) {
    session_ = open_logged_in_session(inner);
    ASSERT_GE(session_, 0);
  }
  // Calls the export twice. The first call offers no room, so it stops with the needed size in
  // length before any key is made; the null blob is accepted there because the room check comes
  // before the blob check. Any other status of that first call is returned unchanged.
  std::int32_t pair(std::uint32_t* slot, Bytes* blob) {
    std::uint32_t length = 0;
    const std::int32_t sizing = QN_Generate_Key_Pair(session_, slot, nullptr, &length);
    if (sizing != QN_BUFFER_TOO_SMALL) return sizing;
    blob->assign(length, 0);
    const std::int32_t status = QN_Generate_Key_Pair(session_, slot, blob->data(), &length);
    EXPECT_EQ(length, blob->size());
    return status;
  }
  // Copies the bytes, so the result stays valid after the slot is deleted. The slot must be in use
  // and the session open; neither is checked here.
  Bytes key_of(std::uint32_t slot) {
    const QN_Session* s = quillon::core::find_session(session_);
    const auto index = static_cast<std::int32_t>(slot);
    return Bytes(s->keys.bytes(index), s->keys.bytes(index) + s->keys.length(index));
  }
  std::uint32_t type_of(std::uint32_t slot) {
    return quillon::core::find_session(session_)->keys.type(static_cast<std::int32_t>(slot));
  }

  std::int32_t session_ = -1;
};

TEST_F(KeyGeneration, SymmetricKeysHaveTheirTypesLengthAndFreshBytes) {
  log_in(ecc_inner(125, 'U', counting(32, 7)));
  const std::pair<std::int32_t, std::size_t> types[] = {{16, 24}, {32, 16}, {64, 24}, {128, 32}};
  std::set<Bytes> seen;
  for (const auto& [type, length] : types) {
    std::uint32_t slot = 99;
    ASSERT_EQ(QN_Generate_Key(session_, type, &slot), QN_OK) << type;
    EXPECT_EQ(key_of(slot).size(), length) << type;
    EXPECT_EQ(type_of(slot), static_cast<std::uint32_t>(type));
    // The insert fails on a repeated value. Only types 16 and 64 share a length (24 bytes), so
    // only those two keys could ever be equal.
    EXPECT_TRUE(seen.insert(key_of(slot)).second) << type;
  }
  // A refused type leaves the table as it was: the next key takes the same lowest slot.
  std::uint32_t slot = 99;
  EXPECT_EQ(QN_Generate_Key(session_, 48, &slot), QN_BAD_ARGUMENT);
  EXPECT_EQ(slot, 99u);
  ASSERT_EQ(QN_Generate_Key(session_, 32, &slot), QN_OK);
  // The four keys above hold slots 0 to 3; a slot kept by the refused type would make this 5.
  EXPECT_EQ(slot, 4u);
  EXPECT_EQ(QN_Generate_Key(session_, 32, nullptr), QN_NULL_POINTER);
}

TEST_F(KeyGeneration, SymmetricKeysNeedRoleUser) {
  log_in(ecc_inner(125, 'S', counting(32, 7)));
  std::uint32_t slot = 0;
  EXPECT_EQ(QN_Generate_Key(session_, 128, &slot), QN_WRONG_ROLE);
}

TEST_F(KeyGeneration, PairSizesByMethod) {
  log_in(ecc_inner(125, 'D', counting(32, 7)));
  // One method byte plus the public part: method 120 has a part of 72 bytes, so the blob takes 73.
  const std::pair<std::int32_t, std::uint32_t> sizes[] = {
      {120, 73}, {130, 105}, {140, 145}, {210, 135}, {125, 65}};
  for (const auto& [method, size] : sizes) {
    ASSERT_EQ(QN_Set_Public_Key_Method(session_, method), QN_OK) << method;
    std::uint32_t length = 0;
    std::uint32_t slot = 0;
    EXPECT_EQ(QN_Generate_Key_Pair(session_, &slot, nullptr, &length), QN_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, size) << method;
  }
}

TEST_F(KeyGeneration, EccPairsAreDTimesGAsOpenSslComputesIt) {
  // Role 'D' runs the consistency test on every pair and may change the method.
  log_in(ecc_inner(125, 'D', counting(32, 7)));
  for (const std::uint8_t method : {100, 111, 115, 125, 131, 140, 145}) {
    ASSERT_EQ(QN_Set_Public_Key_Method(session_, method), QN_OK) << int{method};
    for (int i = 0; i < 2; ++i) {
      std::uint32_t slot = 0;
      Bytes blob;
      ASSERT_EQ(pair(&slot, &blob), QN_OK) << int{method};
      const Bytes d = key_of(slot);
      ASSERT_EQ(d.size(), ecc_length(method));
      EXPECT_EQ(type_of(slot), method);
      // The blob is the method byte and two coordinates as long as d: for method 125, 1 + 2 * 32 =
      // 65.
      ASSERT_EQ(blob.size(), 1 + 2 * d.size());
      EXPECT_EQ(blob[0], method);
      EXPECT_EQ(Bytes(blob.begin() + 1, blob.end()), openssl_public_point(method, d))
          << int{method};
      // Frees the slot at once, so the 14 pairs of this test don't pile up in the table.
      EXPECT_EQ(QN_Delete_Key(session_, static_cast<std::int32_t>(slot)), QN_OK);
    }
  }
}

TEST_F(KeyGeneration, RsaPairsPassOpenSslsKeyCheck) {
  const rsa_t::PkeyPtr user = rsa_t::openssl_generate(512, 65537);
  log_in(rsa_inner(200, 'S', user.get(), counting(20, 7)));
  std::uint32_t slot = 0;
  Bytes blob;
  ASSERT_EQ(pair(&slot, &blob), QN_OK);
  // Method byte, then a public part of 70 bytes, of which the 512-bit modulus takes 64.
  ASSERT_EQ(blob.size(), 1u + 6 + 64);
  EXPECT_EQ(type_of(slot), 200u);

  quillon::rsa::PrivateKey key;
  ASSERT_EQ(quillon::rsa::read_private_form(key_of(slot), key), QN_OK);
  // Reading the form back must account for the whole slot, with no bytes left over.
  EXPECT_EQ(quillon::rsa::private_form_length(key), key_of(slot).size());
  const rsa_t::PkeyPtr pkey = rsa_t::to_openssl(key);
  ASSERT_NE(pkey, nullptr);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey.get(), nullptr);
  // Compared with 1 because OpenSSL reports errors with other values, negative ones included.
  EXPECT_EQ(EVP_PKEY_check(ctx), 1);
  EVP_PKEY_CTX_free(ctx);
  EXPECT_EQ(EVP_PKEY_get_bits(pkey.get()), 512);
  EXPECT_EQ(Bytes(blob.begin() + 1, blob.end()), rsa_public_form(pkey.get()));
}

TEST_F(KeyGeneration, ChecksInTheirOrder) {
  session_ = open_second_session();
  ASSERT_GE(session_, 0);
  std::uint32_t length = 0;
  std::uint32_t slot = 0;
  Bytes blob(200);
  EXPECT_EQ(QN_Generate_Key_Pair(session_ + 1, &slot, blob.data(), &length), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Generate_Key_Pair(session_, &slot, blob.data(), &length), QN_NOT_LOGGED_IN);
  static_cast<void>(QN_Zeroize());

  log_in(ecc_inner(125, 'U', {}));
  EXPECT_EQ(QN_Generate_Key_Pair(session_, &slot, blob.data(), nullptr), QN_NULL_POINTER);
  // One byte less than the 65 needed. The refused call writes 65 to length, and the calls below
  // rely on it to get past the room check and reach the pointer checks.
  length = 64;
  EXPECT_EQ(QN_Generate_Key_Pair(session_, &slot, blob.data(), &length), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 65u);
  EXPECT_EQ(QN_Generate_Key_Pair(session_, &slot, nullptr, &length), QN_NULL_POINTER);
  EXPECT_EQ(QN_Generate_Key_Pair(session_, nullptr, blob.data(), &length), QN_NULL_POINTER);
  // A full table: -6, and nothing changes.
  std::uint32_t filled = 0;
  while (QN_Generate_Key(session_, 32, &filled) == QN_OK) {
  }
  // Type 48 is refused as a bad argument when a slot is free; here the full table is reported
  // first.
  EXPECT_EQ(QN_Generate_Key(session_, 48, &filled), QN_NO_RESOURCE);
  EXPECT_EQ(QN_Generate_Key_Pair(session_, &slot, blob.data(), &length), QN_NO_RESOURCE);
}

TEST_F(KeyGeneration, AFailedConsistencyTestWipesTheModule) {
  // Role 'U' runs no consistency test. The seam is set after each opening: the self test of
  // the module's first session makes pairs under role 'D' too.
  log_in(ecc_inner(125, 'U', {}));
  quillon::keys::corrupt_pairwise_signature_for_testing(true);
  std::uint32_t slot = 0;
  Bytes blob;
  EXPECT_EQ(pair(&slot, &blob), QN_OK);

  for (const std::uint8_t role : {'D', 'S'}) {
    quillon::keys::corrupt_pairwise_signature_for_testing(false);
    log_in(ecc_inner(125, role, {}));
    quillon::keys::corrupt_pairwise_signature_for_testing(true);
    // The sizing call in pair() makes no key, so this status comes from the second call.
    EXPECT_EQ(pair(&slot, &blob), QN_PAIRWISE_TEST_FAILED) << role;
    EXPECT_EQ(quillon::core::open_session_count(), 0u);
  }
}

TEST_F(KeyGeneration, ARepeatedDrawWipesTheModule) {
  log_in(ecc_inner(125, 'U', {}));
  QN_Session& s = *quillon::core::find_session(session_);
  // Role 'U' skips the consistency test, so the failure below can only come from the repeated
  // draw. The reference s must not be used after pair(), since the wipe closes its session.
  ASSERT_TRUE(repeat_next_draw(s, quillon::pk::method_context(s)->curve->order()));
  std::uint32_t slot = 0;
  Bytes blob;
  EXPECT_EQ(pair(&slot, &blob), QN_RNG_TEST_FAILED);
  EXPECT_EQ(quillon::core::open_session_count(), 0u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
