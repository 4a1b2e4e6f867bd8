// Serialized forms of the key records: hand-assembled member bytes read and written back
// unchanged, the pinned default hashed passphrase, and reads that must fail.
#include <gtest/gtest.h>

#include <ctime>

#include "engine/objects/digital_signature.h"
#include "engine/objects/hashed_passphrase.h"
#include "engine/objects/key_set.h"
#include "engine/objects/master_keys.h"
#include "engine/objects/passphrase_key.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using vaulder::test_support::log_capture;

constexpr int64_t kTime = 1700000000;  // 2023-11-14 22:13:20 UTC

// Member order is the format: set flag, creation time, expiry days, policy snapshot, policy MAC,
// verifier, iteration count, salt. The buffers use different patterns, so two swapped members show
// up when they are compared. The snapshot 0xDEADBEEF lies above the int32 range, which exercises
// it as an unsigned number.
bytes hashed_passphrase_members() {
  return concat({boolean(true), time8(kTime), int32(90), varint(0xDEADBEEF),
                 clear_buffer(pattern(0x10, 64)), clear_buffer(pattern(0x80, 64)), int32(20000),
                 clear_buffer(pattern(0x40, 32))});
}

// The count 17001 and the salt pattern are checked again by ReadRecordsExposeTheirMembers, so a
// change here needs the same change there.
bytes passphrase_key_members() {
  return concat({boolean(true), int32(17001), clear_buffer(pattern(0x21, 32))});
}

// Index -1 stands for no cached verification and therefore goes with an empty cache value; other
// indexes come with 64 bytes. One builder thus yields both forms: ("alice", -1) and ("alice", 1)
// differ in their last two members.
bytes signature_members(const std::string& signer, int32_t cache_index) {
  return concat({boolean(true), text(signer), text("Office"), int32(3), int32(2), time8(kTime),
                 clear_buffer(pattern(0x31, 72)), int32(cache_index),
                 clear_buffer(cache_index == -1 ? bytes{} : pattern(0x51, 64))});
}

// The name is what the halves list is sorted by, and the index is what
// is_password_reset_coordinator hands back for it.
bytes half_members(const std::string& name, int32_t index) {
  return concat({text(name), int32(index), clear_buffer(pattern(0x61, 40))});
}

// `disclosed` is a finished array, not the members of one split. A split that discloses nothing
// still passes disclosed({}), since without the array its bytes would end one member short.
bytes split_members(const std::string& name, int32_t index, const bytes& disclosed) {
  return concat({text(name), int32(index), clear_buffer(pattern(0x71, 50)), disclosed});
}

// Disclosed splits carry tag 24 like the split that holds them, so the class nests in itself.
// Master keys accept one such level; the failing reads below cover a second.
bytes disclosed(std::initializer_list<bytes> elements) { return object_array(24, elements); }

// Master keys with both kinds of material: halves for "ann" and "bob"; splits for agents
// "carl" (disclosed to "zoe"), "dana" (disclosed to "ann" and "zoe") and "zoe".
bytes master_keys_members(const bytes& halves, const bytes& splits) {
  // The reader takes members by position, so this order has to follow the record's own. The
  // buffers start their patterns at 1 to 13 to keep them distinguishable. Both lists come in as
  // ready arrays, which lets a failing read replace one list while everything around it stays
  // valid.
  return concat({boolean(true),
                 boolean(false),
                 clear_buffer(pattern(1, 133)),
                 clear_buffer(pattern(2, 133)),
                 boolean(true),
                 clear_buffer(pattern(3, 32)),
                 int32(16400),
                 clear_buffer(pattern(4, 64)),
                 clear_buffer(pattern(5, 90)),
                 clear_buffer(pattern(6, 80)),
                 clear_buffer(pattern(7, 32)),
                 int32(16500),
                 clear_buffer(pattern(8, 60)),
                 clear_buffer(pattern(9, 48)),
                 clear_buffer(pattern(10, 60)),
                 clear_buffer(pattern(11, 80)),
                 clear_buffer(pattern(12, 133)),
                 halves,
                 boolean(true),
                 int32(2),
                 int32(3),
                 clear_buffer(pattern(13, 133)),
                 splits});
}

// Sorted by name, as the reader demands. Bob's index 4 differs from his list position 1, so the
// lookup test can tell a key index from a position.
bytes default_halves() {
  return object_array(23, {half_members("ann", 0), half_members("bob", 4)});
}

// Zoe receives two disclosures and ann one, which the threshold check and the removals in the
// lookup test rely on. Carl at position 0 has index 1 and dana at position 1 has index 0, so an
// answer built from positions would be noticed.
bytes default_splits() {
  return object_array(
      24, {split_members("carl", 1, disclosed({split_members("zoe", 2, disclosed({}))})),
           split_members("dana", 0,
                         disclosed({split_members("ann", 5, disclosed({})),
                                    split_members("zoe", 2, disclosed({}))})),
           split_members("zoe", 2, disclosed({}))});
}

// A key set with two signatures (sorted by signer) and its check key as an embedded
// shared_key (tag 90, version 2, two ClearBuffers).
bytes key_set_members() {
  // The timestamp 0x123456789 needs 33 bits: cut to 32 bits it would come back as 0x23456789.
  // Alice's signature has no cached verification and bob's has one under index 1, so both forms
  // also occur inside a list.
  return concat(
      {boolean(true), boolean(false), text("alice"), text("Office"), varint(0x123456789ULL),
       int32(2), int32(12), time8(kTime), clear_buffer(pattern(0x90, 73)),
       clear_buffer(pattern(0xA0, 120)), clear_buffer(pattern(0xB0, 73)),
       clear_buffer(pattern(0xC0, 120)),
       concat({{0x5A, 0x02}, clear_buffer(pattern(0xD0, 73)), clear_buffer(pattern(0xE0, 48))}),
       clear_buffer(pattern(0xF0, 48)), clear_buffer(pattern(0x01, 48)),
       clear_buffer(pattern(0x11, 48)),
       object_array(26, {signature_members("alice", -1), signature_members("bob", 1)})});
}

// Compares each write with the input bytes, so a member that is skipped, reordered or encoded
// differently fails here without a check of its own. The members must already be in the form the
// writer produces; another encoding of the same values would read well and still differ.
template <class T>
void expect_round_trip(uint32_t tag, const bytes& members) {
  const bytes input = object_envelope(tag, members);
  std::unique_ptr<T> object = read_object<T>(input);
  // Leaves this helper before the null pointer is used. It does not end the calling test, which
  // goes on with its next record class.
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->get_version(), 2u);
  EXPECT_EQ(write_object(*object), input);
  // A copy writes the same bytes, also after the original is gone.
  auto copy = std::make_unique<T>(*object);
  object.reset();
  EXPECT_EQ(write_object(*copy), input);
  // Starts as a default record, so the assignment has to replace existing members and lists,
  // unlike the copy constructor above.
  T assigned;
  assigned = *copy;
  EXPECT_EQ(write_object(assigned), input);
}

TEST(CryptoObjectSerialization, EveryRecordClassRoundTrips) {
  expect_round_trip<vaulder_hashed_passphrase>(20, hashed_passphrase_members());
  expect_round_trip<vaulder_passphrase_key>(21, passphrase_key_members());
  expect_round_trip<vaulder_master_keys>(22,
                                         master_keys_members(default_halves(), default_splits()));
  expect_round_trip<vaulder_master_keys::distributed_other_half>(23, half_members("ann", 7));
  // A split read on its own, with one entry in its list, shows that it handles its disclosed
  // splits without the master keys around it.
  expect_round_trip<vaulder_master_keys::split>(
      24, split_members("carl", 1, disclosed({split_members("zoe", 2, disclosed({}))})));
  expect_round_trip<vaulder_key_set>(25, key_set_members());
  // With and without a cached verification: index 1 brings a 64-byte cache value, index -1 an
  // empty one.
  expect_round_trip<vaulder_digital_signature>(26, signature_members("alice", 1));
  expect_round_trip<vaulder_digital_signature>(26, signature_members("alice", -1));
}

// Unlike the round trips, which name the class to read, this test reads into a base class pointer.
// The tag in the bytes has to select the class, which depends on the registration of the key
// records.
TEST(CryptoObjectSerialization, EngineBuilderReadsEveryRecordClass) {
  const struct {
    uint32_t tag;
    bytes members;
  } rows[] = {
      {20, hashed_passphrase_members()},
      {21, passphrase_key_members()},
      {22, master_keys_members(default_halves(), default_splits())},
      {23, half_members("ann", 7)},
      {24, split_members("carl", 1, disclosed({}))},
      {25, key_set_members()},
      {26, signature_members("alice", 1)},
  };
  // The tag is added to each message because the rows share the same checks. A null object ends
  // the whole test at that row, while a wrong tag or wrong bytes let the later rows run.
  for (const auto& row : rows) {
    const bytes input = object_envelope(row.tag, row.members);
    std::unique_ptr<vaulder_serialized_object> object;
    serialize_object_from_array(input.data(), static_cast<uint32_t>(input.size()), object);
    ASSERT_NE(object, nullptr) << row.tag;
    EXPECT_EQ(object->get_class_tag(), row.tag);
    EXPECT_EQ(write_object(*object), input) << row.tag;
  }
}

// Guards the stored form itself: a round trip would still pass if reading and writing changed
// together, but these literal bytes would not match.
TEST(CryptoObjectSerialization, DefaultHashedPassphraseBytesArePinned) {
  const vaulder_hashed_passphrase record(0x0000000065A1B2C3);
  // Writing goes through bufferize, which is not const, so the const record is copied first. The
  // copy has to keep the given creation time instead of taking the current one.
  vaulder_hashed_passphrase copy(record);
  // The time 0x65A1B2C3 is stored low byte first in eight bytes. The -1 values take five varint
  // bytes: four times FF carry 28 one bits and the final 0F carries the other four. 0x59 is 89,
  // the ClearBuffer tag, so each empty buffer still takes four bytes.
  const bytes object = {0x14, 0x02,                                      // tag 20, version 2
                        0x00,                                            // not set
                        0xC3, 0xB2, 0xA1, 0x65, 0x00, 0x00, 0x00, 0x00,  // creation time
                        0xFF, 0xFF, 0xFF, 0xFF, 0x0F,                    // expiry days -1
                        0x00,                                            // policy snapshot
                        0x59, 0x02, 0x00, 0x00,                          // policy MAC
                        0x59, 0x02, 0x00, 0x00,                          // verifier
                        0xFF, 0xFF, 0xFF, 0xFF, 0x0F,                    // iteration count
                        0x59, 0x02, 0x00, 0x00};                         // salt
  EXPECT_EQ(write_object(copy), envelope(object));
}

TEST(CryptoObjectSerialization, DefaultHashedPassphraseCarriesItsConstructionTime) {
  // Clock readings on both sides bound the constructor's time, so the test holds even when a
  // second passes in between.
  const int64_t before = std::time(nullptr);
  vaulder_hashed_passphrase record;
  const int64_t after = std::time(nullptr);
  EXPECT_GE(record.get_creation_time(), before);
  EXPECT_LE(record.get_creation_time(), after);
  const bytes written = write_object(record);
  // The time starts at offset 8: five bytes of envelope, then tag, version and the set flag. It
  // ends before offset 16.
  EXPECT_EQ(bytes(written.begin() + 8, written.begin() + 16), time8(record.get_creation_time()));
}

// Checks that each value lands in the member its getter reports. A round trip alone cannot show
// this, since two members of one type that are swapped on both reading and writing would give back
// the same bytes.
TEST(CryptoObjectSerialization, ReadRecordsExposeTheirMembers) {
  auto hashed =
      read_object<vaulder_hashed_passphrase>(object_envelope(20, hashed_passphrase_members()));
  EXPECT_TRUE(hashed->is_set());
  EXPECT_EQ(hashed->get_creation_time(), kTime);
  // Both outputs start at 0, a value the record does not hold, so the checks below prove that the
  // call wrote them.
  int32_t days = 0;
  uint32_t snapshot = 0;
  hashed->get_passphrase_policy_snapshot(&days, &snapshot);
  EXPECT_EQ(days, 90);
  EXPECT_EQ(snapshot, 0xDEADBEEFu);
  EXPECT_EQ(bytes_of(hashed->get_policy_mac()), pattern(0x10, 64));
  EXPECT_EQ(bytes_of(hashed->get_verifier()), pattern(0x80, 64));
  EXPECT_EQ(hashed->get_iteration_count(), 20000);
  EXPECT_EQ(bytes_of(hashed->get_salt()), pattern(0x40, 32));

  auto key = read_object<vaulder_passphrase_key>(object_envelope(21, passphrase_key_members()));
  EXPECT_TRUE(key->is_set());
  EXPECT_EQ(key->get_iteration_count(), 17001);
  EXPECT_EQ(bytes_of(key->get_salt()), pattern(0x21, 32));
  // Reading restores the salt and the iteration count but leaves the record without an open key.
  EXPECT_FALSE(key->is_open());

  auto signature =
      read_object<vaulder_digital_signature>(object_envelope(26, signature_members("alice", 4)));
  EXPECT_EQ(signature->get_signer_name(), "alice");
  EXPECT_EQ(signature->get_signer_office_name(), "Office");
  EXPECT_EQ(signature->get_key_index(), 3);
  EXPECT_EQ(signature->get_kind(), 2);
  EXPECT_EQ(signature->get_time(), kTime);
  EXPECT_EQ(bytes_of(signature->get_signature()), pattern(0x31, 72));
  EXPECT_EQ(signature->get_cache_key_index(), 4);
  EXPECT_EQ(bytes_of(signature->get_cache_value()), pattern(0x51, 64));
  auto key_set = read_object<vaulder_key_set>(object_envelope(25, key_set_members()));
  EXPECT_EQ(key_set->get_user_name(), "alice");
  EXPECT_EQ(key_set->get_timestamp(), 0x123456789LL);
  EXPECT_EQ(key_set->get_key_index(), 2);
  EXPECT_EQ(key_set->get_expiry_months(), 12);
  EXPECT_EQ(bytes_of(key_set->get_encryption_public_key()), pattern(0xB0, 73));
  // Bob is the second list entry and the one with a cached verification. An answer of 1 shows that
  // the lookup went by name, as alice's entry would give -1.
  EXPECT_EQ(key_set->get_signature("bob")->get_cache_key_index(), 1);

  // The signature holds a cache value at this point, so equal bytes prove that clear() resets the
  // cache members along with the signed ones.
  signature->clear();
  vaulder_digital_signature fresh;
  EXPECT_EQ(write_object(*signature), write_object(fresh));
}

// Lookups depend on lists in strictly ascending byte order without nulls, so a read that breaks
// this must throw. Equal names fail as well as descending ones. Upper case sorts first: "B" is
// 0x42 and "b" is 0x62, which makes "b" before "B" invalid.
TEST(CryptoObjectSerialization, ReadsThatBreakTheSortedListsFail) {
  // Put together by hand because object_array is given the members of every element and so has no
  // way to express a null one.
  const bytes null_half =
      concat({varint(2), varint(1), int32(1), varint(23), {2}, half_members("ann", 0)});
  // Each row spoils one list and leaves the other valid, so the expected log line can come from
  // one cause. A disordered disclosed list is reported by the split that reads it; a second level
  // of disclosure is reported by the master keys around it.
  const struct {
    const char* name;
    bytes halves;
    bytes splits;
    const char* log;
  } rows[] = {
      {"halves out of order", object_array(23, {half_members("bob", 0), half_members("ann", 1)}),
       default_splits(), "vaulder_master_keys::bufferize: invalid distributed halves"},
      {"two halves of one name", object_array(23, {half_members("ann", 0), half_members("ann", 1)}),
       default_splits(), "vaulder_master_keys::bufferize: invalid distributed halves"},
      {"a null half", null_half, default_splits(),
       "vaulder_master_keys::bufferize: invalid distributed halves"},
      {"splits out of order", default_halves(),
       object_array(
           24, {split_members("zoe", 0, disclosed({})), split_members("carl", 1, disclosed({}))}),
       "vaulder_master_keys::bufferize: invalid splits"},
      {"byte order: upper case sorts first", default_halves(),
       object_array(24,
                    {split_members("b", 0, disclosed({})), split_members("B", 1, disclosed({}))}),
       "vaulder_master_keys::bufferize: invalid splits"},
      {"disclosed splits out of order", default_halves(),
       object_array(24, {split_members("carl", 0,
                                       disclosed({split_members("zoe", 2, disclosed({})),
                                                  split_members("ann", 3, disclosed({}))}))}),
       "vaulder_master_keys::split::bufferize: invalid disclosed splits"},
      {"a disclosed split inside a disclosed split", default_halves(),
       object_array(24, {split_members(
                            "carl", 0,
                            disclosed({split_members(
                                "zoe", 2, disclosed({split_members("ann", 3, disclosed({}))}))}))}),
       "vaulder_master_keys::bufferize: invalid disclosed splits"},
  };
  for (const auto& row : rows) {
    // Declared inside the loop so that every row is checked against its own captured lines.
    log_capture log;
    EXPECT_THROW(read_object<vaulder_master_keys>(
                     object_envelope(22, master_keys_members(row.halves, row.splits))),
                 vaulder_serialization_exception)
        << row.name;
    // Stops before front() is called on an empty list, which would be undefined behaviour.
    ASSERT_FALSE(log_capture::lines().empty()) << row.name;
    // Compares the first line, the one closest to the cause; lines logged after it do not matter
    // here.
    EXPECT_EQ(log_capture::lines().front(), row.log) << row.name;
  }
}

TEST(CryptoObjectSerialization, MasterKeyLookupsFollowTheSortedLists) {
  auto keys = read_object<vaulder_master_keys>(
      object_envelope(22, master_keys_members(default_halves(), default_splits())));
  // No record holds -9, so a lookup that returns true without storing an index is caught.
  int32_t index = -9;
  EXPECT_TRUE(keys->is_password_reset_coordinator("bob", &index));
  EXPECT_EQ(index, 4);
  // Names match by exact bytes: "Bob" does not find "bob".
  EXPECT_FALSE(keys->is_password_reset_coordinator("Bob", &index));
  // The old entry must be gone afterwards, which shows that the call replaces the list instead of
  // appending to it.
  std::vector<std::string> agents = {"stale"};
  keys->get_account_recovery_agents(agents);
  EXPECT_EQ(agents, (std::vector<std::string>{"carl", "dana", "zoe"}));
  EXPECT_TRUE(keys->is_account_recovery_agent("dana", &index));
  EXPECT_EQ(index, 0);
  // Ann holds a disclosed split but is no agent, and carl below is an agent to whom nothing was
  // disclosed. The two questions look at different levels of the split lists.
  EXPECT_FALSE(keys->is_account_recovery_agent("ann", &index));
  EXPECT_TRUE(keys->has_disclosed_account_recovery_split("ann"));
  EXPECT_FALSE(keys->has_disclosed_account_recovery_split("carl"));
  // zoe is herself an agent: her own split answers with its key index.
  EXPECT_TRUE(keys->get_disclosed_account_recovery_split("zoe", "zoe", &index));
  EXPECT_EQ(index, 2);
  // The coordinator comes first and the agent second: ann's entry in dana's list has index 5. Carl
  // disclosed to zoe alone, so asking for ann there gives false, and an unknown agent also gives
  // false instead of a fatal error.
  EXPECT_TRUE(keys->get_disclosed_account_recovery_split("ann", "dana", &index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(keys->get_disclosed_account_recovery_split("ann", "carl", &index));
  EXPECT_FALSE(keys->get_disclosed_account_recovery_split("ann", "nobody", &index));
  // k = 2: two agents disclosed to zoe.
  EXPECT_TRUE(keys->is_account_recovery_threshold_exceeded());
  // Takes away carl's disclosure to zoe. Dana's is the one left from another agent, so the
  // threshold of 2 is no longer met.
  keys->remove_disclosed_account_recovery_splits_by_agent("carl");
  EXPECT_FALSE(keys->is_account_recovery_threshold_exceeded());
  // Goes by the receiver this time: ann's entry under dana disappears while zoe's entry in the
  // same list stays.
  keys->remove_disclosed_account_recovery_splits_by_coordinator("ann");
  EXPECT_FALSE(keys->has_disclosed_account_recovery_split("ann"));
  EXPECT_TRUE(keys->has_disclosed_account_recovery_split("zoe"));
  // Removes one half by name; bob must still be found in the list that remains.
  keys->undistribute_other_half_for_password_reset("ann");
  EXPECT_FALSE(keys->is_password_reset_coordinator("ann", &index));
  EXPECT_TRUE(keys->is_password_reset_coordinator("bob", &index));
}

// Lookups answer false for an unknown name, but removals and reads of an unset record treat it as
// a caller's mistake and end fatally. Each pattern names the method, so a fatal error raised
// elsewhere does not pass.
TEST(CryptoObjectSerializationDeathTest, MissingNamesAndUnsetRecordsAreBrokenInvariants) {
  auto keys = read_object<vaulder_master_keys>(
      object_envelope(22, master_keys_members(default_halves(), default_splits())));
  // Carl exists in the record, but as an agent without a half. Ann in the next check is the
  // reverse, a coordinator who is no agent, so a search in the wrong list would find them.
  EXPECT_VAULDER_FATAL(keys->undistribute_other_half_for_password_reset("carl"),
                       "vaulder_master_keys::undistribute_other_half_for_password_reset");
  EXPECT_VAULDER_FATAL(keys->remove_disclosed_account_recovery_splits_by_agent("ann"),
                       "vaulder_master_keys::remove_disclosed_account_recovery_splits_by_agent");
  vaulder_master_keys unset;
  std::vector<std::string> names;
  EXPECT_VAULDER_FATAL(unset.get_account_recovery_agents(names),
                       "vaulder_master_keys::get_account_recovery_agents");
  vaulder_hashed_passphrase hashed;
  EXPECT_VAULDER_FATAL(static_cast<void>(hashed.is_expired(-1)),
                       "vaulder_hashed_passphrase::is_expired");
  vaulder_passphrase_key key;
  EXPECT_VAULDER_FATAL(key.get_key(), "vaulder_passphrase_key::get_key");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
