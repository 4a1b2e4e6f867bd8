// Login, logout, passphrase change and key material through the C interface, against user
// blobs built and opened by an OpenSSL-only oracle.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

#include "core/module.h"
#include "core/session_testing.h"
#include "quillon.h"
#include "rsa/rsa_openssl_test_util.h"
#include "sig/session_keys.h"
#include "testing/support/hex.h"
#include "user/login_test_util.h"

namespace {
namespace VAULDER_UNITY_ID {

using vaulder::test_support::to_hex;
using namespace quillon::user::testing;
namespace rsa_t = quillon::rsa::testing;

// Method id whose key fields are a 32-byte private key followed by a 64-byte public point, so an
// inner record is 2 + 32 + 64 + 1 bytes plus the seed.
constexpr std::uint8_t kP256 = 125;

// Fixture with one open session and no user. The helpers use the default passphrase and user id
// unless a test passes others.
class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = open_second_session();
    ASSERT_GE(session_, 0);
  }
  // Wipes the whole module, so tests may leave users, slots and further sessions behind. The
  // status is ignored because a test may have wiped the module already.
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  std::int32_t login(const Bytes& blob, const std::string& passphrase = kPassphrase,
                     const std::string& user_id = kUserId) {
    return login_with(session_, blob, passphrase, user_id);
  }
  // Asks for the size with a null blob first, then writes. The first call must leave the user
  // logged in or the second would fail. It uses EXPECT because gtest's ASSERT macros need a
  // function returning void.
  Bytes logout() {
    std::uint32_t length = 0;
    EXPECT_EQ(QN_Logout(session_, nullptr, &length), QN_BUFFER_TOO_SMALL);
    Bytes blob(length);
    EXPECT_EQ(QN_Logout(session_, blob.data(), &length), QN_OK);
    EXPECT_EQ(length, blob.size());
    return blob;
  }
  // Dereferences the lookup unchecked, so call it only while the session is open, not after a
  // lockout or a wipe.
  QN_Session& session() { return *quillon::core::find_session(session_); }

  std::int32_t session_ = 0;
};

// What a blob may vary: the size code and hash id share its first byte, the salt length is the
// second, and the seed length sits in the wrapped inner record after the keys.
struct Format {
  std::uint8_t size_code;
  std::uint8_t hash_id;
  std::size_t salt_length;
  std::size_t seed_length;
};

// Covers the edges of the one-byte lengths: no salt, a 255-byte salt and no seed, along with four
// size codes and five hash ids.
const Format kFormats[] = {
    {0x80, 4, 32, 32}, {0x20, 2, 16, 20}, {0x40, 8, 8, 64}, {0x10, 3, 0, 16}, {0x80, 1, 255, 0},
};

// Checks both directions for each format: the library opens what the oracle composed, and the
// oracle opens what the library wrote at logout.
TEST_F(Login, OracleBlobsLogInAndLogoutBlobsOpenWithTheOracle) {
  for (const Format& f : kFormats) {
    const Bytes salt = counting(f.salt_length, 3);
    const Bytes inner = ecc_inner(kP256, 'U', counting(f.seed_length, 5));
    const Bytes blob = compose_blob(kPassphrase, kUserId, f.size_code, f.hash_id, salt, inner);
    ASSERT_EQ(login(blob), QN_OK) << int{f.size_code};
    std::uint8_t role = 0;
    std::uint32_t method = 0;
    EXPECT_EQ(QN_Get_Role(session_, &role), QN_OK);
    EXPECT_EQ(role, 'U');
    EXPECT_EQ(QN_Get_Public_Key_Method(session_, &method), QN_OK);
    EXPECT_EQ(method, 125u);

    // Logout writes a fresh blob in the format the user came with, so size code, hash id and salt
    // length must survive while the salt itself changes.
    const Bytes written = logout();
    EXPECT_EQ(QN_Get_Role(session_, &role), QN_NOT_LOGGED_IN);
    const auto opened = decompose_blob(kPassphrase, kUserId, written);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->size_code, f.size_code);
    EXPECT_EQ(opened->hash_id, f.hash_id);
    EXPECT_EQ(opened->salt.size(), f.salt_length);
    // Two empty salts are equal, so the inequality can be asked only where there is a salt. The
    // seed check below has the same condition.
    if (f.salt_length != 0) {
      EXPECT_NE(opened->salt, salt);
    }
    // Same method, role and key pair; a new seed of the same length.
    const std::size_t keys_end = 2 + 3 * 32 + 1;
    ASSERT_EQ(opened->inner.size(), inner.size());
    // The first 99 bytes are method, role, 96 key bytes and the seed length; the new seed starts
    // after them.
    EXPECT_EQ(to_hex(opened->inner.data(), keys_end), to_hex(inner.data(), keys_end));
    if (f.seed_length != 0) {
      EXPECT_NE(opened->inner, inner);
    }

    // The library must also read its own blob. The logout after it frees the session for the next
    // format, which would otherwise get QN_ALREADY_LOGGED_IN.
    ASSERT_EQ(login(written), QN_OK);
    static_cast<void>(logout());
  }
}

// The session tolerates ten unwrap failures; the next one closes it.
TEST_F(Login, WrongPassphraseCountsAndTheEleventhFailureClosesTheSession) {
  const Bytes blob =
      compose_blob(kPassphrase, kUserId, 0x80, 4, counting(16, 1), ecc_inner(kP256, 'U', {}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(login(blob, "wrong passphrase"), QN_UNWRAP_INTEGRITY_MISMATCH) << i;
  }
  // Here the passphrase is right and only the user id differs. That fails the unwrap as well, so
  // the id takes part in the key and the attempt counts.
  EXPECT_EQ(login(blob, kPassphrase, "mallory@example.org"), QN_LOGIN_LOCKED_OUT);
  std::uint8_t role = 0;
  // QN_NOT_IN_USE rather than QN_NOT_LOGGED_IN shows that the session itself is gone.
  EXPECT_EQ(QN_Get_Role(session_, &role), QN_NOT_IN_USE);
}

// A good login does not reset the failure count: ten failures, a login and a logout still leave
// room for none.
TEST_F(Login, TenFailuresThenAGoodLoginAndAfterLogoutOneMoreFailureCloses) {
  const Bytes blob =
      compose_blob(kPassphrase, kUserId, 0x20, 2, counting(16, 1), ecc_inner(kP256, 'U', {}));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(login(blob, "wrong passphrase"), 26);
  // A header that does not parse is not an unwrap failure and is not counted.
  Bytes bad_code = blob;
  // The first byte was 0x22, size code 0x20 with hash id 2. Now the size code reads 0x30, which is
  // refused before any unwrapping.
  bad_code[0] = 0x32;
  EXPECT_EQ(login(bad_code), QN_BAD_ARGUMENT);
  // Were the bad header counted, it would have been the eleventh failure and the session would be
  // closed by now.
  EXPECT_EQ(session().failed_logins, 10u);
  ASSERT_EQ(login(blob), QN_OK);
  EXPECT_EQ(login(blob), QN_ALREADY_LOGGED_IN);
  static_cast<void>(logout());
  // The count is still ten from before the login, so this single failure is the one that closes
  // the session.
  EXPECT_EQ(login(blob, "wrong passphrase"), QN_LOGIN_LOCKED_OUT);
}

// Arguments refused before an unwrap is tried. The last check confirms that none of them moved the
// failure count.
TEST_F(Login, ArgumentChecks) {
  const Bytes blob =
      compose_blob(kPassphrase, kUserId, 0x80, 4, counting(16, 1), ecc_inner(kP256, 'U', {}));
  // One byte below the shortest passphrase, and in the next line one above the longest.
  EXPECT_EQ(login(blob, std::string(7, 'p')), QN_BAD_PASSPHRASE);
  EXPECT_EQ(login(blob, std::string(256, 'p')), QN_BAD_PASSPHRASE);
  EXPECT_EQ(login(blob, kPassphrase, ""), QN_BAD_ARGUMENT);
  EXPECT_EQ(login(blob, kPassphrase, std::string(256, 'u')), QN_BAD_ARGUMENT);
  // A passphrase length of 8 passes the length check, which leaves the null pointers as the first
  // error.
  EXPECT_EQ(QN_Login(session_, nullptr, 3, nullptr, 8, blob.data(), 10), QN_NULL_POINTER);
  EXPECT_EQ(QN_Login(99, nullptr, 3, nullptr, 8, blob.data(), 10), QN_NOT_IN_USE);
  std::uint32_t length = 0;
  EXPECT_EQ(QN_Logout(session_, nullptr, &length), QN_NOT_LOGGED_IN);
  EXPECT_EQ(session().failed_logins, 0u);
}

// Most calls here are wrong in several ways at once, and the status shows which check comes first.
// A reordering of the checks in the exports shows up here even if each check still works.
TEST_F(Login, ChecksInTheirOrder) {
  namespace support = quillon::core::testing;
  // Role 'D' is needed for the passphrase change that is refused by role further down.
  const Bytes blob = user_blob(ecc_inner(kP256, 'D', {}));
  const std::string short_pass(7, 'p');
  std::uint8_t role = 0;
  std::uint32_t method = 0;
  std::uint32_t length = 0;
  const auto* uid = reinterpret_cast<const std::uint8_t*>(kUserId.data());
  const auto* pass = reinterpret_cast<const std::uint8_t*>(kPassphrase.data());
  const auto* short_bytes = reinterpret_cast<const std::uint8_t*>(short_pass.data());
  // The output blob is always null, so no call made through this gets as far as changing the
  // passphrase, and the current one is never tried.
  const auto change = [&](const std::uint8_t* replacement, std::uint32_t replacement_length,
                          std::uint32_t* out_length) {
    return QN_Set_User_Passphrase(session_, uid, 17, pass, 21, replacement, replacement_length,
                                  nullptr, out_length);
  };

  // Session not active: -20 before everything the export looks at next.
  ASSERT_TRUE(support::set_active(session_, false));
  // The passphrase is too short as well, yet the inactive session is what gets reported.
  EXPECT_EQ(login(blob, short_pass), QN_SESSION_NOT_ACTIVE);
  EXPECT_EQ(QN_Logout(session_, nullptr, nullptr), QN_SESSION_NOT_ACTIVE);
  EXPECT_EQ(QN_Get_Role(session_, nullptr), QN_SESSION_NOT_ACTIVE);
  EXPECT_EQ(QN_Get_Public_Key_Method(session_, nullptr), QN_SESSION_NOT_ACTIVE);
  EXPECT_EQ(QN_Generate_Key_Material(session_, 0, 'U', 4, nullptr, 0, nullptr, 0, nullptr, 0, 32,
                                     nullptr, nullptr),
            QN_NOT_IN_USE);  // the slot comes first
  ASSERT_TRUE(support::set_active(session_, true));

  // No user: -13 before the pointers.
  EXPECT_EQ(QN_Logout(session_, nullptr, nullptr), QN_NOT_LOGGED_IN);
  EXPECT_EQ(QN_Get_Role(session_, nullptr), QN_NOT_LOGGED_IN);
  EXPECT_EQ(QN_Get_Public_Key_Method(session_, nullptr), QN_NOT_LOGGED_IN);
  // The replacement is too short and the length pointer null, but the missing login comes before
  // both.
  EXPECT_EQ(change(short_bytes, 7, nullptr), QN_NOT_LOGGED_IN);

  ASSERT_EQ(login(blob), QN_OK);
  // An existing login is reported before the length of the passphrase.
  EXPECT_EQ(login(blob, short_pass), QN_ALREADY_LOGGED_IN);
  EXPECT_EQ(QN_Get_Role(session_, nullptr), QN_NULL_POINTER);
  EXPECT_EQ(QN_Get_Public_Key_Method(session_, nullptr), QN_NULL_POINTER);
  EXPECT_EQ(QN_Get_Public_Key_Method(session_, &method), QN_OK);
  EXPECT_EQ(QN_Logout(session_, nullptr, nullptr), QN_NULL_POINTER);
  // Role 'D' may not change its passphrase, whatever else is wrong.
  EXPECT_EQ(change(short_bytes, 7, nullptr), QN_WRONG_ROLE);
  // Setting the role directly gets past the role check within the same login, so that the later
  // checks can be reached.
  ASSERT_TRUE(support::set_role(session_, 'U'));
  EXPECT_EQ(change(short_bytes, 7, nullptr), QN_BAD_PASSPHRASE);
  EXPECT_EQ(change(pass, 21, nullptr), QN_NULL_POINTER);
  // The length starts at 0, so this call returns the needed size in it. The same call repeated
  // then has room enough and fails on the null blob instead.
  EXPECT_EQ(change(pass, 21, &length), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(change(pass, 21, &length), QN_NULL_POINTER);
  EXPECT_EQ(QN_Get_Role(session_, &role), QN_OK);
  EXPECT_EQ(role, 'U');
}

// Blobs that are cut, or that wrap a malformed record under the right passphrase. The latter
// unwrap correctly, so it is the parsing of the record that must refuse them.
TEST_F(Login, BlobsThatDoNotFitTheirOwnFieldsAreRefused) {
  const Bytes salt = counting(16, 1);
  const Bytes inner = ecc_inner(kP256, 'U', counting(8, 2));
  Bytes unknown_method = inner;
  // Byte 0 of the inner record is the method id.
  unknown_method[0] = 102;
  Bytes longer = inner;
  // The seed length byte still says 8, so this byte belongs to no field.
  longer.push_back(0);
  struct Case {
    const char* name;
    Bytes blob;
    std::int32_t status;
  };
  const Bytes good = compose_blob(kPassphrase, kUserId, 0x80, 4, salt, inner);
  // The second case keeps 2 + 96 + 1 = 99 bytes: the last one announces 8 seed bytes and none
  // follow. In the last two cases the header is all there is to judge, 0x84 with a salt length of
  // 40 but 4 bytes left, or no salt length at all.
  std::vector<Case> cases = {
      {"inner record one byte short",
       compose_blob(kPassphrase, kUserId, 0x80, 4, salt, Bytes(inner.begin(), inner.end() - 1)),
       QN_BAD_ARGUMENT},
      {"seed length beyond the record",
       compose_blob(kPassphrase, kUserId, 0x80, 4, salt,
                    Bytes(inner.begin(), inner.begin() + 2 + 96 + 1)),
       QN_BAD_ARGUMENT},
      {"byte after the seed", compose_blob(kPassphrase, kUserId, 0x80, 4, salt, longer),
       QN_BAD_ARGUMENT},
      {"unknown method", compose_blob(kPassphrase, kUserId, 0x80, 4, salt, unknown_method),
       QN_UNKNOWN_METHOD},
      {"salt length beyond the blob", {0x84, 40, 1, 2, 3, 4}, QN_BAD_ARGUMENT},
      {"header only", {0x84}, QN_BAD_ARGUMENT},
  };
  // The 107-byte record is padded to 112 and wrapped to 120, so the blob has 2 + 16 + 120 = 138
  // bytes. One byte less leaves 119, not a multiple of 8. Eight less leaves 112, which has a valid
  // form but fails the integrity check. The third cut leaves a single 8-byte block, too short for
  // a wrapped key.
  const std::pair<std::size_t, std::int32_t> cuts[] = {
      {good.size() - 1, QN_BAD_ARGUMENT},
      {good.size() - 8, QN_UNWRAP_INTEGRITY_MISMATCH},
      {2 + 16 + 8, QN_BAD_ARGUMENT}};
  for (const auto& [n, status] : cuts) {
    cases.push_back(
        {"cut", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), status});
  }
  // Taken before the loop, since a refused login must not leave the blob's method in the session.
  const std::uint32_t method_before = session().method_id;
  // Each refusal must leave the session as it was: no user, the old method and no method context.
  for (const Case& c : cases) {
    EXPECT_EQ(login(c.blob), c.status) << c.name;
    EXPECT_EQ(session().logged_in, 0u) << c.name;
    EXPECT_EQ(session().method_id, method_before) << c.name;
    EXPECT_FALSE(session().method_context.present()) << c.name;
  }
  // The same session still accepts the uncut blob, so the refusals above did no lasting harm.
  EXPECT_EQ(login(good), QN_OK);
}

// Follows the new passphrase through the blob the change writes, the next logout and a login.
TEST_F(Login, PassphraseChangeWritesABlobForTheNewPassphrase) {
  const std::string next = "a new passphrase";
  const Bytes blob = compose_blob(kPassphrase, kUserId, 0x40, 3, counting(32, 1),
                                  ecc_inner(kP256, 'S', counting(32, 2)));
  ASSERT_EQ(login(blob), QN_OK);
  const auto* uid = reinterpret_cast<const std::uint8_t*>(kUserId.data());
  const auto uid_length = static_cast<std::uint32_t>(kUserId.size());
  const auto change = [&](const std::string& current, Bytes* out, std::uint32_t* length) {
    return QN_Set_User_Passphrase(session_, uid, uid_length,
                                  reinterpret_cast<const std::uint8_t*>(current.data()),
                                  static_cast<std::uint32_t>(current.size()),
                                  reinterpret_cast<const std::uint8_t*>(next.data()),
                                  static_cast<std::uint32_t>(next.size()), out->data(), length);
  };
  // The change keeps the lengths of salt and seed, so the new blob is exactly as long as the old
  // one.
  Bytes out(blob.size());
  std::uint32_t length = static_cast<std::uint32_t>(out.size() - 1);
  // Too little room is reported with the needed size, which the next two calls then use as their
  // length.
  EXPECT_EQ(change(kPassphrase, &out, &length), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, blob.size());
  // A wrong current passphrase gives QN_BAD_PASSPHRASE here, not the unwrap status a login would
  // give.
  EXPECT_EQ(change("not the passphrase", &out, &length), QN_BAD_PASSPHRASE);
  ASSERT_EQ(change(kPassphrase, &out, &length), QN_OK);
  EXPECT_FALSE(decompose_blob(kPassphrase, kUserId, out).has_value());
  const auto opened = decompose_blob(next, kUserId, out);
  ASSERT_TRUE(opened.has_value());
  // Byte 1 of the inner record is the role, carried over unchanged.
  EXPECT_EQ(opened->inner[1], 'S');

  // The user stays logged in, and the next logout writes under the new passphrase too.
  std::uint8_t role = 0;
  EXPECT_EQ(QN_Get_Role(session_, &role), QN_OK);
  // Logout wraps under the blob key held in the session, so the change must have replaced that key
  // and not only written a blob.
  const Bytes written = logout();
  EXPECT_TRUE(decompose_blob(next, kUserId, written).has_value());
  ASSERT_EQ(login(written, next), QN_OK);
}

// The counterpart of the change above: after a refusal the session must still hold the old blob
// key.
TEST_F(Login, AFailedPassphraseChangeKeepsTheOldPassphrase) {
  ASSERT_EQ(login(user_blob(ecc_inner(kP256, 'U', counting(32, 2)))), QN_OK);
  const std::string wrong = "not the passphrase";
  const std::string next = "a new passphrase";
  // More than the blob needs, so the call gets past the room check to the passphrase.
  Bytes out(400);
  std::uint32_t length = 400;
  EXPECT_EQ(QN_Set_User_Passphrase(session_, reinterpret_cast<const std::uint8_t*>(kUserId.data()),
                                   static_cast<std::uint32_t>(kUserId.size()),
                                   reinterpret_cast<const std::uint8_t*>(wrong.data()),
                                   static_cast<std::uint32_t>(wrong.size()),
                                   reinterpret_cast<const std::uint8_t*>(next.data()),
                                   static_cast<std::uint32_t>(next.size()), out.data(), &length),
            QN_BAD_PASSPHRASE);
  const Bytes written = logout();
  EXPECT_TRUE(decompose_blob(kPassphrase, kUserId, written).has_value());
  // The replacement must not have taken hold in any part; this is also an unwrap failure, but one
  // is far from the limit.
  EXPECT_EQ(login(written, next), QN_UNWRAP_INTEGRITY_MISMATCH);
  EXPECT_EQ(login(written), QN_OK);
}

// Logout draws a new salt and seed. If the generator repeats itself there, the export must fail
// and the whole module must be wiped, not just this session.
TEST_F(Login, ARepeatedDrawWhileWritingTheBlobWipesTheModule) {
  ASSERT_EQ(login(user_blob(ecc_inner(kP256, 'U', counting(32, 2)))), QN_OK);
  std::uint32_t length = 0;
  ASSERT_EQ(QN_Logout(session_, nullptr, &length), QN_BUFFER_TOO_SMALL);
  Bytes out(length);
  // Set up after the sizing call, so that the repeated draw falls into the call that writes the
  // blob.
  ASSERT_TRUE(repeat_next_draw(session(), *quillon::sig::user_ecc_private_key(session())));
  EXPECT_EQ(QN_Logout(session_, out.data(), &length), QN_RNG_TEST_FAILED);
  // No session is open any more, so session() must not be used from here on.
  EXPECT_EQ(quillon::core::open_session_count(), 0u);
}

// Too little room must not end the login, while a successful logout has to clear all that belonged
// to the user.
TEST_F(Login, LogoutOneByteShortKeepsTheUserAndFreesKeysAfterwards) {
  const Bytes blob =
      compose_blob(kPassphrase, kUserId, 0x80, 4, counting(32, 1), ecc_inner(kP256, 'U', {}));
  ASSERT_EQ(login(blob), QN_OK);
  const Bytes key_salt = counting(16, 9);
  std::uint32_t slot = 0;
  // A key slot made during the login, used below to see that logout frees it.
  ASSERT_EQ(QN_Generate_Key_Passphrase(session_, kPassphrase.data(),
                                       static_cast<std::uint32_t>(kPassphrase.size()),
                                       key_salt.data(), 16, 128, 4, &slot),
            QN_OK);
  std::uint32_t length = 0;
  ASSERT_EQ(QN_Logout(session_, nullptr, &length), QN_BUFFER_TOO_SMALL);
  Bytes out(length);
  // One byte below the needed size, the closest failing value. The refused call restores the
  // length, so the call after it can succeed.
  --length;
  EXPECT_EQ(QN_Logout(session_, out.data(), &length), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, out.size());
  EXPECT_EQ(QN_Logout(session_, out.data(), &length), QN_OK);
  // The session is still open, so this status is about the slot.
  EXPECT_EQ(QN_Delete_Key(session_, static_cast<std::int32_t>(slot)), QN_NOT_IN_USE);
  EXPECT_EQ(session().role, 'Z');
  EXPECT_FALSE(session().public_key.present());
  EXPECT_FALSE(session().ecc_private_key.present());
  const Bytes zeros(32, 0);
  // Both copies of the blob key must be overwritten with zeros, not merely marked unused.
  EXPECT_EQ(Bytes(session().blob_key, session().blob_key + 32), zeros);
  EXPECT_EQ(Bytes(session().recovered_blob_key, session().recovered_blob_key + 32), zeros);
}

// Shows that login installs a working RSA private key, and that logout writes the same keys back.
TEST_F(Login, RsaUserSignsWithTheBlobsKeyAndLogoutWritesTheSameKeys) {
  const rsa_t::PkeyPtr pkey = rsa_t::openssl_generate(512, 65537);
  const Bytes inner = rsa_inner(200, 'U', pkey.get(), counting(20, 4));
  ASSERT_EQ(login(user_blob(inner)), QN_OK);
  std::uint32_t method = 0;
  EXPECT_EQ(QN_Get_Public_Key_Method(session_, &method), QN_OK);
  EXPECT_EQ(method, 200u);

  // The installed private key signs; OpenSSL verifies with the user's public key.
  const Bytes digest = counting(20, 9);
  // A 512-bit modulus gives a signature of 64 bytes.
  Bytes signature(64);
  std::uint32_t length = 64;
  ASSERT_EQ(QN_Sign(session_, digest.data(), 20, signature.data(), &length), QN_OK);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey.get(), nullptr);
  EVP_PKEY_verify_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  // With SHA-1 set, OpenSSL expects the 20-byte digest inside the PKCS #1 encoding that names the
  // hash, so QN_Sign must have added that encoding to the bare digest.
  EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1());
  EXPECT_EQ(EVP_PKEY_verify(ctx, signature.data(), length, digest.data(), digest.size()), 1);
  EVP_PKEY_CTX_free(ctx);

  const Bytes written = logout();
  const auto opened = decompose_blob(kPassphrase, kUserId, written);
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(opened->inner.size(), inner.size());
  // RSA key fields vary in length, so the end of the keys is found from the back, by leaving off
  // the 20-byte seed.
  const std::size_t keys_end = inner.size() - 20;
  EXPECT_EQ(to_hex(opened->inner.data(), keys_end), to_hex(inner.data(), keys_end));
  EXPECT_NE(opened->inner, inner);
  EXPECT_EQ(login(written), QN_OK);
}

// The key fields differ in width from method to method. Leaving off the 32-byte seed at the end
// compares everything else without knowing those widths.
TEST_F(Login, UsersOfEachCurveKindLogInAndOut) {
  for (const std::uint8_t method : {100, 111, 120, 135, 141}) {
    const Bytes inner = ecc_inner(method, 'U', counting(32, 6));
    ASSERT_EQ(login(user_blob(inner)), QN_OK) << int{method};
    const Bytes written = logout();
    const auto opened = decompose_blob(kPassphrase, kUserId, written);
    ASSERT_TRUE(opened.has_value());
    ASSERT_EQ(opened->inner.size(), inner.size());
    EXPECT_EQ(Bytes(opened->inner.begin(), opened->inner.end() - 32),
              Bytes(inner.begin(), inner.end() - 32))
        << int{method};
    ASSERT_EQ(login(written), QN_OK) << int{method};
    static_cast<void>(logout());
  }
}

// A role 'D' session may set up another method; its logout still writes the user's own
// method with the user's keys, so the blob opens again.
TEST_F(Login, LogoutAfterAMethodChangeWritesTheUsersOwnMethod) {
  const Bytes inner = ecc_inner(kP256, 'D', counting(32, 2));
  ASSERT_EQ(login(user_blob(inner)), QN_OK);
  // From here the session's method differs from the one the user logged in with, which is the
  // state the logout has to cope with.
  ASSERT_EQ(QN_Set_Public_Key_Method(session_, 120), QN_OK);
  const Bytes written = logout();
  const auto opened = decompose_blob(kPassphrase, kUserId, written);
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(opened->inner.size(), inner.size());
  EXPECT_EQ(Bytes(opened->inner.begin(), opened->inner.end() - 32),
            Bytes(inner.begin(), inner.end() - 32));
  ASSERT_EQ(login(written), QN_OK);
  std::uint32_t method = 0;
  // The login brings back the user's own method in place of the 120 set before.
  EXPECT_EQ(QN_Get_Public_Key_Method(session_, &method), QN_OK);
  EXPECT_EQ(method, kP256);
}

// Adds a second user, for whom the logged-in user of the session issues a blob.
class KeyMaterial : public Login {
 protected:
  const std::string bob_ = "bob@example.org";
  const std::string bob_passphrase_ = "bob's own passphrase";

  // Generates a pair under the session's current method and returns its private slot. The 65 bytes
  // are a method byte and a 64-byte point, so this suits method 125 only.
  std::uint32_t new_pair(Bytes* blob) {
    std::uint32_t slot = 0;
    blob->assign(65, 0);
    std::uint32_t length = 65;
    EXPECT_EQ(QN_Generate_Key_Pair(session_, &slot, blob->data(), &length), QN_OK);
    return slot;
  }
  // Calls twice, for the size and then for the blob. Any other error comes back from the first
  // call, so tests of bad arguments get their status from there and leave *out untouched.
  std::int32_t material(std::uint32_t slot, const Bytes* public_blob, std::uint32_t salt_length,
                        Bytes* out, const std::string& passphrase) {
    std::uint32_t length = 0;
    const auto call = [&](std::uint8_t* target) {
      return QN_Generate_Key_Material(
          session_, slot, 'U', 4, public_blob != nullptr ? public_blob->data() : nullptr,
          public_blob != nullptr ? static_cast<std::uint32_t>(public_blob->size()) : 0,
          reinterpret_cast<const std::uint8_t*>(bob_.data()),
          static_cast<std::uint32_t>(bob_.size()),
          reinterpret_cast<const std::uint8_t*>(passphrase.data()),
          static_cast<std::uint32_t>(passphrase.size()), salt_length, target, &length);
    };
    const std::int32_t sizing = call(nullptr);
    if (sizing != QN_BUFFER_TOO_SMALL) return sizing;
    out->assign(length, 0);
    const std::int32_t status = call(out->data());
    EXPECT_EQ(length, out->size());
    return status;
  }
  // Reads the raw key bytes from the session's store to compare them with the blob. The slot must
  // be in use.
  Bytes slot_key(std::uint32_t slot) {
    const auto index = static_cast<std::int32_t>(slot);
    return Bytes(session().keys.bytes(index),
                 session().keys.bytes(index) + session().keys.length(index));
  }
};

// Role 'D' issues a blob for another user, with the private key from a slot and the public key it
// was given.
TEST_F(KeyMaterial, RoleDWritesTheGivenPublicKeyAndTheBlobLogsIn) {
  ASSERT_EQ(login(user_blob(ecc_inner(kP256, 'D', counting(32, 2)))), QN_OK);
  Bytes pub;
  const std::uint32_t slot = new_pair(&pub);
  Bytes out;
  ASSERT_EQ(material(slot, &pub, 32, &out, bob_passphrase_), QN_OK);
  // S + floor((L + 2L + S + 3) / 8) * 8 + 18 with L = 32, S = 32.
  EXPECT_EQ(out.size(), 32u + 128 + 18);
  const auto opened = decompose_blob(bob_passphrase_, bob_, out);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->size_code, 0x80);
  EXPECT_EQ(opened->hash_id, 4);
  EXPECT_EQ(opened->salt.size(), 32u);
  // Method, role, private key, the public point without its leading method byte, and the seed
  // length, which equals the salt length asked for. The seed is random, so the comparison stops
  // before it.
  Bytes expected = {kP256, 'U'};
  append(expected, slot_key(slot));
  append(expected, Bytes(pub.begin() + 1, pub.end()));
  expected.push_back(32);
  ASSERT_EQ(opened->inner.size(), expected.size() + 32);
  EXPECT_EQ(Bytes(opened->inner.begin(), opened->inner.begin() + expected.size()), expected);

  // Bob logs in with it on a session of his own.
  std::uint32_t other = 0;
  // A separate session is needed because the first one still has its role 'D' user logged in.
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &other), QN_OK);
  ASSERT_EQ(login_with(static_cast<std::int32_t>(other), out, bob_passphrase_, bob_), QN_OK);
  std::uint8_t role = 0;
  EXPECT_EQ(QN_Get_Role(static_cast<std::int32_t>(other), &role), QN_OK);
  EXPECT_EQ(role, 'U');
}

TEST_F(KeyMaterial, RoleSWritesTheSessionsOwnPublicKey) {
  ASSERT_EQ(login(user_blob(ecc_inner(kP256, 'S', counting(32, 2)))), QN_OK);
  Bytes pub;
  const std::uint32_t slot = new_pair(&pub);
  Bytes out;
  ASSERT_EQ(material(slot, nullptr, 16, &out, bob_passphrase_), QN_OK);
  const auto opened = decompose_blob(bob_passphrase_, bob_, out);
  ASSERT_TRUE(opened.has_value());
  // Bytes 34 to 97 hold the public point. It must be that of the session's user, not that of the
  // pair just generated.
  EXPECT_EQ(Bytes(opened->inner.begin() + 2 + 32, opened->inner.begin() + 2 + 96),
            openssl_public_point(kP256, test_scalar(kP256)));
}

// Each call has one thing wrong, next to a valid call with the longest salt.
TEST_F(KeyMaterial, RefusesWhatNoLoginCouldOpen) {
  ASSERT_EQ(login(user_blob(ecc_inner(kP256, 'D', counting(32, 2)))), QN_OK);
  Bytes pub;
  const std::uint32_t slot = new_pair(&pub);
  Bytes out;
  // One byte below the shortest salt allowed for key material, although a login accepts blobs with
  // shorter salts.
  EXPECT_EQ(material(slot, &pub, 15, &out, bob_passphrase_), QN_BAD_ARGUMENT);
  // The salt and seed lengths are one byte each in the blob.
  EXPECT_EQ(material(slot, &pub, 256, &out, bob_passphrase_), QN_BAD_ARGUMENT);
  EXPECT_EQ(material(slot, &pub, 255, &out, bob_passphrase_), QN_OK);
  // Only a signer may leave out the public key; role 'D' has to name one.
  EXPECT_EQ(material(slot, nullptr, 32, &out, bob_passphrase_), QN_BAD_ARGUMENT);
  EXPECT_EQ(material(slot, &pub, 32, &out, "7 bytes"), QN_BAD_PASSPHRASE);
  // A public key blob shorter than its method's key part, or of another size.
  const Bytes short_blob(pub.begin(), pub.end() - 1);
  EXPECT_EQ(material(slot, &short_blob, 32, &out, bob_passphrase_), QN_BAD_ARGUMENT);
  Bytes k283(73, 1);
  // The first byte names method 120, while the slot's key was made under 125.
  k283[0] = 120;
  EXPECT_EQ(material(slot, &k283, 32, &out, bob_passphrase_), QN_BAD_ARGUMENT);
  EXPECT_EQ(material(slot + 1, &pub, 32, &out, bob_passphrase_), QN_NOT_IN_USE);
  static_cast<void>(logout());

  ASSERT_EQ(login(user_blob(ecc_inner(kP256, 'U', counting(32, 2)))), QN_OK);
  std::uint32_t key = 0;
  // The slot check precedes the role check, so role 'U' needs a slot in use for QN_WRONG_ROLE to
  // show. Logout has freed the earlier one.
  ASSERT_EQ(QN_Generate_Key(session_, 128, &key), QN_OK);
  EXPECT_EQ(material(key, &pub, 32, &out, bob_passphrase_), QN_WRONG_ROLE);
}

// RSA fields have no fixed width, so each is preceded by its length in the record.
TEST_F(KeyMaterial, RsaMaterialCarriesTheSlotsFormAndTheGivenPublicKey) {
  ASSERT_EQ(login(user_blob(ecc_inner(kP256, 'D', counting(32, 2)))), QN_OK);
  // The pair is generated under the session's current method, so it has to be set to the RSA one
  // first.
  ASSERT_EQ(QN_Set_Public_Key_Method(session_, 200), QN_OK);
  // One method byte and 70 bytes of public key, of which 64 are the modulus.
  Bytes pub(71);
  std::uint32_t length = 71;
  std::uint32_t slot = 0;
  ASSERT_EQ(QN_Generate_Key_Pair(session_, &slot, pub.data(), &length), QN_OK);
  Bytes out;
  ASSERT_EQ(material(slot, &pub, 32, &out, bob_passphrase_), QN_OK);
  // Private field: slot length + 2; public field: modulus bytes + 8.
  const std::size_t private_field = slot_key(slot).size() + 2;
  // Method and role, the private field, 72 bytes of public field (a 2-byte length and 70 bytes of
  // key), the seed length and a 32-byte seed.
  const std::size_t inner = 2 + private_field + 64 + 8 + 1 + 32;
  EXPECT_EQ(out.size(), 32 + (inner / 8) * 8 + 18);
  const auto opened = decompose_blob(bob_passphrase_, bob_, out);
  ASSERT_TRUE(opened.has_value());
  Bytes expected = {200, 'U'};
  // Both lengths are two bytes, low byte first.
  append(expected, le(static_cast<std::uint32_t>(slot_key(slot).size()), 2));
  append(expected, slot_key(slot));
  append(expected, le(70, 2));
  append(expected, Bytes(pub.begin() + 1, pub.end()));
  expected.push_back(32);
  ASSERT_EQ(opened->inner.size(), expected.size() + 32);
  EXPECT_EQ(Bytes(opened->inner.begin(), opened->inner.begin() + expected.size()), expected);

  std::uint32_t other = 0;
  ASSERT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &other), QN_OK);
  // A login on a fresh session shows that the slot's stored form is one the login can parse, and
  // that it sets the method to 200.
  ASSERT_EQ(login_with(static_cast<std::int32_t>(other), out, bob_passphrase_, bob_), QN_OK);
  std::uint32_t method = 0;
  EXPECT_EQ(QN_Get_Public_Key_Method(static_cast<std::int32_t>(other), &method), QN_OK);
  EXPECT_EQ(method, 200u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
