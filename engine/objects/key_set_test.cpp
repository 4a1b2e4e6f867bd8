// Key sets on the engine library: keys that open again in a new session, the digest and
// fingerprint against OpenSSL, comparisons, master key changes, signatures and expiry.
#include "engine/objects/key_set.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/base/test_time_zone.h"
#include "engine/objects/key_fingerprint.h"
#include "engine/objects/key_records_test_support.h"
#include "engine/serialization/byte_order.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace key_records_test;
using crypto_objects_test::bytes_of;
using crypto_objects_test::write_object;

// SHA-512 (level 2) over the digest fields, as OpenSSL computes it.
bytes reference_digest(const vaulder_key_set& key_set) {
  // The order of the fields is part of the digest: user name, office name, key index, expiry
  // months, creation time, signing public key, encryption public key. The names go in as bare
  // bytes without a length or terminator.
  bytes input(key_set.get_user_name().begin(), key_set.get_user_name().end());
  input.insert(input.end(), key_set.get_office_name().begin(), key_set.get_office_name().end());
  // Two 32-bit values at offsets 0 and 4 and a 64-bit time at offset 8, all little-endian. An
  // expiry of -1 goes in as four 0xFF bytes through the unsigned cast.
  uint8_t fields[16];
  byte_order::store_le32(fields, static_cast<uint32_t>(key_set.get_key_index()));
  byte_order::store_le32(fields + 4, static_cast<uint32_t>(key_set.get_expiry_months()));
  byte_order::store_le64(fields + 8, static_cast<uint64_t>(key_set.get_creation_time()));
  input.insert(input.end(), fields, fields + 16);
  for (const ClearBuffer* key :
       {&key_set.get_signing_public_key(), &key_set.get_encryption_public_key()}) {
    input.insert(input.end(), key->GetData(), key->GetData() + key->GetSize());
  }
  bytes digest(SHA512_DIGEST_LENGTH);
  SHA512(input.data(), input.size(), digest.data());
  return digest;
}

// A package sealed under `key` in one session opens under `other` in another: both handles
// name the same key bytes.
bool same_key(vaulder_crypto_manager& first, const vaulder_key_set::symmetric_reference& key,
              vaulder_crypto_manager& second, const vaulder_key_set::symmetric_reference& other) {
  const ClearBuffer plain("a test buffer");
  ClearBuffer package, opened;
  first.wrap_package(key, false, false, 0, plain.GetData(), plain.GetSize(), package);
  // Failing to open the package is an expected result for one caller, so log lines are captured
  // from here on. The wrap above runs outside the capture.
  vaulder::test_support::log_capture quiet;
  // The plaintext is compared only after a successful unwrap, so whatever a failed one leaves in
  // `opened` plays no part in the answer.
  return second.unwrap_package(other, 0, package.GetData(), package.GetSize(), opened) &&
         opened == plain;
}

// The owner's self-signature (kind 2) on the account's key set.
void self_sign(account& owner) {
  ClearBuffer digest;
  // The digest is taken at the same level that sign() is given below.
  owner.key_set.get_digest(owner.manager, kLevel, digest);
  auto signature = std::make_unique<vaulder_digital_signature>();
  signature->sign(owner.manager, owner.name, kLevel, owner.key_set.get_signing_key(), 0, "Office",
                  kCreated, digest, 2);
  owner.key_set.add_signature(std::move(signature));
}

// Adds nothing to its base and only groups these tests under one name. The call record used by the
// copy test is inherited.
class KeySetTest : public KeyRecordsTest {};

// Seals with keys opened in the first session and unseals with keys opened from the serialized
// records in the second, so it passes only when the stored blobs lead back to the same key bytes.
TEST_F(KeySetTest, GeneratedKeysOpenAgainFromTheStoredRecordsInANewSession) {
  account user("alice");
  EXPECT_TRUE(user.key_set.is_set());
  EXPECT_FALSE(user.key_set.is_signing_key_lost());
  EXPECT_EQ(user.key_set.get_creation_time(), kCreated);
  // Generating does not sign: a key set has no signature until one is added, as self_sign does.
  EXPECT_TRUE(user.key_set.get_signatures().empty());

  vaulder_crypto_manager& m = user.manager;
  vaulder_key_set::symmetric_reference first_private =
      user.key_set.get_private_data_symmetric_key(m, user.master_keys);
  vaulder_key_set::symmetric_reference first_database =
      user.key_set.get_local_database_symmetric_key(m, user.master_keys);
  vaulder_key_set::symmetric_reference first_cache =
      user.key_set.get_cached_verification_symmetric_key(m, user.master_keys);

  // Stored and read back in a second manager, as at the next login.
  auto passphrase_key = round_trip(user.passphrase_key);
  // Reading a master key record drops its open handles, so this copy cannot lean on those of the
  // first session.
  auto master_keys = round_trip(user.master_keys);
  auto key_set = round_trip(user.key_set);
  recording_quillon::watched_manager watched_second(0);
  vaulder_crypto_manager& second = *watched_second;
  second.initialize_session();
  // The order follows the wrapping: the typed passphrase opens the passphrase key, that opens both
  // master keys, and those open the keys of the key set.
  passphrase_key->get_key(second, user.typed);
  master_keys->get_signing_master_key(second, kLevel, *passphrase_key);
  master_keys->get_encryption_master_key(second, kLevel, *passphrase_key);
  EXPECT_TRUE(same_key(m, first_private, second,
                       key_set->get_private_data_symmetric_key(second, *master_keys)));
  EXPECT_TRUE(same_key(m, first_database, second,
                       key_set->get_local_database_symmetric_key(second, *master_keys)));
  EXPECT_TRUE(same_key(m, first_cache, second,
                       key_set->get_cached_verification_symmetric_key(second, *master_keys)));
  // The counter-check: the private data key and the local database key must differ. It also shows
  // that same_key can answer false.
  EXPECT_FALSE(same_key(m, first_private, second,
                        key_set->get_local_database_symmetric_key(second, *master_keys)));
  // For the key pairs, the public half of the opened key is compared with the public key that the
  // original record holds.
  EXPECT_EQ(key_set->get_encryption_key(second, *master_keys).get_data()->public_key,
            user.key_set.get_encryption_public_key());
  EXPECT_EQ(key_set->get_signing_key(second, *master_keys).get_data()->public_key,
            user.key_set.get_signing_public_key());
}

TEST_F(KeySetTest, DigestAndFingerprintMatchOpenSsl) {
  account user("alice");
  ClearBuffer digest;
  user.key_set.get_digest(user.manager, kLevel, digest);
  // The expected value is built from the getters of the same key set, so the test checks the
  // layout and the hash, not the generated values.
  const bytes expected = reference_digest(user.key_set);
  EXPECT_EQ(bytes_of(digest), expected);

  uint8_t sha1[SHA_DIGEST_LENGTH];
  // The fingerprint is the SHA-1 of the SHA-512 digest, not of the key set's fields.
  SHA1(expected.data(), expected.size(), sha1);
  std::string hex_expected;
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", sha1[i]);
    // A space goes before bytes 4, 8, 12 and 16. Forty hex digits and four spaces give the 44
    // characters checked below.
    if (i != 0 && i % 4 == 0) hex_expected += ' ';
    hex_expected += two;
  }
  std::string hex, words;
  user.key_set.get_fingerprint(user.manager, kLevel, hex, words);
  EXPECT_EQ(hex, hex_expected);
  EXPECT_EQ(hex.size(), 44u);
  // The first word stands for the first SHA-1 byte.
  EXPECT_EQ(words.substr(0, words.find(' ')), KeyFingerprintWord(sha1[0]));
  // Nineteen spaces separate twenty words, one for each SHA-1 byte.
  EXPECT_EQ(std::count(words.begin(), words.end(), ' '), 19);
}

// Tells two comparisons apart: operator== also looks at the wrapped private parts, while
// is_same_public_key stops at the public ones. Neither looks at signatures.
TEST_F(KeySetTest, EqualityCoversPrivatePartsAndPublicIdentityDoesNot) {
  account user("alice");
  auto copy = round_trip(user.key_set);
  EXPECT_TRUE(*copy == user.key_set);
  // A key set differing only in a private blob: the same public key, not equal.
  vaulder_key_set rewrapped(user.key_set);
  vaulder_master_keys other_keys;
  other_keys.generate(user.manager, user.passphrase_key, kLevel);
  // Moves the private parts from the old master keys to the new ones. The public keys stay as they
  // are, so just the first comparison may notice.
  rewrapped.change_master_key(user.manager, user.master_keys, other_keys);
  EXPECT_FALSE(rewrapped == user.key_set);
  EXPECT_TRUE(rewrapped.is_same_public_key(user.key_set));
  // Signatures are not compared.
  auto signature = std::make_unique<vaulder_digital_signature>();
  ClearBuffer digest;
  user.key_set.get_digest(user.manager, kLevel, digest);
  signature->sign(user.manager, "alice", kLevel, user.key_set.get_signing_key(), 0, "Office",
                  kCreated, digest, 2);
  // Only the copy gets the signature, so the two records now differ in nothing else.
  copy->add_signature(std::move(signature));
  EXPECT_TRUE(*copy == user.key_set);
  EXPECT_TRUE(copy->is_same_public_key(user.key_set));
  // The timestamp belongs to the public identity: changing it is enough to make the two differ,
  // though both public keys are still equal.
  copy->set_timestamp(5);
  EXPECT_FALSE(copy->is_same_public_key(user.key_set));
}

// A copy (constructed or assigned) has every member of the original: the same serialized
// members and version, its own copies of the signatures, and the same open handles, which
// the copy hands out without opening anything again.
TEST_F(KeySetTest, CopiesCarryEveryMember) {
  account user("alice");
  account bob("bob");
  self_sign(user);
  vaulder_key_set& original = user.key_set;
  original.set_version(2);
  using handle_getter = const void* (*)(account&, vaulder_key_set&);
  // Each entry returns the address of the opened key's data, so equal addresses mean one shared
  // open key and not just equal bytes. The signing getter takes neither a manager nor master keys,
  // so it depends on a handle that is already open.
  const handle_getter handles[] = {
      [](account&, vaulder_key_set& k) -> const void* { return k.get_signing_key().get_data(); },
      [](account& a, vaulder_key_set& k) -> const void* {
        return k.get_encryption_key(a.manager, a.master_keys).get_data();
      },
      [](account& a, vaulder_key_set& k) -> const void* {
        return k.get_private_data_symmetric_key(a.manager, a.master_keys).get_data();
      },
      [](account& a, vaulder_key_set& k) -> const void* {
        return k.get_local_database_symmetric_key(a.manager, a.master_keys).get_data();
      },
      [](account& a, vaulder_key_set& k) -> const void* {
        return k.get_cached_verification_symmetric_key(a.manager, a.master_keys).get_data();
      },
  };
  // Without this pass a copy would have nothing open to take over, and the call count below would
  // rise when its getters run.
  for (const handle_getter handle : handles) handle(user, original);  // opens each once

  vaulder_key_set constructed(original);
  // Starts out as bob's complete key set, so the assignment has to replace existing members and
  // not merely fill empty ones.
  vaulder_key_set assigned = bob.key_set;
  assigned = original;
  for (vaulder_key_set* copy : {&constructed, &assigned}) {
    EXPECT_EQ(write_object(*copy), write_object(original));
    EXPECT_EQ(copy->get_version(), 2u);
    EXPECT_EQ(copy->is_signing_key_lost(), original.is_signing_key_lost());
    ASSERT_EQ(copy->get_signatures().size(), 1u);
    // Different addresses show that each copy owns its signature objects; sharing them would tie
    // the copy to the original's lifetime.
    EXPECT_NE(copy->get_signatures()[0].get(), original.get_signatures()[0].get());
    // The number of recorded calls is taken before the getters run. An unchanged count afterwards
    // shows that no getter went back to the library to open a key.
    const size_t calls = record_->calls.size();
    for (const handle_getter handle : handles) {
      EXPECT_EQ(handle(user, *copy), handle(user, original));
    }
    EXPECT_EQ(record_->calls.size(), calls);
  }
}

TEST_F(KeySetTest, CopyToGivesThePublicPartAndKeepsTheTargetsPrivateMembers) {
  account alice("alice");
  account bob("bob");
  self_sign(alice);

  // Works on a copy, so bob's own key set keeps its public part.
  vaulder_key_set target(bob.key_set);
  alice.key_set.copy_to(target);
  EXPECT_TRUE(target.is_same_public_key(alice.key_set));
  EXPECT_FALSE(target == alice.key_set);  // bob's private blobs stayed
  ASSERT_EQ(target.get_signatures().size(), 1u);
  // The signature travels with the public part, byte for byte, and can be found under its signer's
  // name.
  EXPECT_EQ(target.get_signature("alice")->get_signature(),
            alice.key_set.get_signature("alice")->get_signature());
}

// Walks through a password reset, which brings back the encryption master key alone, and checks
// what change_master_key does to a key set when the new master keys have no signing key.
TEST_F(KeySetTest, MasterKeysWithoutTheSigningKeyLoseItForGood) {
  account user("alice");
  // Puts a signature on the key set first, so that the count of zero further down proves a
  // removal.
  self_sign(user);

  // Master keys after a password reset: only the encryption master key. The coordinator's
  // client recovers it under a new passphrase key; the user then logs in with that one.
  account coordinator("carol");
  // Splitting comes before distributing, since it creates the reset material that the coordinator
  // receives a half of. The same question and answer are needed again at recovery.
  user.master_keys.split_encryption_master_key_for_password_reset(user.manager, strings({"q"}),
                                                                  strings({"a"}));
  user.master_keys.distribute_other_half_for_password_reset(user.manager, coordinator.key_set);
  // The coordinator works on a serialized copy. The user's original master keys stay open and
  // unchanged, and are needed below as the old side of the change.
  auto at_coordinator = round_trip(user.master_keys);
  vaulder_passphrase_key new_key;
  new_key.make_key(coordinator.manager, ObfuscatedString("new"));
  at_coordinator->recover_encryption_master_key_by_password_reset(
      coordinator.manager, "carol",
      coordinator.key_set.get_encryption_key(coordinator.manager, coordinator.master_keys),
      strings({"q"}), strings({"a"}), new_key);
  // A second round trip brings the result back to the user's session without the coordinator's
  // open handles.
  auto recovered = round_trip(*at_coordinator);
  auto new_passphrase_key = round_trip(new_key);
  // The new passphrase key was made in the coordinator's manager and has to be opened in the
  // user's before it can open a master key.
  new_passphrase_key->get_key(user.manager, ObfuscatedString("new"));
  vaulder_master_keys& keys = *recovered;
  ASSERT_TRUE(keys.is_signing_master_key_missing());
  // Only this one can be opened; asking for the signing master key of such a record is fatal.
  keys.get_encryption_master_key(user.manager, kLevel, *new_passphrase_key);

  vaulder_key_set key_set(user.key_set);
  key_set.change_master_key(user.manager, user.master_keys, keys);
  EXPECT_TRUE(key_set.is_signing_key_lost());
  // The signatures go together with the signing key.
  EXPECT_EQ(key_set.get_signatures().size(), 0u);
  // The loss is part of the stored record and is still there after reading.
  auto read = round_trip(key_set);
  EXPECT_TRUE(read->is_signing_key_lost());
  // The encryption key moved: it opens under the recovered master keys.
  EXPECT_EQ(key_set.get_encryption_key(user.manager, keys).get_data()->public_key,
            user.key_set.get_encryption_public_key());
  // A second change leaves it lost.
  vaulder_master_keys fresh;
  // These master keys do include a signing master key, yet the key set stays without its signing
  // key: there is no private part left to wrap again.
  fresh.generate(user.manager, *new_passphrase_key, kLevel);
  key_set.change_master_key(user.manager, keys, fresh);
  EXPECT_TRUE(key_set.is_signing_key_lost());
}

TEST_F(KeySetTest, OneSignaturePerSignerInNameOrder) {
  account user("alice");
  ClearBuffer digest;
  user.key_set.get_digest(user.manager, kLevel, digest);
  // Four signatures by three signers, added out of order and with "zed" twice, to exercise both
  // the sorting and the replacing.
  const struct {
    const char* signer;
    int32_t kind;
  } adds[] = {{"zed", 1}, {"Bob", 1}, {"alice", 2}, {"zed", 2}};
  for (const auto& add : adds) {
    auto signature = std::make_unique<vaulder_digital_signature>();
    // The signer name is only a label here: alice's key makes all four signatures.
    signature->sign(user.manager, add.signer, kLevel, user.key_set.get_signing_key(), 0, "Office",
                    kCreated, digest, add.kind);
    user.key_set.add_signature(std::move(signature));
  }
  std::vector<std::string> names;
  for (const auto& signature : user.key_set.get_signatures()) {
    names.push_back(signature->get_signer_name());
  }
  // The order goes by character code, so the capital B (66) comes before the small a (97).
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "alice", "zed"}));
  // The later signature by "zed" replaced the earlier one of kind 1.
  EXPECT_EQ(user.key_set.get_signature("zed")->get_kind(), 2);
  auto read = round_trip(user.key_set);
  EXPECT_EQ(read->get_signature("Bob")->get_kind(), 1);
}

TEST_F(KeySetTest, ExpiryCountsMonthsFromTheLocalCreationDate) {
  // The zone is set before any local time is computed, because every expected date below depends
  // on it.
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  account user("alice");
  // The last day of a month makes the day clamp in February, and the afternoon hour shows that
  // expiry counts from the start of the day, not from the creation time.
  const int64_t creation = crypto_objects_test::local_time(2023, 1, 31, 15);
  auto midnight = [](int year, int month, int day) {
    return crypto_objects_test::local_time(year, month, day);
  };
  // A value of -1 sets no limit, and of two limits the shorter wins. Stored 12 with limit 1
  // expires on 28 February 2023; stored -1 with limit 13 expires on 29 February 2024, a leap year.
  const struct {
    int32_t stored;
    int32_t limit;
    bool has_expiry;
    int64_t date;
  } rows[] = {
      {-1, -1, false, 0},
      {12, -1, true, midnight(2024, 1, 31)},
      {1, -1, true, midnight(2023, 2, 28)},
      {12, 1, true, midnight(2023, 2, 28)},
      {1, 12, true, midnight(2023, 2, 28)},
      {-1, 13, true, midnight(2024, 2, 29)},
  };
  for (const auto& row : rows) {
    platform::FakeClock clock(creation);
    vaulder_key_set key_set;
    key_set.generate(user.manager, user.master_keys, "alice", "Office", 0, row.stored, clock);
    // Starts as the opposite of the expected value, so a call that leaves it untouched fails the
    // check.
    bool has_expiry = !row.has_expiry;
    int64_t date = 0;
    key_set.get_expiry_date(row.limit, &has_expiry, &date);
    EXPECT_EQ(has_expiry, row.has_expiry) << row.stored << " " << row.limit;
    if (!row.has_expiry) {
      // A hundred years is 3,153,600,000 seconds, more than a 32-bit int holds, hence the LL on
      // the first factor.
      clock.Set(creation + 100LL * 365 * 86400);
      EXPECT_FALSE(key_set.is_expired(row.limit, clock));
      continue;
    }
    EXPECT_EQ(date, row.date) << row.stored << " " << row.limit;
    // The expiry moment itself still counts as valid; the key set is expired one second later.
    clock.Set(row.date);
    EXPECT_FALSE(key_set.is_expired(row.limit, clock));
    clock.Set(row.date + 1);
    EXPECT_TRUE(key_set.is_expired(row.limit, clock));
  }
}

TEST_F(KeySetTest, ReadsThatBreakTheSignatureOrderFail) {
  account user("alice");
  ClearBuffer digest;
  user.key_set.get_digest(user.manager, kLevel, digest);
  // Both names are added in sorted order, so the record is valid until its bytes are edited below.
  for (const char* signer : {"bob", "carl"}) {
    auto signature = std::make_unique<vaulder_digital_signature>();
    signature->sign(user.manager, signer, kLevel, user.key_set.get_signing_key(), 0, "Office",
                    kCreated, digest, 1);
    user.key_set.add_signature(std::move(signature));
  }
  bytes written = write_object(user.key_set);
  // Rename "carl" to "abcd" in place: the order breaks, the checksum is recomputed.
  const std::string from = "carl";
  auto at = std::search(written.begin(), written.end(), from.begin(), from.end());
  // Has to stop the test on failure, because the copy below writes through this iterator.
  ASSERT_NE(at, written.end());
  // The new name has the same length, so nothing else in the record moves. "abcd" now follows
  // "bob", although it sorts before it.
  std::copy_n("abcd", 4, at);
  // Leaves out the five bytes in front of the object; envelope() wraps the rest anew.
  const bytes object(written.begin() + 5, written.end());
  vaulder::test_support::log_capture log;
  EXPECT_THROW(read_object<vaulder_key_set>(crypto_objects_test::envelope(object)),
               vaulder_serialization_exception);
  // The logged line shows that the order check refused the record, not some other failure while
  // reading.
  EXPECT_EQ(vaulder::test_support::log_capture::lines().front(),
            "vaulder_key_set::bufferize: invalid signatures");
}

TEST_F(KeySetTest, UnsetKeySetsAndStaleHandlesAreBrokenInvariants) {
  account user("alice");
  vaulder_key_set unset;
  std::string hex, words;
  EXPECT_VAULDER_FATAL(unset.get_fingerprint(user.manager, kLevel, hex, words),
                       "vaulder_key_set::get_fingerprint");
  EXPECT_VAULDER_FATAL(unset.get_encryption_public_key(),
                       "vaulder_key_set::get_encryption_public_key");
  // Asking for an unknown signer is fatal and does not return null, so callers must know that the
  // signature exists.
  EXPECT_VAULDER_FATAL(user.key_set.get_signature("nobody"), "vaulder_key_set::get_signature");
  // The key set still holds its signing handle, but it belongs to the ended session. The getter
  // below has no manager or master keys with which to open the key again.
  user.new_session();
  EXPECT_VAULDER_FATAL(user.key_set.get_signing_key(), "vaulder_key_set::get_signing_key");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
