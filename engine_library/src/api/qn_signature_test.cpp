/*
 * Tests the signature exports with real key pairs on ECC and RSA methods. open_user creates a
 * session holding a user's keys and returns the public key blob; sign and sign_public_key ask for
 * the output size before producing the output, and verify hands back the bare status. The
 * parameterized tests cover round trips, damaged input, parallel verification and a two-step
 * certificate chain, while CheckOrder combines faults to show which one is reported first.
 * open_user picks its path by whether session 0 exists, so the tests finish with QN_Zeroize.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <thread>
#include <vector>

#include "core/module.h"
#include "core/session_testing.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "random/seeded_draw_source.h"
#include "rsa/rsa_openssl_test_util.h"
#include "sig/ecdsa.h"
#include "sig/session_keys.h"
#include "sig/test_curves.h"

namespace {
namespace VAULDER_UNITY_ID {

using Bytes = std::vector<uint8_t>;
namespace sig = quillon::sig;

// Opens a session with role 'U' and a user of `method` whose key pair is made here (ECC: a
// seeded scalar; RSA: an OpenSSL key); returns the session and the user's public key blob.
int32_t open_user(uint32_t method, uint64_t seed, Bytes* blob) {
  uint32_t index = 0;
  // The first user gets its session from the test helper. Later users are opened beside it with
  // QN_Initialize, so their role and login state have to be set by hand.
  if (quillon::core::find_session(0) == nullptr) {
    EXPECT_EQ(quillon::core::testing::open_user_session(&index), QN_OK);
  } else {
    EXPECT_EQ(QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index), QN_OK);
    EXPECT_TRUE(quillon::core::testing::set_role(static_cast<int32_t>(index), 'U'));
    EXPECT_TRUE(quillon::core::testing::set_logged_in(static_cast<int32_t>(index), true));
  }
  const auto session = static_cast<int32_t>(index);
  QN_Session& s = *quillon::core::find_session(session);
  // This must come before the key code, because the ECC branch reads its curve from the method
  // context. The blob starts with the method byte, and each branch appends its own key part.
  EXPECT_EQ(quillon::pk::set_up_method(s, method), QN_OK);
  *blob = {static_cast<uint8_t>(method)};
  if (method >= 200) {
    // OpenSSL makes a fresh key on each call and the seed is not used, so RSA keys differ between
    // runs while ECC keys repeat.
    auto pkey = quillon::rsa::testing::openssl_generate(method == 200 ? 512 : 1024, 65537);
    const quillon::rsa::PrivateKey key = quillon::rsa::testing::from_openssl(pkey.get());
    Bytes form(quillon::rsa::private_form_length(key));
    EXPECT_TRUE(quillon::rsa::write_private_form(key, form));
    EXPECT_EQ(sig::set_user_rsa_private_key(s, form), QN_OK);
    Bytes part(quillon::rsa::public_form_length(key.public_key()));
    EXPECT_TRUE(quillon::rsa::write_public_form(key.public_key(), part));
    blob->insert(blob->end(), part.begin(), part.end());
  } else {
    const quillon::ec::Curve& curve = *quillon::pk::method_context(s)->curve;
    quillon::random::SeededDrawSource rng(seed);
    quillon::math::BigInt d;
    EXPECT_EQ(rng.draw(curve.order(), d), QN_OK);
    // The scalar is padded to the full coordinate length, so a small d still yields a private key
    // of fixed width.
    Bytes scalar(curve.coordinate_length());
    EXPECT_TRUE(d.to_bytes_padded(scalar));
    EXPECT_EQ(sig::set_user_ecc_private_key(s, scalar), QN_OK);
    quillon::ec::Point q;
    curve.multiply_base(q, d);
    // The key part holds both coordinates at full width. For P-256 that is 2 * 32 = 64 bytes,
    // which makes the whole blob 65 bytes long.
    Bytes part(2 * curve.coordinate_length());
    EXPECT_TRUE(sig::write_public_point(curve, q, part));
    blob->insert(blob->end(), part.begin(), part.end());
  }
  EXPECT_EQ(sig::set_user_public_key(s, *blob), QN_OK);
  return session;
}

Bytes sign(int32_t session, const Bytes& digest) {
  uint32_t length = 0;
  // QN_Sign checks the room before the signature pointer, so a null buffer with length 0 yields
  // the needed size instead of a pointer error.
  EXPECT_EQ(QN_Sign(session, digest.data(), static_cast<uint32_t>(digest.size()), nullptr, &length),
            QN_BUFFER_TOO_SMALL);
  Bytes out(length);
  EXPECT_EQ(
      QN_Sign(session, digest.data(), static_cast<uint32_t>(digest.size()), out.data(), &length),
      QN_OK);
  EXPECT_EQ(length, out.size());
  return out;
}

int32_t verify(int32_t session, const Bytes& blob, const Bytes& digest, const Bytes& signature) {
  return QN_Verify(session, blob.data(), static_cast<uint32_t>(blob.size()), digest.data(),
                   static_cast<int32_t>(digest.size()), signature.data(),
                   static_cast<uint32_t>(signature.size()));
}

// Every method a session can use sets up; an RSA method builds no curve.
bool set_up(uint32_t method) {
  return method >= QN_METHOD_RSA512 || quillon::sig::make_test_method(method) != nullptr;
}

class SignatureExportTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { ASSERT_TRUE(set_up(GetParam())) << "method set-up failed"; }
  // GoogleTest runs this even when a fatal assertion ends the test early, so sessions are not left
  // over to change the path open_user takes in the next test.
  void TearDown() override { static_cast<void>(QN_Zeroize()); }
};

TEST_P(SignatureExportTest, SignVerifyAndRefuseShortBlobs) {
  const uint32_t method = GetParam();
  const bool rsa = method >= 200;
  Bytes blob;
  const int32_t session = open_user(method, method, &blob);
  const size_t part = blob.size() - 1;
  // An ECC signature is as long as the two coordinates, 64 bytes for P-256. The RSA key part is 6
  // bytes longer than the signature, so RSA-512 has a 70-byte part and a 64-byte signature.
  const size_t signature_size = rsa ? part - 6 : part;

  const Bytes digest(20, 0x3C);
  uint32_t length = 0;
  EXPECT_EQ(QN_Sign(session, digest.data(), 20, nullptr, &length), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, signature_size);
  const Bytes signature = sign(session, digest);
  EXPECT_EQ(verify(session, blob, digest, signature), QN_OK);

  Bytes changed = digest;
  changed[0] ^= 0x01;
  EXPECT_EQ(verify(session, blob, changed, signature),
            rsa ? QN_RSA_SIGNATURE_MISMATCH : QN_CHECK_FAILED);
  // Every blob shorter than its key part, and an unknown method byte, are refused unread.
  for (uint32_t cut = 0; cut < blob.size(); ++cut) {
    ASSERT_EQ(QN_Verify(session, blob.data(), cut, digest.data(), 20, signature.data(),
                        static_cast<uint32_t>(signature.size())),
              QN_BAD_ARGUMENT)
        << cut;
  }
  Bytes unknown = blob;
  // No key part length is known for method byte 99, so the blob is refused although its size and
  // contents are otherwise right.
  unknown[0] = 99;
  EXPECT_EQ(verify(session, unknown, digest, signature), QN_BAD_ARGUMENT);
  if (rsa) {
    // Offering full room makes the digest length the only fault. RSA signing needs a DigestInfo
    // prefix that matches the length, and 21 bytes has none; ECDSA has no such prefix, so the case
    // is limited to RSA.
    length = static_cast<uint32_t>(signature_size);
    Bytes out(signature_size);
    EXPECT_EQ(QN_Sign(session, digest.data(), 21, out.data(), &length), QN_BAD_ARGUMENT);
    EXPECT_EQ(verify(session, blob, Bytes(21), signature), QN_BAD_ARGUMENT);
  }

  // The blob belongs to the user's key; another key's blob does not.
  EXPECT_EQ(QN_Validate_Public_Key(session, -1, blob.data(), static_cast<uint32_t>(blob.size())),
            QN_OK);
  Bytes other_blob;
  // The next seed gives the second ECC user a different key. Its session still verifies the first
  // user's signature, because QN_Verify takes the key from the blob and not from the logged-in
  // user. QN_Validate_Public_Key compares the blob with the user's own key for ECC only and
  // answers QN_OK for RSA without reading it.
  const int32_t other = open_user(method, method + 1, &other_blob);
  EXPECT_EQ(verify(other, blob, digest, signature), QN_OK);
  EXPECT_EQ(QN_Validate_Public_Key(session, -1, other_blob.data(),
                                   static_cast<uint32_t>(other_blob.size())),
            rsa ? QN_OK : QN_POINT_NOT_ON_CURVE);
}

// P-256, K-283, RSA-512 and RSA-1024.
// QN_Verify only reads its session: calls of it alone may run on several threads at once, each
// giving the status it gives on its own (valid and damaged signatures mixed).
TEST_P(SignatureExportTest, ConcurrentVerificationsGiveTheSequentialResults) {
  Bytes blob;
  const int32_t session = open_user(GetParam(), GetParam() + 7, &blob);
  std::vector<Bytes> digests;
  std::vector<Bytes> signatures;
  for (int i = 0; i < 24; ++i) {
    digests.push_back(Bytes(20, static_cast<uint8_t>(i)));
    signatures.push_back(sign(session, digests.back()));
    // Entries 2, 7, 12, 17 and 22 get one flipped bit in the middle byte. Signing is finished
    // before any thread starts, since it draws from the session's generator and is not part of the
    // read-only claim.
    if (i % 5 == 2) signatures.back()[signatures.back().size() / 2] ^= 0x10;
  }
  std::vector<int32_t> alone;
  for (size_t i = 0; i < digests.size(); ++i) {
    alone.push_back(verify(session, blob, digests[i], signatures[i]));
  }
  // These two checks make sure the reference list holds both outcomes; otherwise the comparison at
  // the end could pass with every status the same.
  EXPECT_EQ(alone[0], QN_OK);
  EXPECT_NE(alone[2], QN_OK);
  // The result lists have their full size before the threads start. Each thread writes only to its
  // own list, so no lock is needed and nothing is reallocated.
  std::vector<std::vector<int32_t>> together(4, std::vector<int32_t>(digests.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < together.size(); ++t) {
    // t is captured by value because the loop changes it while the threads run; the vectors
    // captured by reference outlive the joins.
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < digests.size(); ++k) {
        // The threads start at entries 0, 5, 10 and 15, so different signatures tend to be checked
        // at the same moment. Storing each status under i keeps the lists comparable with the
        // sequential one.
        const size_t i = (k + 5 * t) % digests.size();
        together[t][i] = verify(session, blob, digests[i], signatures[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<int32_t>& statuses : together) EXPECT_EQ(statuses, alone);
}

INSTANTIATE_TEST_SUITE_P(Methods, SignatureExportTest, ::testing::Values(125u, 120u, 200u, 210u));

TEST(SignatureExports, CheckOrder) {
  Bytes blob;
  const int32_t session = open_user(125, 5, &blob);
  const Bytes digest(32, 1);
  Bytes out(64);
  uint32_t length = 64;
  EXPECT_EQ(QN_Sign(session + 1, digest.data(), 32, out.data(), &length), QN_NOT_IN_USE);
  ASSERT_TRUE(quillon::core::testing::set_role(session, 'S'));
  // The role is already wrong here, yet the null length pointer is reported, which places that
  // check before the role check in QN_Sign.
  EXPECT_EQ(QN_Sign(session, digest.data(), 32, out.data(), nullptr), QN_NULL_POINTER);
  EXPECT_EQ(QN_Sign(session, digest.data(), 32, out.data(), &length), QN_WRONG_ROLE);
  EXPECT_EQ(verify(session, blob, digest, out), QN_WRONG_ROLE);
  ASSERT_TRUE(quillon::core::testing::set_active(session, false));
  EXPECT_EQ(verify(session, blob, digest, out), QN_WRONG_ROLE);  // the role before active
  ASSERT_TRUE(quillon::core::testing::set_role(session, 'U'));
  EXPECT_EQ(verify(session, blob, digest, out), QN_SESSION_NOT_ACTIVE);
  // The session is inactive and the length pointer is null, so this shows that the active check
  // comes first of the two.
  EXPECT_EQ(QN_Sign(session, digest.data(), 32, out.data(), nullptr), QN_SESSION_NOT_ACTIVE);
  ASSERT_TRUE(quillon::core::testing::set_active(session, true));
  // length still offers the 64 bytes a P-256 signature needs, so the call gets past the room check
  // and fails on the null buffer.
  EXPECT_EQ(QN_Sign(session, digest.data(), 32, nullptr, &length), QN_NULL_POINTER);
  EXPECT_EQ(QN_Sign_Public_Key(session, blob.data(), 65, nullptr, 0, out.data(), &length),
            QN_WRONG_ROLE);
  EXPECT_EQ(QN_Validate_Public_Key(session, 3, blob.data(), 65), QN_NOT_IN_USE);
  // A plain TEST has no fixture to clean up, so the sessions are cleared by hand.
  static_cast<void>(QN_Zeroize());
}

// The certifier is user A; user B (role 'S') certifies a third key with A's certificate of
// B's key as extra data; A checks the chain.
class ChainExportTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { ASSERT_TRUE(set_up(GetParam())) << "method set-up failed"; }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }
};

Bytes sign_public_key(int32_t session, const Bytes& blob, const Bytes& extra) {
  uint32_t length = 0;
  EXPECT_EQ(QN_Sign_Public_Key(session, blob.data(), static_cast<uint32_t>(blob.size()),
                               extra.data(), static_cast<uint32_t>(extra.size()), nullptr, &length),
            QN_BUFFER_TOO_SMALL);
  Bytes out(length);
  EXPECT_EQ(
      QN_Sign_Public_Key(session, blob.data(), static_cast<uint32_t>(blob.size()), extra.data(),
                         static_cast<uint32_t>(extra.size()), out.data(), &length),
      QN_OK);
  return out;
}

TEST_P(ChainExportTest, SignedKeyChainVerifiesUpToTheOwnKey) {
  const uint32_t method = GetParam();
  Bytes a_blob;
  Bytes b_blob;
  Bytes c_blob;
  const int32_t a = open_user(method, 1, &a_blob);
  const int32_t b = open_user(method, 2, &b_blob);
  // Only the third user's blob is needed, as the key to be certified; its session takes no further
  // part.
  static_cast<void>(open_user(method, 3, &c_blob));
  ASSERT_TRUE(quillon::core::testing::set_role(a, 'S'));
  ASSERT_TRUE(quillon::core::testing::set_role(b, 'S'));

  const Bytes b_certificate = sign_public_key(a, b_blob, {});
  // With no extra data, the certificate is longer than the blob by just the signature. For P-256
  // that is 129 - 65 = 64 bytes.
  const size_t signature = b_certificate.size() - b_blob.size();
  // The extra data is B's blob followed by A's signature over it, 129 bytes for P-256. The
  // finished chain then has 129 + 129 = 258 bytes.
  Bytes extra = b_blob;
  extra.insert(extra.end(), b_certificate.end() - static_cast<long>(signature),
               b_certificate.end());
  const Bytes chain = sign_public_key(b, c_blob, extra);

  EXPECT_EQ(QN_Verify_Signed_Public_Key(a, chain.data(), static_cast<uint32_t>(chain.size())),
            QN_WRONG_ROLE);
  // A needed role 'S' to certify B's key but must be 'U' to verify. The chain has to end at A's
  // own public key, which the export takes from the session.
  ASSERT_TRUE(quillon::core::testing::set_role(a, 'U'));
  EXPECT_EQ(QN_Verify_Signed_Public_Key(a, chain.data(), static_cast<uint32_t>(chain.size())),
            QN_OK);
  EXPECT_EQ(QN_Verify_Signed_Public_Key(a, chain.data(), static_cast<uint32_t>(chain.size() - 1)),
            QN_BAD_ARGUMENT);
  Bytes tampered = chain;
  // The length and the method byte stay intact, so the chain still reads and the failure must come
  // from the signature check, unlike the cut chain above.
  tampered[3] ^= 0x20;
  EXPECT_EQ(QN_Verify_Signed_Public_Key(a, tampered.data(), static_cast<uint32_t>(chain.size())),
            method >= 200 ? QN_RSA_SIGNATURE_MISMATCH : QN_CHECK_FAILED);
  Bytes other_method = c_blob;
  // The replacement byte must differ from the signer's method: 210 for the RSA-512 run, 105 for
  // the ECC runs. The 1000-byte buffer keeps a lack of room from being reported first.
  other_method[0] = method >= 200 ? 210 : 105;
  uint32_t length = 1000;
  Bytes out(length);
  EXPECT_EQ(QN_Sign_Public_Key(b, other_method.data(), static_cast<uint32_t>(other_method.size()),
                               nullptr, 0, out.data(), &length),
            QN_BAD_ARGUMENT);
}

INSTANTIATE_TEST_SUITE_P(Methods, ChainExportTest, ::testing::Values(125u, 120u, 200u));

}  // namespace VAULDER_UNITY_ID
}  // namespace
