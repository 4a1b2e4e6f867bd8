// The user's key hierarchy on the engine library: passphrase changes and their history, new
// key sets under new master keys, the private data with its refusals, and the secret-free
// copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/records/user.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace user_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;

// Members are constructed in declaration order, so fast_ is in place before the office is fetched,
// and office_ is bound before manager_ is read from it.
class UserKeysLibraryTest : public ::testing::Test {
 protected:
  records_testing::fast_hashing fast_;
  // The office is held by reference, so the tests change clones of its users rather than the users
  // themselves.
  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
};

// `user` as stored and read back, opened with `passphrase` in a session of `manager`.
std::unique_ptr<vaulder_user> reopened(vaulder_user& user, vaulder_crypto_manager& manager,
                                       const char* passphrase) {
  // The trip through the serialized form makes the copy start from what the record writes, so its
  // keys have to be opened again in the session of the given manager.
  auto copy = read_object<vaulder_user>(write_object(user));
  copy->open_master_keys(manager, ObfuscatedString(passphrase));
  return copy;
}

// Signs a digest with key set `key_index` and checks it with that key set's public key.
bool signs_and_verifies(vaulder_user& user, vaulder_crypto_manager& manager, int32_t key_index) {
  // Thirty-two 'd' characters stand in for a digest. Its content does not matter, because the same
  // value is signed and verified.
  const ClearBuffer digest(std::string(32, 'd').c_str());
  ClearBuffer signature;
  // An index outside the key sets stops the program in get_signing_key rather than making this
  // helper return false, so callers must pass an existing one.
  manager.sign(user.get_signing_key(manager, key_index), digest.GetData(), digest.GetSize(),
               signature);
  // False here means that the private key which signed and the public key of the same set do not
  // belong together.
  return manager.verify(user.get_security_level(), user.get_signing_public_key(key_index),
                        digest.GetData(), digest.GetSize(), signature);
}

// Changes the passphrase twice on top of the one from the fixture, then repeats the login from the
// stored record in a separate session.
TEST_F(UserKeysLibraryTest, ChangingThePassphraseKeepsThreeAndTheOldOneNoLongerOpens) {
  auto bob = office_.clone_user("bob");
  // A settable clock makes the dates exact: the first change is recorded at 1800000000 and the
  // second, after Set, at 1800000500.
  platform::FakeClock clock(1800000000);
  bob->change_passphrase(manager_, 90, 7, ObfuscatedString("second passphrase"), clock);
  clock.Set(1800000500);
  bob->change_passphrase(manager_, 30, 8, ObfuscatedString("third passphrase"), clock);

  std::vector<ObfuscatedString> history;
  std::vector<int64_t> dates;
  bob->get_passphrase_history(manager_, history, dates);
  // One entry from the fixture and one for each change. change_passphrase appends to the history
  // and drops nothing from it.
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(ObfuscatedString::Compare("bob's passphrase", history[0]), 0);
  EXPECT_EQ(ObfuscatedString::Compare("second passphrase", history[1]), 0);
  EXPECT_EQ(ObfuscatedString::Compare("third passphrase", history[2]), 0);
  EXPECT_EQ(dates, (std::vector<int64_t>{records_testing::kFixtureTime, 1800000000, 1800000500}));
  // The stored creation time is that of the latest change, since each change sets the verifier
  // anew.
  EXPECT_EQ(bob->get_hashed_passphrase().get_creation_time(), 1800000500);

  // At the next login, in a new session: only the new passphrase validates and opens the keys.
  vaulder_crypto_manager next_login(0);
  // A manager with a session of its own, so nothing opened through manager_ can help the checks
  // below.
  next_login.initialize_session();
  auto stored = read_object<vaulder_user>(write_object(*bob));
  // A copy, which validate can work on without touching the key inside the record.
  vaulder_passphrase_key passphrase_key = stored->get_passphrase_key();
  EXPECT_FALSE(stored->get_hashed_passphrase().validate(
      next_login, ObfuscatedString("bob's passphrase"), passphrase_key));
  EXPECT_FALSE(stored->get_hashed_passphrase().validate(
      next_login, ObfuscatedString("second passphrase"), passphrase_key));
  EXPECT_TRUE(stored->get_hashed_passphrase().validate(
      next_login, ObfuscatedString("third passphrase"), passphrase_key));
  stored->open_master_keys(next_login, ObfuscatedString("third passphrase"));
  // Key set 0 was made before either change. It still opens because a passphrase change rewraps
  // the master keys and leaves them the same underneath.
  EXPECT_TRUE(signs_and_verifies(*stored, next_login, 0));
  // The history has been re-encrypted at each change, so the newest passphrase key must open all
  // three entries. The vectors are reused because the call clears them first.
  stored->get_passphrase_history(next_login, history, dates);
  EXPECT_EQ(history.size(), 3u);
}

// A record from the server is asked before it is opened: another passphrase answers false
// where opening stopped the program; the passphrase that opens it answers true and the keys
// then open.
TEST_F(UserKeysLibraryTest, MasterKeysOpenAnswersWhetherThePassphraseOpensThem) {
  auto bob = office_.clone_user("bob");
  auto changed = office_.clone_user("bob");
  // Plays the part of a change made on another device: the old passphrase must no longer open this
  // record.
  changed->change_passphrase(manager_, -1, 0, ObfuscatedString("set elsewhere"));
  // Has a passphrase but no master keys. master_keys_open answers true for it before it looks at
  // the security level, which was never set on this user.
  vaulder_user without_keys;
  without_keys.change_passphrase(manager_, -1, 0, ObfuscatedString("first"));
  // Has no passphrase at all, so it fails the first check in master_keys_open.
  vaulder_user no_passphrase;
  const struct {
    const char* name;
    vaulder_user* record;
    const char* passphrase;
    // The expected answer of master_keys_open; it also decides whether the row goes on to open the
    // keys.
    bool opens;
  } rows[] = {
      {"the passphrase it was made with", bob.get(), "bob's passphrase", true},
      {"another passphrase", bob.get(), "alice's passphrase", false},
      {"changed elsewhere, the old passphrase", changed.get(), "bob's passphrase", false},
      {"changed elsewhere, the new passphrase", changed.get(), "set elsewhere", true},
      {"no master keys", &without_keys, "first", true},
      {"no passphrase key", &no_passphrase, "bob's passphrase", false},
  };
  // Each row logs in with its own manager and reads the record afresh, so a key opened for one row
  // cannot carry over to the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vaulder_crypto_manager login(0);
    login.initialize_session();
    auto received = read_object<vaulder_user>(write_object(*row.record));
    EXPECT_EQ(received->master_keys_open(login, ObfuscatedString(row.passphrase)), row.opens);
    // The row without master keys has no key set either, and asking it for key set 0 would stop
    // the program.
    if (row.opens && received->get_key_set_count() > 0) {
      received->open_master_keys(login, ObfuscatedString(row.passphrase));
      EXPECT_TRUE(signs_and_verifies(*received, login, 0));
    }
  }
}

// With no master keys and no history yet, both rewrapping steps of the change are skipped, and the
// history and its dates go from zero entries to one together.
TEST_F(UserKeysLibraryTest, AFirstPassphraseWithoutMasterKeysStartsAHistoryOfOne) {
  vaulder_user user;
  user.set_username("erin");
  user.change_passphrase(manager_, -1, 0, ObfuscatedString("first"));
  EXPECT_TRUE(user.get_hashed_passphrase().is_set());
  EXPECT_FALSE(user.get_master_keys().is_set());
  std::vector<ObfuscatedString> history;
  std::vector<int64_t> dates;
  user.get_passphrase_history(manager_, history, dates);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(dates.size(), 1u);
  EXPECT_EQ(ObfuscatedString::Compare("first", history[0]), 0);
}

TEST_F(UserKeysLibraryTest, APolicySnapshotIsBoundUnderThePassphraseKey) {
  auto alice = office_.clone_user("alice");
  alice->change_passphrase_policy_snapshot(manager_, ClearBuffer("minimum length 12"));
  uint32_t expected = 0;
  // The expected value is computed from the same policy text by the manager directly, apart from
  // the user record.
  manager_.make_passphrase_policy_snapshot(ClearBuffer("minimum length 12"), expected);
  int32_t expiry_days = 0;
  uint32_t snapshot = 0;
  alice->get_hashed_passphrase().get_passphrase_policy_snapshot(&expiry_days, &snapshot);
  EXPECT_EQ(snapshot, expected);
  // The expiry days must survive, because only the snapshot was changed.
  EXPECT_EQ(expiry_days, -1);
  vaulder_passphrase_key passphrase_key = alice->get_passphrase_key();
  // The passphrase itself did not change, so it must still validate after the snapshot has been
  // replaced.
  EXPECT_TRUE(alice->get_hashed_passphrase().validate(manager_, office_.passphrase("alice"),
                                                      passphrase_key));
}

// Adds two key sets to the one from the fixture, then opens all three from the stored record in
// another session.
TEST_F(UserKeysLibraryTest, ANewKeySetIsSelfSignedAndTheOlderOnesOpenUnderTheNewMasterKeys) {
  auto bob = office_.clone_user("bob");
  // Held by value, because make_key_set replaces the master keys and a reference would then show
  // the new ones.
  const ClearBuffer first_wrapped = bob->get_master_keys().get_wrapped_encryption_master_key();
  bob->make_key_set(manager_, 12);
  bob->make_key_set(manager_, -1);
  ASSERT_EQ(bob->get_key_set_count(), 3);
  EXPECT_EQ(bob->get_key_index(), 2);
  const vaulder_key_set& newest = bob->get_key_set(2);
  EXPECT_EQ(newest.get_key_index(), 2);
  // A key set starts unstamped. The timestamp lookup in vaulder_user skips such a set.
  EXPECT_EQ(newest.get_timestamp(), 0);
  // The one signature on a new set is the user's own; signatures by others on older sets are not
  // carried over.
  ASSERT_EQ(newest.get_signatures().size(), 1u);
  // Kind 2 is the transitive kind, which make_key_set asks for when the user signs its own set.
  EXPECT_EQ(newest.get_signature("bob")->get_kind(), 2);
  // The signer's key index is 2 as well: the new set is signed with its own signing key, not with
  // that of the set before it.
  EXPECT_EQ(newest.get_signature("bob")->get_key_index(), 2);
  EXPECT_EQ(bob->get_key_set(1).get_expiry_months(), 12);
  // Every make_key_set generates a new pair of master keys, so the wrapped form differs from the
  // one saved above.
  EXPECT_FALSE(bob->get_master_keys().get_wrapped_encryption_master_key() == first_wrapped);
  // alice's signature on the first key set stays with it.
  EXPECT_EQ(bob->get_key_set(0).get_signature("alice")->get_kind(), 2);

  vaulder_crypto_manager next_login(0);
  next_login.initialize_session();
  auto stored = reopened(*bob, next_login, "bob's passphrase");
  // Key set 0 has been moved to new master keys twice and key set 1 once. All three must now open
  // under the single pair that is stored.
  for (int32_t key_index = 0; key_index < 3; ++key_index) {
    EXPECT_TRUE(signs_and_verifies(*stored, next_login, key_index)) << key_index;
    // The keys are dropped because the calls themselves are the check: each must unwrap its key
    // and return.
    static_cast<void>(stored->get_encryption_key(next_login, key_index));
    static_cast<void>(stored->get_private_data_symmetric_key(next_login, key_index));
  }
  bool changed = false;
  // The user verifies itself here, so the cached-verification key also comes from one of its own
  // key sets.
  EXPECT_TRUE(stored->verify_key_set_self_signature_with_caching(next_login, *stored, &changed));
}

TEST_F(UserKeysLibraryTest, PrivateDataComesBackAsStored) {
  auto alice = office_.clone_user("alice");
  std::unique_ptr<vaulder_serialized_object> out;
  // No private data is a success with a null object, unlike damaged data, which returns false.
  ASSERT_TRUE(alice->get_private_data(manager_, &vaulder_engine_serializer::object_builder, out));
  EXPECT_EQ(out, nullptr);

  ClearBuffer options("the user's options");
  alice->set_private_data(manager_, &options);
  // The data is bound to the key set that was current when it was stored, here the only one, index
  // 0.
  EXPECT_EQ(alice->get_private_data_key_index(), 0);
  // Storing leaves the timestamp at 0; it is set by a separate call below.
  EXPECT_EQ(alice->get_private_data_timestamp(), 0);
  alice->set_private_data_timestamp(5);
  ASSERT_TRUE(alice->get_private_data(manager_, &vaulder_engine_serializer::object_builder, out));
  ASSERT_NE(out, nullptr);
  // The class tag is checked first because the static_cast on the next line relies on it.
  ASSERT_EQ(out->get_class_tag(), ClearBuffer::kClassTag);
  EXPECT_TRUE(*static_cast<ClearBuffer*>(out.get()) == options);

  // The record of a private-data change carries exactly the private data.
  vaulder_user change;
  change.set_username("alice");
  change.set_officename(alice->get_officename());
  alice->copy_private_data(change);
  EXPECT_EQ(bytes_of(change.get_private_data_package()),
            bytes_of(alice->get_private_data_package()));
  EXPECT_EQ(change.get_private_data_timestamp(), 5);
  EXPECT_EQ(change.get_private_data_key_index(), 0);
}

// A builder that knows no class at all.
std::unique_ptr<vaulder_serialized_object> no_class(uint32_t) {
  // Throwing from the builder makes decoding fail after decryption has succeeded, which is how the
  // last row of the refusal test reaches its own log line.
  vaulder::throw_serialization_failure("no_class: unknown class tag");
}

// Damages one aspect of the stored private data per row and expects false, a null object and the
// log line for that kind of damage.
TEST_F(UserKeysLibraryTest, PrivateDataFromTheServerThatDoesNotFitIsRefusedWithALogLine) {
  auto alice = office_.clone_user("alice");
  ClearBuffer options("the user's options");
  alice->set_private_data(manager_, &options);
  alice->set_private_data_timestamp(5);
  const bytes stored = write_object(*alice);
  const bytes key = bytes_of(alice->get_private_data_key());
  const bytes package = bytes_of(alice->get_private_data_package());

  // Rewrites the stored record: the private-data members as given, the rest as stored.
  auto with = [&](int32_t timestamp, const bytes& wrapped_key, int32_t key_index,
                  const bytes& data) {
    // The wrapped key, key index and package are the last three members, so their encoded length
    // tells how much to cut from the end of the record.
    const bytes tail = concat({clear_buffer(key), int32(0), clear_buffer(package)});
    // Skips the seven bytes in front of the members and drops the old tail, leaving the members
    // that stay as stored.
    bytes members(stored.begin() + 7, stored.end() - static_cast<std::ptrdiff_t>(tail.size()));
    members = concat({members, clear_buffer(wrapped_key), int32(key_index), clear_buffer(data)});
    // Member 3, the private-data timestamp, follows the name and the user timestamp.
    const size_t at = text("alice").size() + varint(1001).size();
    // The stored timestamp is 5, so the width of its encoding is what has to be removed; the new
    // value may take a different number of bytes.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(at),
                  members.begin() + static_cast<std::ptrdiff_t>(at + varint(5).size()));
    const bytes stamp = varint(static_cast<uint64_t>(timestamp));
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), stamp.begin(), stamp.end());
    // The members have changed length, so they get a fresh envelope instead of the stored one.
    auto user = read_object<vaulder_user>(object_envelope(2, members));
    // The master keys must be open, so that a refusal comes from the private data and not from a
    // locked record.
    user->open_master_keys(manager_, office_.passphrase("alice"));
    return user;
  };
  // Rewriting with the original values must give a readable record; otherwise the rows below would
  // be testing a faulty rewrite.
  ASSERT_EQ(with(5, key, 0, package)->get_private_data_key_index(), 0);

  bytes broken_key = key;
  // One flipped bit keeps the length the same, so the buffer still parses and the damage shows
  // only when the key is opened.
  broken_key[broken_key.size() / 2] ^= 0x01;
  bytes broken_package = package;
  broken_package[broken_package.size() - 1] ^= 0x01;
  // Key, data and timestamp count as one unit: any of them without the others is invalid private
  // data. The key indexes 1 and -1 both lie outside the single key set, whose index is 0.
  const struct {
    const char* name;
    std::unique_ptr<vaulder_user> user;
    // Given per row so that the last one can pair an intact record with a builder that rejects
    // every class.
    vaulder_object_builder builder;
    const char* line;
  } rows[] = {
      {"no key", with(5, {}, 0, package), &vaulder_engine_serializer::object_builder,
       "vaulder_user::get_private_data: invalid private data"},
      {"no data", with(5, key, 0, {}), &vaulder_engine_serializer::object_builder,
       "vaulder_user::get_private_data: invalid private data"},
      {"only a timestamp", with(5, {}, 0, {}), &vaulder_engine_serializer::object_builder,
       "vaulder_user::get_private_data: invalid private data"},
      {"key index without key set", with(5, key, 1, package),
       &vaulder_engine_serializer::object_builder,
       "vaulder_user::get_private_data: invalid key index"},
      {"negative key index", with(5, key, -1, package), &vaulder_engine_serializer::object_builder,
       "vaulder_user::get_private_data: invalid key index"},
      {"data key that does not open", with(5, broken_key, 0, package),
       &vaulder_engine_serializer::object_builder, "vaulder_user::get_private_data: invalid data"},
      {"package that does not open", with(5, key, 0, broken_package),
       &vaulder_engine_serializer::object_builder, "vaulder_user::get_private_data: invalid data"},
      {"object that does not decode", with(5, key, 0, package), &no_class,
       "vaulder_user::get_private_data: corrupt data"},
  };
  for (const auto& row : rows) {
    // A new capture for each row keeps one row's lines from satisfying the next.
    log_capture log;
    std::unique_ptr<vaulder_serialized_object> out;
    EXPECT_FALSE(row.user->get_private_data(manager_, row.builder, out)) << row.name;
    EXPECT_EQ(out, nullptr);
    ASSERT_FALSE(log.lines().empty()) << row.name;
    // Compares the last line only, so lines logged on the way to the refusal do not matter.
    EXPECT_EQ(log.lines().back(), row.line) << row.name;
  }
}

// Collects the secret byte strings of a fully filled record and searches for each one in the
// serialized copies, where it must be absent, and in the full record, where it must be present.
TEST_F(UserKeysLibraryTest, TheSafeCopyHoldsNoneOfTheSecretByteStrings) {
  auto bob = office_.clone_user("bob");
  ClearBuffer options("bob's options");
  bob->set_private_data(manager_, &options);
  bob->change_passphrase(manager_, -1, 0, ObfuscatedString("newer passphrase"));
  // A second key set, so that the loops below cover an older set as well as the current one.
  bob->make_key_set(manager_, -1);

  // Every secret byte string of the record, taken from the key records' own serialized forms.
  std::vector<bytes> secrets = {
      bytes_of(bob->get_passphrase_history_package()),
      bytes_of(bob->get_private_data_key()),
      bytes_of(bob->get_private_data_package()),
      bytes_of(bob->get_master_keys().get_wrapped_signing_master_key()),
      bytes_of(bob->get_master_keys().get_wrapped_encryption_master_key()),
      bytes_of(bob->get_hashed_passphrase().get_verifier()),
      bytes_of(bob->get_hashed_passphrase().get_salt()),
      bytes_of(bob->get_passphrase_key().get_salt()),
  };
  for (const auto& key_set : bob->get_key_sets()) {
    vaulder_key_set public_part;
    key_set->copy_to(public_part);
    // What the full key set writes beyond its public part: the private blobs, the check key
    // and the three wrapped keys, each at least 16 bytes.
    const bytes full = write_object(*key_set);
    // Serializing the whole set and its public part side by side shows by the difference in length
    // that copy_to leaves something out.
    const bytes open = write_object(public_part);
    EXPECT_GT(full.size(), open.size() + 5 * 16);
    const ClearBuffer& signing = key_set->get_signing_public_key();
    const ClearBuffer& encryption = key_set->get_encryption_public_key();
    const bytes signing_bytes = bytes_of(signing);
    const bytes encryption_bytes = bytes_of(encryption);
    // The buffers in the full form after each public key: its private counterpart.
    for (const bytes* public_key : {&signing_bytes, &encryption_bytes}) {
      // The private blob has no getter used here, so it is located by its position: right after
      // the matching public key in the full form.
      const auto at = std::search(full.begin(), full.end(), public_key->begin(), public_key->end());
      ASSERT_NE(at, full.end());
      // After the public key: 59 02, size, size, then the private blob.
      auto p = at + static_cast<std::ptrdiff_t>(public_key->size()) + 2;
      // Decodes a size written seven bits per byte, lowest bits first, with the high bit marking
      // that more follow. The bytes B0 02 give 48 plus 2 shifted left by 7, which is 304.
      size_t size = 0;
      int shift = 0;
      while (*p & 0x80) size |= static_cast<size_t>(*p++ & 0x7F) << (7 * shift++);
      size |= static_cast<size_t>(*p++) << (7 * shift);
      // Steps over the second size without using it; the increment in the condition also consumes
      // its last byte, so p ends on the blob.
      while (*p++ & 0x80) {
      }
      secrets.emplace_back(p, p + static_cast<std::ptrdiff_t>(size));
    }
  }
  // An empty string is found in every buffer and a very short one could turn up by chance, so
  // either would make the searches below meaningless.
  for (const bytes& secret : secrets) ASSERT_GE(secret.size(), 16u);

  // The copy the user lists hand out keeps the master keys' public part, no secret either.
  const auto safe = bob->clone_safe();
  const auto listed = bob->clone_public();
  // Both kinds of copy go through the same search, although they differ in what else they keep.
  for (vaulder_user* copy : {safe.get(), listed.get()}) {
    const bytes written = write_object(*copy);
    for (const bytes& secret : secrets) {
      EXPECT_EQ(std::search(written.begin(), written.end(), secret.begin(), secret.end()),
                written.end());
    }
  }
  // Set although the wrapped keys were not found above: this copy keeps the public part of the
  // master keys, while the other one has none.
  EXPECT_TRUE(listed->get_master_keys().is_set());
  EXPECT_FALSE(listed->get_hashed_passphrase().is_set());
  // The control for the search: each secret must be found in the full record, otherwise its
  // absence from the copies would prove nothing.
  const bytes full = write_object(*bob);
  for (const bytes& secret : secrets) {
    EXPECT_NE(std::search(full.begin(), full.end(), secret.begin(), secret.end()), full.end());
  }
  EXPECT_FALSE(safe->get_master_keys().is_set());
  EXPECT_FALSE(safe->get_hashed_passphrase().is_set());
  EXPECT_FALSE(safe->get_passphrase_key().is_set());
  EXPECT_TRUE(safe->get_passphrase_history_dates().empty());
  EXPECT_EQ(safe->get_private_data_timestamp(), 0);
  ASSERT_EQ(safe->get_key_set_count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    // The public side has to survive the copying: the same public keys and the same number of
    // signatures on each set.
    EXPECT_TRUE(safe->get_key_set(i).is_same_public_key(bob->get_key_set(i)));
    EXPECT_EQ(safe->get_key_set(i).get_signatures().size(),
              bob->get_key_set(i).get_signatures().size());
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
