// Signatures on the engine library: signing and verifying, what the signed message covers,
// and the cached verification with its fallback to a full verification.
#include "engine/objects/digital_signature.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>

#include "engine/crypto/signature_checks.h"
#include "engine/crypto/testing/recording_quillon.h"
#include "engine/objects/signature_verdicts.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/serialization/byte_order.h"

namespace vaulder {

namespace {

using crypto_objects_test::bytes;
using crypto_objects_test::bytes_of;
using crypto_objects_test::read_object;
using crypto_objects_test::write_object;
using vaulder::test_support::log_capture;

constexpr int32_t kLevel = 2;
constexpr int64_t kCreated = 1700000000;

// The record read back from its own serialized form; the second write gives the same bytes.
std::unique_ptr<vaulder_digital_signature> round_trip(vaulder_digital_signature& record) {
  const bytes written = write_object(record);
  auto copy = read_object<vaulder_digital_signature>(written);
  EXPECT_EQ(write_object(*copy), written);
  return copy;
}

// One user: a manager session with a signing key pair and a cached-verification key.
struct account {
  explicit account(const std::string& user_name) : name(user_name) {
    manager.initialize_session();
    ClearBuffer blob;
    manager.make_asymmetric_key(ClearBuffer("key passphrase"), kLevel, public_key, blob,
                                signing_key);
    manager.make_symmetric_key(signing_key, cache_key);
  }
  recording_quillon::watch watch{&manager};
  vaulder_crypto_manager manager{0};
  std::string name;
  ClearBuffer public_key;
  vaulder_digital_signature::asymmetric_reference signing_key;
  vaulder_digital_signature::symmetric_reference cache_key;
};

long verify_calls(const recording_quillon::record& record) {
  return recording_quillon::CountCalls(record, "verify");
}

long hmac_calls(const recording_quillon::record& record) {
  return recording_quillon::CountCalls(record, "hmac_init");
}

class DigitalSignatureTest : public ::testing::Test {
 protected:
  DigitalSignatureTest() { digest_ = ClearBuffer("the data digest of some record"); }

  // A signature by `signer` over digest_ as a record stores it.
  std::unique_ptr<vaulder_digital_signature> signed_by(account& signer, int32_t kind = 0) {
    vaulder_digital_signature signature;
    signature.sign(signer.manager, signer.name, kLevel, signer.signing_key, 0, "Office", kCreated,
                   digest_, kind);
    return round_trip(signature);
  }

  recording_quillon::scope record_;
  ClearBuffer digest_;
};

TEST_F(DigitalSignatureTest, VerifiesOverExactlyTheSignedFields) {
  account alice("alice");
  account bob("bob");
  auto signature = signed_by(alice, 2);
  EXPECT_TRUE(signature->verify(bob.manager, kLevel, alice.public_key, digest_));
  log_capture log;
  EXPECT_FALSE(signature->verify(bob.manager, kLevel, bob.public_key, digest_));
  EXPECT_EQ(log_capture::lines(),
            std::vector<std::string>{"vaulder_digital_signature::verify: invalid signature"});
  EXPECT_FALSE(
      signature->verify(bob.manager, kLevel, alice.public_key, ClearBuffer("another digest")));

  // Altering a signed field after signing breaks the signature; the cache fields are not
  // signed.
  const bytes written = write_object(*signature);
  const struct {
    const char* name;
    bytes from;
    bytes to;
    bool verifies;
  } alterations[] = {
      // key index 0, kind 2, then the time 1700000000 (00 F1 53 65 00 00 00 00)
      {"kind", {0x00, 0x02, 0x00, 0xF1, 0x53, 0x65}, {0x00, 0x01, 0x00, 0xF1, 0x53, 0x65}, false},
      {"time", {0x02, 0x00, 0xF1, 0x53, 0x65}, {0x02, 0x01, 0xF1, 0x53, 0x65}, false},
      {"office", {'O', 'f', 'f', 'i', 'c', 'e'}, {'O', 'f', 'f', 'i', 'c', 'f'}, false},
      {"cache key index", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x59}, {0x05, 0x59}, true},
  };
  for (const auto& alteration : alterations) {
    bytes object(written.begin() + 5, written.end());
    auto at =
        std::search(object.begin(), object.end(), alteration.from.begin(), alteration.from.end());
    ASSERT_NE(at, object.end()) << alteration.name;
    at = object.erase(at, at + static_cast<long>(alteration.from.size()));
    object.insert(at, alteration.to.begin(), alteration.to.end());
    auto altered = read_object<vaulder_digital_signature>(crypto_objects_test::envelope(object));
    EXPECT_EQ(altered->verify(bob.manager, kLevel, alice.public_key, digest_), alteration.verifies)
        << alteration.name;
  }
}

TEST_F(DigitalSignatureTest, CachedVerificationAnswersFromTheCacheOnceStored) {
  account alice("alice");
  account bob("bob");
  auto signature = signed_by(alice);
  const auto& cache_key = bob.cache_key;
  const ClearBuffer& public_key = alice.public_key;

  bool changed = false;
  const long before = verify_calls(*record_);
  EXPECT_TRUE(signature->verify_with_caching(bob.manager, cache_key, 0, &changed, kLevel,
                                             public_key, digest_));
  EXPECT_TRUE(changed);
  EXPECT_EQ(verify_calls(*record_), before + 1);
  EXPECT_EQ(signature->get_cache_key_index(), 0);
  EXPECT_FALSE(signature->get_cache_value().GetSize() == 0);

  // Stored and read back: the cache answers without a public-key verification.
  auto stored = round_trip(*signature);
  EXPECT_TRUE(stored->verify_with_caching(bob.manager, cache_key, 0, &changed, kLevel, public_key,
                                          digest_));
  EXPECT_FALSE(changed);
  EXPECT_EQ(verify_calls(*record_), before + 1);

  // The cache does not vouch for another digest: the full verification decides.
  log_capture log;
  EXPECT_FALSE(stored->verify_with_caching(bob.manager, cache_key, 0, &changed, kLevel, public_key,
                                           ClearBuffer("another digest")));
  EXPECT_FALSE(changed);
  EXPECT_EQ(log_capture::lines(),
            (std::vector<std::string>{
                "vaulder_digital_signature::verify_with_caching: invalid cached verification",
                "vaulder_digital_signature::verify_with_caching: invalid signature"}));
}

TEST_F(DigitalSignatureTest, AMismatchedCacheFallsBackToAFullVerification) {
  account alice("alice");
  account bob("bob");
  account carol("carol");
  const ClearBuffer& public_key = alice.public_key;
  const auto& bob_cache = bob.cache_key;
  const auto& carol_cache = carol.cache_key;
  auto signature = signed_by(alice);
  bool changed = false;
  ASSERT_TRUE(signature->verify_with_caching(bob.manager, bob_cache, 0, &changed, kLevel,
                                             public_key, digest_));
  const ClearBuffer bob_value = signature->get_cache_value();

  const struct {
    const char* name;
    vaulder_crypto_manager* manager;
    const vaulder_digital_signature::symmetric_reference* key;
    int32_t index;
    const char* log;
  } rows[] = {
      {"a copy cached by another user under the same key index", &carol.manager, &carol_cache, 0,
       "vaulder_digital_signature::verify_with_caching: invalid cached verification"},
      {"a value cached under an earlier key of the same user", &bob.manager, &bob_cache, 1,
       "vaulder_digital_signature::verify_with_caching: invalid cached verification key index"},
  };
  for (const auto& row : rows) {
    auto copy = round_trip(*signature);
    log_capture log;
    EXPECT_TRUE(copy->verify_with_caching(*row.manager, *row.key, row.index, &changed, kLevel,
                                          public_key, digest_))
        << row.name;
    EXPECT_TRUE(changed) << row.name;
    EXPECT_EQ(log_capture::lines(), std::vector<std::string>{row.log}) << row.name;
    EXPECT_EQ(copy->get_cache_key_index(), row.index) << row.name;
    // The new value answers the next time without a public-key verification.
    const long before = verify_calls(*record_);
    EXPECT_TRUE(copy->verify_with_caching(*row.manager, *row.key, row.index, &changed, kLevel,
                                          public_key, digest_));
    EXPECT_FALSE(changed);
    EXPECT_EQ(verify_calls(*record_), before) << row.name;
  }

  // A forged signature carrying a copied cache value still fails.
  bytes written = write_object(*signature);
  const bytes& sig = bytes_of(signature->get_signature());
  auto at = std::search(written.begin(), written.end(), sig.begin(), sig.end());
  ASSERT_NE(at, written.end());
  *at ^= 1;
  auto forged = read_object<vaulder_digital_signature>(
      crypto_objects_test::envelope(bytes(written.begin() + 5, written.end())));
  EXPECT_EQ(forged->get_cache_value(), bob_value);
  EXPECT_FALSE(forged->verify_with_caching(bob.manager, bob_cache, 0, &changed, kLevel, public_key,
                                           digest_));
  EXPECT_FALSE(changed);
}

TEST_F(DigitalSignatureTest, HashIntoFeedsTheSignedFieldsAndTheSignature) {
  account alice("alice");
  auto signature = signed_by(alice, 1);
  vaulder_digital_signature::hash_reference hash;
  alice.manager.initialize_hash(kLevel, hash);
  signature->hash_into(alice.manager, hash);
  ClearBuffer digest;
  alice.manager.finalize_hash(hash, digest);

  bytes input = {'a', 'l', 'i', 'c', 'e', 'O', 'f', 'f', 'i', 'c', 'e'};
  uint8_t fields[16];
  byte_order::store_le32(fields, 0);
  byte_order::store_le32(fields + 4, 1);
  byte_order::store_le64(fields + 8, kCreated);
  input.insert(input.end(), fields, fields + 16);
  const bytes sig = bytes_of(signature->get_signature());
  input.insert(input.end(), sig.begin(), sig.end());
  bytes expected(SHA512_DIGEST_LENGTH);
  SHA512(input.data(), input.size(), expected.data());
  EXPECT_EQ(bytes_of(digest), expected);
  EXPECT_EQ(signature->get_signer_name(), "alice");
}

// A cached check that held is answered from the remembered verdicts, without its hash and its
// cache value made again, for exactly the same inputs; a copy with any input changed is
// checked afresh, and a forged one is refused every time.
TEST_F(DigitalSignatureTest, ARememberedVerdictHoldsOnlyForTheSameInputs) {
  account alice("alice");
  account bob("bob");
  account carol("carol");
  const auto& cache_key = bob.cache_key;
  auto signature = signed_by(alice);
  bool changed = false;
  ASSERT_TRUE(signature->verify_with_caching(bob.manager, cache_key, 0, &changed, kLevel,
                                             alice.public_key, digest_));
  const bytes written = write_object(*signature);

  signature_verdicts verdicts;
  const signature_verdicts::scope remembered(verdicts);
  const long hmacs = hmac_calls(*record_);
  auto first = round_trip(*signature);
  EXPECT_TRUE(first->verify_with_caching(bob.manager, cache_key, 0, &changed, kLevel,
                                         alice.public_key, digest_));
  EXPECT_EQ(hmac_calls(*record_), hmacs + 1);
  EXPECT_EQ(verdicts.size(), 1u);
  // Every later copy of the same bytes: no hash, no cache value, no public-key verification.
  const long verifies = verify_calls(*record_);
  for (int i = 0; i < 3; ++i) {
    auto again = round_trip(*signature);
    EXPECT_TRUE(again->verify_with_caching(bob.manager, cache_key, 0, &changed, kLevel,
                                           alice.public_key, digest_));
    EXPECT_FALSE(changed);
  }
  EXPECT_EQ(hmac_calls(*record_), hmacs + 1);
  EXPECT_EQ(verify_calls(*record_), verifies);

  const auto altered = [&](const bytes& from, size_t offset) {
    bytes object(written.begin() + 5, written.end());
    auto at = std::search(object.begin(), object.end(), from.begin(), from.end());
    EXPECT_NE(at, object.end());
    at[static_cast<long>(offset)] ^= 1;
    return read_object<vaulder_digital_signature>(crypto_objects_test::envelope(object));
  };
  const bytes& signature_bytes = bytes_of(signature->get_signature());
  const bytes& cache_bytes = bytes_of(signature->get_cache_value());
  const struct {
    const char* name;
    std::unique_ptr<vaulder_digital_signature> copy;
    account* verifier;
    const ClearBuffer* public_key;
    ClearBuffer digest;
    bool holds;
  } rows[] = {
      {"a signature byte changed", altered(signature_bytes, signature_bytes.size() / 2), &bob,
       &alice.public_key, digest_, false},
      {"the time changed", altered({0xF1, 0x53, 0x65}, 0), &bob, &alice.public_key, digest_, false},
      {"another digest", round_trip(*signature), &bob, &alice.public_key,
       ClearBuffer("another digest"), false},
      {"another verifying key and a wrong public key", round_trip(*signature), &carol,
       &bob.public_key, digest_, false},
      // Not vouched for by the cache any more, but the signature itself is sound.
      {"another verifying key", round_trip(*signature), &carol, &alice.public_key, digest_, true},
      {"a cache value byte changed", altered(cache_bytes, 0), &bob, &alice.public_key, digest_,
       true},
  };
  for (const auto& row : rows) {
    for (int attempt = 0; attempt < (row.holds ? 1 : 2); ++attempt) {
      const long hmacs_before = hmac_calls(*record_);
      const long verifies_before = verify_calls(*record_);
      const size_t remembered_before = verdicts.size();
      log_capture log;
      EXPECT_EQ(row.copy->verify_with_caching(row.verifier->manager, row.verifier->cache_key, 0,
                                              &changed, kLevel, *row.public_key, row.digest),
                row.holds)
          << row.name;
      EXPECT_EQ(changed, row.holds) << row.name;
      EXPECT_GT(hmac_calls(*record_), hmacs_before) << row.name;
      EXPECT_EQ(verify_calls(*record_), verifies_before + 1) << row.name;
      ASSERT_FALSE(log_capture::lines().empty()) << row.name;
      EXPECT_EQ(log_capture::lines().front(),
                "vaulder_digital_signature::verify_with_caching: invalid cached verification")
          << row.name;
      // A refusal is not remembered, and is made again at the next check.
      if (!row.holds) EXPECT_EQ(verdicts.size(), remembered_before) << row.name;
    }
    if (!row.holds) continue;
    // The mended cache value of a sound one is remembered: the next check makes nothing.
    const long hmacs_after = hmac_calls(*record_);
    EXPECT_TRUE(row.copy->verify_with_caching(row.verifier->manager, row.verifier->cache_key, 0,
                                              &changed, kLevel, *row.public_key, row.digest))
        << row.name;
    EXPECT_EQ(hmac_calls(*record_), hmacs_after) << row.name;
  }

  // Out of the scope (another thread, or no owner), the cache value is made again.
  verdicts.clear();
  {
    const long before = hmac_calls(*record_);
    auto copy = round_trip(*signature);
    EXPECT_TRUE(copy->verify_with_caching(bob.manager, cache_key, 0, &changed, kLevel,
                                          alice.public_key, digest_));
    EXPECT_EQ(hmac_calls(*record_), before + 1);
  }
}

// A walk whose checks stream beside it is answered "valid" for every verification before it
// is made: no verdict of it is kept, though the cache value it would store is made.
TEST_F(DigitalSignatureTest, AStreamedWalkLeavesNoVerdict) {
  account alice("alice");
  account bob("bob");
  auto signature = signed_by(alice);
  signature_verdicts verdicts;
  const signature_verdicts::scope remembered(verdicts);
  std::vector<signature_check> checks;
  bool changed = false;
  {
    const std::unique_ptr<signature_check_stream> stream = bob.manager.start_signature_stream();
    EXPECT_TRUE(signature->verify_with_caching(bob.manager, bob.cache_key, 0, &changed, kLevel,
                                               bob.public_key, digest_));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(signature->verify_with_caching(bob.manager, bob.cache_key, 0, &changed, kLevel,
                                               bob.public_key, digest_));
    EXPECT_FALSE(changed);  // the cache value of the first answers the second
    EXPECT_FALSE(bob.manager.finish_signature_stream(*stream, checks));
  }
  EXPECT_EQ(checks.size(), 1u);
  EXPECT_EQ(verdicts.size(), 0u);
}

}  // namespace

}  // namespace vaulder
