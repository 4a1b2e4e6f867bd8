// QN_Recover_Key_Material: a user blob built by the OpenSSL oracle, its blob key split and
// recovered through the exports, re-wrapped under a new passphrase and opened again by the
// oracle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/export_test_support.h"
#include "core/module.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "user/blob_test_util.h"

namespace quillon::testing {
namespace {
namespace VAULDER_UNITY_ID {

using user::testing::Bytes;
using user::testing::bytes_of;
using user::testing::compose_blob;
using user::testing::decompose_blob;
using vaulder::test_support::openssl_pbkdf2_plus_one;

const std::string kUserId = "recovery.user";
const std::string kOldPassphrase = "forgotten passphrase";
const std::string kNewPassphrase = "a brand new passphrase";

// Adds to the user session a method setup, which the split needs for its random draws, and helpers
// that put a recovered blob key into the session and re-wrap a blob with it.
class RecoverKeyMaterialTest : public UserSessionTest {
 protected:
  void SetUp() override {
    UserSessionTest::SetUp();
    ASSERT_EQ(quillon::pk::set_up_method(record(), 100), QN_OK);
  }
  // Dereferences the lookup without a null check, so it may be called only while the session is
  // open.
  QN_Session& record() { return *core::find_session(session_); }

  // The blob key of a blob goes through a split and a recovery into the session.
  void recover_blob_key(const Bytes& salt, std::uint8_t hash_id) {
    // The password is the passphrase followed by the user id, and salt and hash id enter too, so
    // the key fits only a blob composed with the same four values. The 32 bytes are the length the
    // split reads from blob_key. A failed ASSERT below leaves only this helper, and the calling
    // test goes on.
    const Bytes key =
        openssl_pbkdf2_plus_one(hash_id, bytes_of(kOldPassphrase + kUserId), salt, 1024, 32);
    std::copy(key.begin(), key.end(), record().blob_key);
    std::uint32_t shares[2] = {};
    std::uint32_t count = 2;
    // Slot -1 selects the session's blob key as the secret. Both of the two shares are needed to
    // recover it.
    ASSERT_EQ(QN_Split_Secret(session_, -1, 2, 2, shares, &count), QN_OK);
    // With the original cleared, the key can come back only from the shares.
    explicit_bzero(record().blob_key, sizeof(record().blob_key));
    std::uint32_t unused = 0;
    // The recovered key goes to recovered_blob_key and no key slot is written, but the slot
    // pointer must still be non-null to pass the checks.
    ASSERT_EQ(QN_Recover_Secret(session_, shares, 2, &unused), QN_OK);
  }

  // Gives out the blob's own size, since a re-wrapped blob is as long as the old one. The length
  // must equal that size whatever the status: success writes the same number, and the refusals met
  // here leave it alone.
  std::int32_t rewrap(const Bytes& blob, Bytes& out,
                      const std::string& passphrase = kNewPassphrase) {
    out.assign(blob.size(), 0);
    auto length = static_cast<std::uint32_t>(out.size());
    const std::int32_t status =
        QN_Recover_Key_Material(session_, blob.data(), static_cast<std::uint32_t>(blob.size()),
                                reinterpret_cast<const std::uint8_t*>(kUserId.data()),
                                static_cast<std::uint32_t>(kUserId.size()),
                                reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                static_cast<std::uint32_t>(passphrase.size()), out.data(), &length);
    EXPECT_EQ(length, blob.size());
    return status;
  }
};

// Every wrap size code, with the hash ids SHA-1 and SHA-256 and a salt of 0, 16 or 32 bytes.
TEST_F(RecoverKeyMaterialTest, RewrappedBlobOpensUnderTheNewPassphraseWithTheSameRecord) {
  struct Case {
    std::uint8_t size_code, hash_id;
    std::size_t salt_length;
  };
  const Bytes inner = {100, 'U', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // Each round derives and recovers its own key before the re-wrap, because salt and hash id
  // change and the key left by the round before would not open the new blob.
  for (const Case c : {Case{0x10, 2, 16}, Case{0x20, 2, 16}, Case{0x40, 4, 0}, Case{0x80, 4, 32}}) {
    const Bytes salt(c.salt_length, 0x5A);
    const Bytes blob = compose_blob(kOldPassphrase, kUserId, c.size_code, c.hash_id, salt, inner);
    recover_blob_key(salt, c.hash_id);
    Bytes out;
    // The braces turn the code into an int, as a uint8_t would be printed as a character.
    ASSERT_EQ(rewrap(blob, out), QN_OK) << int{c.size_code};
    // The first two bytes, which carry the size code with the hash id and the salt length, pass
    // through unchanged.
    EXPECT_EQ(out[0], blob[0]);
    EXPECT_EQ(out[1], blob[1]);
    const auto opened = decompose_blob(kNewPassphrase, kUserId, out);
    ASSERT_TRUE(opened.has_value()) << int{c.size_code};
    EXPECT_EQ(opened->inner, inner);
    EXPECT_FALSE(decompose_blob(kOldPassphrase, kUserId, out).has_value());
    // Two empty salts would compare equal, so the case without a salt is left out.
    if (c.salt_length != 0) {
      EXPECT_NE(opened->salt, salt);  // a fresh salt
    }
  }
}

TEST_F(RecoverKeyMaterialTest, ChecksInOrderAndRefusals) {
  const Bytes salt(16, 1);
  const Bytes blob = compose_blob(kOldPassphrase, kUserId, 0x80, 2, salt, Bytes(40, 3));
  const auto* id = reinterpret_cast<const std::uint8_t*>(kUserId.data());
  const auto* pass = reinterpret_cast<const std::uint8_t*>(kNewPassphrase.data());
  const auto n = static_cast<std::uint32_t>(blob.size());
  const auto id_n = static_cast<std::uint32_t>(kUserId.size());
  const auto pass_n = static_cast<std::uint32_t>(kNewPassphrase.size());
  Bytes out(blob.size());
  std::uint32_t length = n;
  EXPECT_EQ(QN_Recover_Key_Material(session_ + 1, blob.data(), n, id, id_n, pass, pass_n,
                                    out.data(), &length),
            QN_NOT_IN_USE);
  EXPECT_EQ(
      QN_Recover_Key_Material(session_, nullptr, n, id, id_n, pass, pass_n, out.data(), &length),
      QN_NULL_POINTER);
  EXPECT_EQ(QN_Recover_Key_Material(session_, blob.data(), n, nullptr, id_n, pass, pass_n,
                                    out.data(), &length),
            QN_NULL_POINTER);
  EXPECT_EQ(QN_Recover_Key_Material(session_, blob.data(), n, id, id_n, nullptr, pass_n, out.data(),
                                    &length),
            QN_NULL_POINTER);
  EXPECT_EQ(QN_Recover_Key_Material(session_, blob.data(), n, id, id_n, pass, pass_n, out.data(),
                                    nullptr),
            QN_NULL_POINTER);
  // One byte short is refused, and the needed length is written back, which restores length to n.
  length = n - 1;
  EXPECT_EQ(QN_Recover_Key_Material(session_, blob.data(), n, id, id_n, pass, pass_n, out.data(),
                                    &length),
            QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, n);
  // A length of 0 with a null buffer works as a size query: the room check refuses it and reports
  // n. That n also lets the passphrase calls below get past the room check.
  length = 0;
  EXPECT_EQ(
      QN_Recover_Key_Material(session_, blob.data(), n, id, id_n, pass, pass_n, nullptr, &length),
      QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, n);
  // The values just outside the accepted 8 to 255. The passphrase has only 22 characters, but a
  // length of 256 is refused before any of it is read.
  for (const std::uint32_t bad : {7u, 256u}) {
    EXPECT_EQ(
        QN_Recover_Key_Material(session_, blob.data(), n, id, id_n, pass, bad, out.data(), &length),
        QN_BAD_PASSPHRASE);
  }
  // Without a recovered key the blob does not open.
  EXPECT_EQ(rewrap(blob, out), QN_UNWRAP_INTEGRITY_MISMATCH);
  // The session now holds the right key, so the refusals that follow come from the changed blobs
  // alone.
  recover_blob_key(salt, 2);
  // A size code without a wrap, a salt longer than the blob, a wrapped part cut short.
  Bytes bad_code = blob;
  // Keeps hash id 2 in the low four bits but gives size code 0x30, which is not one of the four
  // accepted codes.
  bad_code[0] = 0x32;
  EXPECT_EQ(rewrap(bad_code, out), QN_BAD_ARGUMENT);
  Bytes long_salt = blob;
  long_salt[1] = 0xFF;
  EXPECT_EQ(rewrap(long_salt, out), QN_BAD_ARGUMENT);
  Bytes cut = blob;
  cut.pop_back();
  EXPECT_EQ(rewrap(cut, out), QN_BAD_ARGUMENT);
  Bytes tampered = blob;
  // Flipping one bit leaves every length valid, so the blob passes the layout checks and fails
  // only when it is unwrapped.
  tampered.back() ^= 1;
  EXPECT_EQ(rewrap(tampered, out), QN_UNWRAP_INTEGRITY_MISMATCH);
  Bytes unknown_hash = blob;
  unknown_hash[0] = 0x85;
  EXPECT_EQ(rewrap(unknown_hash, out), QN_BAD_ARGUMENT);
  // The untouched blob still opens, so the failed attempts have not used up the recovered key.
  EXPECT_EQ(rewrap(blob, out), QN_OK);

  ASSERT_TRUE(core::testing::set_role(session_, 'S'));
  EXPECT_EQ(rewrap(blob, out), QN_WRONG_ROLE);
  // The wrong role is still set, so this status shows that the active flag is checked before the
  // role.
  ASSERT_TRUE(core::testing::set_active(session_, false));
  EXPECT_EQ(rewrap(blob, out), QN_SESSION_NOT_ACTIVE);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::testing
