// Key-set signatures on the engine library: OpenSSL verifies the fixture offices' signatures
// at each level from the digest and H composed here; every signed field of the signature and
// of the key set, tampered, fails verification with and without a stored cache value; a cache
// value made by another user proves nothing; the self-signature check and its key proof.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/records/user.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace user_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;

// Checks key-set signatures by building the signed bytes independently and comparing the outcome
// with the engine's own verification. The fixture office's signatures go to OpenSSL directly,
// while the tamper tests copy alice's signature on bob into composed_signature, change a field,
// serialize the result and read it back as a user. Carol usually verifies, so cached results are
// made under her key, and the changed flag tells whether a call stored a new cache value. The last
// tests cover a user's signature on its own key set and the proof that the private signing key
// fits the public one. Failures are also matched by their log line, so a test does not pass for
// another reason.
bool logged(const log_capture&, const std::string& line) {
  // lines() is called on the type, so the unnamed parameter is not read; it only makes the caller
  // hold a capture while asking.
  const auto& lines = log_capture::lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(KeySetSignatureLibraryTest, OpenSslVerifiesTheOfficesSignaturesAtEachLevel) {
  for (int32_t level = 0; level < 3; ++level) {
    const fixture_office& office = fixture_office::at_level(level);
    // Every self-signature, and alice's on bob and bob's on carol.
    for (const auto& target : office.users()) {
      const vaulder_key_set& key_set = target->get_key_set(target->get_key_index());
      for (const auto& signature : key_set.get_signatures()) {
        const vaulder_user& signer = office.user(signature->get_signer_name());
        // The message is composed from the signature's fields and the key set's digest, without
        // the engine's verification, so an error in what the engine signs cannot hide behind the
        // same error in how it verifies.
        const bytes h = records_testing::signed_message(
            *signature, records_testing::key_set_digest(key_set, level), level);
        // 32, 48 and 64 bytes at levels 0, 1 and 2.
        EXPECT_EQ(h.size(), 32u + 16u * static_cast<size_t>(level));
        // The signature names the signer's key set by index, so the public key is taken from that
        // one and not from the signer's current key set.
        const ClearBuffer& public_key = signer.get_signing_public_key(signature->get_key_index());
        EXPECT_TRUE(records_testing::openssl_verifies(public_key, h, signature->get_signature()))
            << "level " << level << ": " << signer.get_username() << " on "
            << target->get_username();
        // One flipped bit must make the same signature fail, which shows that the oracle does not
        // accept just anything.
        bytes wrong = h;
        wrong[0] ^= 1;
        EXPECT_FALSE(
            records_testing::openssl_verifies(public_key, wrong, signature->get_signature()));
      }
      // Self-signatures have kind 2 at each level, as does alice's on bob, while bob's on carol
      // has kind 1. The tamper tests below rely on bob's signature from alice starting as 2.
      EXPECT_EQ(key_set.get_signature(target->get_username())->get_kind(), 2);
    }
    EXPECT_EQ(office.user("bob").get_key_set(0).get_signature("alice")->get_kind(), 2);
    EXPECT_EQ(office.user("carol").get_key_set(0).get_signature("bob")->get_kind(), 1);
  }
}

// alice's signature on bob's key set, composed as bytes from its public fields so that a
// test can change any one of them.
struct composed_signature {
  // Copies public values only. The cache fields keep their defaults, so a new object carries no
  // stored verification.
  explicit composed_signature(const vaulder_user& bob) {
    const vaulder_key_set& key_set = bob.get_key_set(0);
    const vaulder_digital_signature& s = *key_set.get_signature("alice");
    target = {bob.get_username(),
              key_set.get_timestamp(),
              key_set.get_key_index(),
              bytes_of(key_set.get_signing_public_key()),
              bytes_of(key_set.get_encryption_public_key()),
              key_set.get_creation_time()};
    office = key_set.get_office_name();
    expiry_months = key_set.get_expiry_months();
    signer = s.get_signer_name();
    signer_office = s.get_signer_office_name();
    key_index = s.get_key_index();
    kind = s.get_kind();
    time = s.get_time();
    signature = bytes_of(s.get_signature());
  }

  // The order is the serialized order of a signature's members. The same bytes serve inside a key
  // set and, in another test, as the body of a signature object of its own.
  bytes signature_members() const {
    return concat({boolean(true), text(signer), text(signer_office), int32(key_index), int32(kind),
                   time8(time), clear_buffer(signature), int32(cache_key_index),
                   clear_buffer(cache_value)});
  }
  // bob's record: the key set's public part carrying this signature.
  std::unique_ptr<vaulder_user> target_user() const {
    // Writes the key set's members in stored order with empty buffers among them, so the record
    // holds a public part only. The array of signatures at its end has one entry, composed from
    // the current field values.
    const bytes key_set = concat(
        {boolean(true), boolean(false), text(target.user_name), text(office),
         varint(static_cast<uint64_t>(target.timestamp)), int32(target.key_index),
         int32(expiry_months), time8(target.creation_time), clear_buffer(target.signing_public_key),
         kEmptyBuffer, clear_buffer(target.encryption_public_key), kEmptyBuffer,
         concat({{0x5A, 0x02}, kEmptyBuffer, kEmptyBuffer}), kEmptyBuffer, kEmptyBuffer,
         kEmptyBuffer, concat({{1}, {0}, {0x1A, 0x02}, signature_members()})});
    const bytes array = concat({{1}, {0}, {0x19, 0x02}, key_set});
    // Reading the bytes back makes the tampered values reach the verification the way a stored
    // record would.
    return read_object<vaulder_user>(
        object_envelope(2, user_members(target.user_name, office, 1002, 0, array)));
  }

  // What the signature speaks about, the target's names, times and keys, is kept apart from the
  // signature's own fields below so that each can be changed alone.
  key_set_fields target;
  std::string office;
  int32_t expiry_months = -1;
  std::string signer;
  std::string signer_office;
  int32_t key_index = 0;
  int32_t kind = 0;
  int64_t time = 0;
  bytes signature;
  // With an empty cache_value this means that no verification is stored, so the signature itself
  // has to be checked.
  int32_t cache_key_index = -1;
  bytes cache_value;
};

class KeySetSignatureTamperTest : public ::testing::Test {
 protected:
  fixture_office& office_ = fixture_office::at_level(0);
  // Alice signs and carol verifies in this fixture; both are clones, so their state does not leak
  // between tests.
  std::unique_ptr<vaulder_user> alice_ = office_.clone_user("alice");
  std::unique_ptr<vaulder_user> carol_ = office_.clone_user("carol");

  // Verifies the one signature on the composed bob as alice's, carol verifying.
  bool verify(vaulder_user& bob, bool* changed) {
    // Index 0 is enough, since target_user writes exactly one signature. Looking it up by signer
    // name would not find the entry once that name is tampered with.
    vaulder_digital_signature* signature = bob.get_key_set(0).get_signatures()[0].get();
    return vaulder_user::verify_user_key_set_signature_with_caching(
        *signature, office_.manager(), *alice_, bob, 0, *carol_, changed);
  }
};

TEST_F(KeySetSignatureTamperTest, EverySignedFieldTamperedFailsPlainAndCached) {
  const composed_signature original(office_.user("bob"));
  // The untampered composition verifies, and gives the cache value carol stores.
  auto bob = original.target_user();
  // The first call checks the signature in full and stores a cache value, so changed becomes true.
  // The second is answered from that value and stores nothing, so changed becomes false.
  bool changed = false;
  ASSERT_TRUE(verify(*bob, &changed));
  ASSERT_TRUE(changed);
  // A reference into bob's key set, so bob has to outlive the loop that copies the cache value
  // from it.
  const vaulder_digital_signature& cached = *bob->get_key_set(0).get_signature("alice");
  ASSERT_TRUE(verify(*bob, &changed));
  EXPECT_FALSE(changed);

  // Each row changes one field of a fresh copy, by as little as one bit or one unit, so a failure
  // can be traced to that field. Signature fields come first, then those of the target's key set.
  const struct {
    const char* field;
    std::function<void(composed_signature&)> tamper;
  } rows[] = {
      {"signer name", [](composed_signature& c) { c.signer = "alicf"; }},
      {"signer office", [](composed_signature& c) { c.signer_office += "x"; }},
      {"signer key index", [](composed_signature& c) { c.key_index = 1; }},
      {"kind", [](composed_signature& c) { c.kind = 1; }},
      {"time", [](composed_signature& c) { c.time += 1; }},
      {"signature bytes", [](composed_signature& c) { c.signature[5] ^= 0x01; }},
      {"target user name", [](composed_signature& c) { c.target.user_name = "bobby"; }},
      {"target office", [](composed_signature& c) { c.office = "Other Office"; }},
      {"target key index", [](composed_signature& c) { c.target.key_index = 1; }},
      {"target expiry months", [](composed_signature& c) { c.expiry_months = 12; }},
      {"target creation time", [](composed_signature& c) { c.target.creation_time -= 1; }},
      {"target signing public key",
       [](composed_signature& c) { c.target.signing_public_key[10] ^= 0x01; }},
      {"target encryption public key",
       [](composed_signature& c) { c.target.encryption_public_key[10] ^= 0x01; }},
  };
  for (const auto& row : rows) {
    // Without a cache value the signature check must refuse the change. With the value made for
    // the untampered bob, the cache check must notice that it no longer matches and must not
    // accept the record.
    for (const bool with_cache : {false, true}) {
      composed_signature tampered = original;
      if (with_cache) {
        tampered.cache_key_index = cached.get_cache_key_index();
        tampered.cache_value = bytes_of(cached.get_cache_value());
      }
      // Applied after the genuine cache value is copied in, so that value is stale for the changed
      // field.
      row.tamper(tampered);
      auto tampered_bob = tampered.target_user();
      log_capture log;
      EXPECT_FALSE(verify(*tampered_bob, &changed)) << row.field << (with_cache ? " cached" : "");
      // A failed verification must not store a cache value, or a later call could be answered from
      // it.
      EXPECT_FALSE(changed);
    }
  }
}

TEST_F(KeySetSignatureTamperTest, ASignerNameOfAnotherUserFailsEvenWhereTheBytesVerify) {
  auto bob = office_.clone_user("bob");
  log_capture log;
  // Starts as true, so that the check below proves the failing call wrote false.
  bool changed = true;
  vaulder_digital_signature* signature = bob->get_key_set(0).get_signature("alice");
  // The signature is alice's and intact, but carol is passed as its signer. The name comparison
  // must refuse this, as the log line shows.
  EXPECT_FALSE(vaulder_user::verify_user_key_set_signature_with_caching(
      *signature, office_.manager(), *carol_, *bob, 0, *carol_, &changed));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(
      logged(log, "vaulder_user::verify_user_key_set_signature_with_caching: invalid username"));
  // Named as the signer with the name changed in the signature, it fails the same way.
  composed_signature renamed(office_.user("bob"));
  // Now the name agrees with the user passed in, but the name is part of the signed bytes and
  // carol did not make this signature.
  renamed.signer = "carol";
  auto renamed_bob = renamed.target_user();
  vaulder_digital_signature* by_carol = renamed_bob->get_key_set(0).get_signature("carol");
  EXPECT_FALSE(vaulder_user::verify_user_key_set_signature_with_caching(
      *by_carol, office_.manager(), *carol_, *renamed_bob, 0, *carol_, &changed));
}

TEST_F(KeySetSignatureTamperTest, ASignerWithoutASecurityLevelFails) {
  auto bob = office_.clone_user("bob");
  // alice as the server might send her: her public key set, no security level.
  const vaulder_key_set& key_set = alice_->get_key_set(0);
  // Carries alice's real keys and times, so the absent security level is the only thing that can
  // make the call fail.
  auto levelless = user_with_key_sets(
      "alice", 1001,
      {{"alice", key_set.get_timestamp(), 0, bytes_of(key_set.get_signing_public_key()),
        bytes_of(key_set.get_encryption_public_key()), key_set.get_creation_time()}});
  log_capture log;
  bool changed = true;
  EXPECT_FALSE(vaulder_user::verify_user_key_set_signature_with_caching(
      *bob->get_key_set(0).get_signature("alice"), office_.manager(), *levelless, *bob, 0, *carol_,
      &changed));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(logged(
      log, "vaulder_user::verify_user_key_set_signature_with_caching: invalid security level"));
}

TEST_F(KeySetSignatureTamperTest, ACacheValueOfAnotherUserProvesNothing) {
  vaulder_crypto_manager& manager = office_.manager();
  // alice's own cache value, made with her cached-verification key over a tampered kind.
  composed_signature tampered(office_.user("bob"));
  tampered.kind = 1;
  // Read as an object of its own because signed_message takes a signature object; the message then
  // includes the changed kind.
  const auto read =
      read_object<vaulder_digital_signature>(object_envelope(26, tampered.signature_members()));
  const bytes h = records_testing::signed_message(
      *read, records_testing::key_set_digest(office_.user("bob").get_key_set(0), 0), 0);
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hmac_context_data> hmac;
  // Repeats by hand what the cache stores: an HMAC under the verifier's own key over the signed
  // message followed by the signature bytes. The order of the two chunks matters, since the value
  // covers them as one run.
  manager.initialize_hmac(alice_->get_cached_verification_symmetric_key(manager, 0), hmac);
  manager.hmac_chunk(hmac, h.data(), static_cast<uint32_t>(h.size()));
  manager.hmac_chunk(hmac, tampered.signature.data(),
                     static_cast<uint32_t>(tampered.signature.size()));
  ClearBuffer alices_value;
  manager.finalize_hmac(hmac, alices_value);
  // Index 0 exists for alice and carol alike, so carol does find a key under it, and the value
  // then fails under hers.
  tampered.cache_key_index = 0;
  tampered.cache_value = bytes_of(alices_value);

  // alice herself would take it as her verification ...
  auto for_alice = tampered.target_user();
  bool changed = true;
  // The kind was changed, so the signature itself would fail. Acceptance with changed false shows
  // that the hand-made value was taken from the cache, and so that it was composed correctly.
  EXPECT_TRUE(vaulder_user::verify_user_key_set_signature_with_caching(
      *for_alice->get_key_set(0).get_signature("alice"), manager, *alice_, *for_alice, 0, *alice_,
      &changed));
  EXPECT_FALSE(changed);
  // ... carol checks the signature itself and refuses it.
  auto for_carol = tampered.target_user();
  log_capture log;
  // The same record with another verifier: the value does not match under carol's key, and the
  // full check then meets the changed kind.
  EXPECT_FALSE(verify(*for_carol, &changed));
  EXPECT_TRUE(
      logged(log, "vaulder_digital_signature::verify_with_caching: invalid cached verification"));

  // A valid signature with alice's cache value, or a cache key index naming no key set of
  // carol's, is verified in full and cached again under carol's key.
  for (const int32_t cache_key_index : {0, 7, -5}) {
    // The fields stay untampered here, so the full check succeeds after the cache value is passed
    // over.
    composed_signature valid(office_.user("bob"));
    auto for_alice_valid = valid.target_user();
    ASSERT_TRUE(vaulder_user::verify_user_key_set_signature_with_caching(
        *for_alice_valid->get_key_set(0).get_signature("alice"), manager, *alice_, *for_alice_valid,
        0, *alice_, &changed));
    valid.cache_key_index = cache_key_index;
    valid.cache_value =
        bytes_of(for_alice_valid->get_key_set(0).get_signature("alice")->get_cache_value());
    auto bob = valid.target_user();
    EXPECT_TRUE(verify(*bob, &changed)) << cache_key_index;
    // True means that a new value replaced alice's, and the index checked next is carol's key set
    // 0, whichever index was stored before.
    EXPECT_TRUE(changed);
    EXPECT_EQ(bob->get_key_set(0).get_signature("alice")->get_cache_key_index(), 0);
  }
}

TEST(KeySetSelfSignatureLibraryTest, TheSelfSignatureIsCheckedOnceThenAnsweredFromTheCache) {
  fixture_office& office = fixture_office::at_level(0);
  auto bob = office.clone_user("bob");
  bool changed = false;
  // Bob is both the owner and the verifier. The first call checks the signature and stores the
  // result, and the second finds it, so only the first reports a change.
  EXPECT_TRUE(bob->verify_key_set_self_signature_with_caching(office.manager(), *bob, &changed));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(bob->verify_key_set_self_signature_with_caching(office.manager(), *bob, &changed));
  EXPECT_FALSE(changed);
}

TEST(KeySetSelfSignatureLibraryTest, ACurrentKeySetWithoutTheOwnSignatureFails) {
  fixture_office& office = fixture_office::at_level(0);
  auto verifying = office.clone_user("bob");
  // bob's key set as the server might send it: alice's signature, none of bob's.
  auto unsigned_bob = composed_signature(office.user("bob")).target_user();
  log_capture log;
  bool changed = true;
  // Alice's valid signature must not stand in for the missing one by bob.
  EXPECT_FALSE(unsigned_bob->verify_key_set_self_signature_with_caching(office.manager(),
                                                                        *verifying, &changed));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(
      logged(log, "vaulder_user::verify_key_set_self_signature_with_caching: invalid signature"));
  // A user with no key sets has no current index to check, so it fails earlier and with a
  // different log line.
  auto keyless = user_with_key_sets("erin", 1, {});
  EXPECT_FALSE(
      keyless->verify_key_set_self_signature_with_caching(office.manager(), *verifying, &changed));
  EXPECT_TRUE(
      logged(log, "vaulder_user::verify_key_set_self_signature_with_caching: invalid key index"));
}

TEST(KeySetSelfSignatureLibraryTest, TheKeyProofFailsForAPrivateKeyOfAnotherPublicKey) {
  records_testing::fast_hashing fast;
  fixture_office& office = fixture_office::at_level(0);
  auto carol = office.clone_user("carol");
  // Gives carol a second key set, index 1, which becomes the current one; the key at index 0 then
  // serves as the wrong public key below.
  carol->make_key_set(office.manager(), -1);
  // Passing before the swap shows that the later failure comes from the exchanged key alone.
  EXPECT_TRUE(carol->verify_key_set_self_signature_encryption_test(office.manager()));

  // The current key set's signing public key replaced by the older key set's, as bytes.
  bytes written = write_object(*carol);
  // Copied out before the bytes are changed, as the search needs the current key and the
  // replacement the older one.
  const bytes current = bytes_of(carol->get_signing_public_key(1));
  const bytes older = bytes_of(carol->get_signing_public_key(0));
  const auto at = std::search(written.begin(), written.end(), current.begin(), current.end());
  // Without a match, at would be the end of the buffer and the copy below would write past it.
  ASSERT_NE(at, written.end());
  // Overwrites in place, so the two keys must have the same length for the fields after them to
  // stay where they are.
  std::copy(older.begin(), older.end(), at);
  // Drops the first five bytes and wraps the changed remainder in a new envelope, so that the
  // record can be read again.
  written = envelope(bytes(written.begin() + 5, written.end()));
  auto swapped = read_object<vaulder_user>(written);
  // The proof uses the private signing key, which is available only once the master keys are open.
  // Carol's passphrase still works because only a public key was exchanged.
  swapped->open_master_keys(office.manager(), office.passphrase("carol"));
  log_capture log;
  // The private key of set 1 now stands beside the public key of set 0, and the log line confirms
  // that this mismatch is the cause.
  EXPECT_FALSE(swapped->verify_key_set_self_signature_encryption_test(office.manager()));
  EXPECT_TRUE(logged(
      log, "vaulder_user::verify_key_set_self_signature_encryption_test: invalid private key"));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
