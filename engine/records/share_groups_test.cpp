// Share groups on every database of the factory list: two groups covered by the collection
// signature and one signed on its own. OpenSSL verifies both signatures at each level from
// digests composed here and the SHA-1 fingerprint matches OpenSSL's; every signed field
// tampered fails the check that covers it; malformed lists and unknown signers are refused.
#include "engine/records/share_groups.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/database_factories.h"
#include "engine/records/testing/signature_fields.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;

// An object as it is embedded in another: its class tag, version and members.
template <class T>
bytes embedded_bytes(T object) {
  // The first 5 bytes precede the class tag in what write_object returns. An embedded object
  // starts at its tag, so they are dropped.
  const bytes written = write_object(object);
  return bytes(written.begin() + 5, written.end());
}

// Log prefixes that tell which check refused. The two class names differ by one letter, but
// neither prefix begins with the other, so a starts-with test separates them.
constexpr char kCollection[] = "vaulder_share_groups::verify_signature: ";
constexpr char kGroup[] = "vaulder_share_group::verify_signature: ";

// One description drives both the record under test and the feed composed by hand, so the two can
// be compared without reading anything back from the record.
struct group_spec {
  const char* name;
  bool covered;
  std::vector<std::pair<std::string, uint32_t>> entries;
};

// The group that is not covered sits between two covered ones, so a correct collection digest has
// to skip an element in the middle. The tests rely on these positions: 0 and 2 covered, 1 on its
// own. Entries are listed with ascending names, the order a received share list must have, because
// the composed feed follows this order as written.
const std::vector<group_spec>& specs() {
  static const std::vector<group_spec> list = {
      {"Sales", true, {{"alice", 0xFFF}, {"bob", 0x001}}},
      {"Own", false, {{"bob", 0xFFF}, {"carol", 0x1F3}}},
      {"East", true, {{"carol", 0xFFF}}},
  };
  return list;
}

// The groups above, the uncovered one signed on its own, the collection by `signer`.
std::unique_ptr<vaulder_share_groups> signed_groups(vaulder_crypto_manager& manager,
                                                    vaulder_user& signer) {
  auto groups = std::make_unique<vaulder_share_groups>();
  // sign stops fatally on a record that is not set, so the flag has to be raised before the
  // collection is signed.
  groups->set_set(true);
  for (const group_spec& spec : specs()) {
    auto group = std::make_unique<vaulder_share_group>();
    group->set_name(spec.name);
    group->set_covered(spec.covered);
    // The composed feed has this version written in as a constant 1, so the two must change
    // together.
    group->get_share_list().set_list_version(1);
    for (const auto& [name, word] : spec.entries)
      group->get_share_list().set_permissions(name, word);
    // Every group starts with a signature of its own; the collection's signing clears those
    // of the covered groups.
    group->sign(manager, signer);
    groups->get_groups().push_back(std::move(group));
  }
  // Comes after the loop because the collection digest takes in the groups present at this moment;
  // a covered group added later would not be signed.
  groups->sign(manager, signer);
  return groups;
}

// A group's feed composed from the rules: name, covered byte, list version, entries.
records_testing::hash_input& feed(records_testing::hash_input& in, const group_spec& spec,
                                  bool covered) {
  // The name goes in without a length, as in hash_into. The mask on the entry words drops the top
  // bit: 0x80000001 would be fed as 1, while the words in specs, at most 0xFFF, pass unchanged.
  in.text(spec.name).le(covered ? 1 : 0, 1).le(1, 4);
  for (const auto& [name, word] : spec.entries) in.text(name).le(word & 0x7FFFFFFF, 4);
  // Returns the same input so that calls chain. Repeated calls append to it, which is how several
  // groups form one digest.
  return in;
}

template <class Factory>
class ShareGroupsTest : public ::testing::Test {
 protected:
  std::unique_ptr<records_testing::database_under_test> database_at(int32_t level) {
    return records_testing::office_database<Factory>(level);
  }
};
TYPED_TEST_SUITE(ShareGroupsTest, records_testing::database_factories);

TYPED_TEST(ShareGroupsTest, OpenSslVerifiesBothSignaturesAtEveryLevel) {
  for (int32_t level = 0; level < 3; ++level) {
    fixture_office& office = fixture_office::at_level(level);
    auto alice = office.clone_user("alice");
    auto groups = signed_groups(office.manager(), *alice);
    // Both signatures below are checked against this one key, so alice must be signing with key
    // index 0.
    const ClearBuffer& public_key = alice->get_signing_public_key(0);

    records_testing::hash_input collection;
    for (const group_spec& spec : specs()) {
      // Only Sales and East go in, in that order, with nothing between them to mark the gap.
      if (spec.covered) feed(collection, spec, true);
    }
    const vaulder_digital_signature& collection_signature = groups->get_share_group_signature(0);
    // Compares addresses, not contents: the getter must return the member itself, not an equal
    // copy.
    EXPECT_EQ(&collection_signature, &groups->get_collection_signature());
    EXPECT_TRUE(records_testing::openssl_verifies(
        public_key,
        records_testing::signed_message(collection_signature, collection.hash(level), level),
        collection_signature.get_signature()))
        << level;

    records_testing::hash_input own;
    const vaulder_digital_signature& own_signature = groups->get_share_group_signature(1);
    // Group 1 is not covered, so the getter has to return its own signature here instead of the
    // collection's.
    EXPECT_EQ(&own_signature, &groups->get_groups()[1]->get_signature());
    EXPECT_TRUE(records_testing::openssl_verifies(
        public_key,
        records_testing::signed_message(own_signature, feed(own, specs()[1], false).hash(level),
                                        level),
        own_signature.get_signature()))
        << level;
    // These two groups did sign themselves in signed_groups, so an unset signature here shows that
    // signing the collection cleared it.
    EXPECT_FALSE(groups->get_groups()[0]->get_signature().is_set());
    EXPECT_FALSE(groups->get_groups()[2]->get_signature().is_set());

    // The fingerprint: SHA-1 over every group, whatever the level.
    records_testing::hash_input all;
    // Each group is fed with its own flag, so Own goes in too, with a 0 byte where the covered
    // groups have a 1.
    for (const group_spec& spec : specs()) feed(all, spec, spec.covered);
    ClearBuffer fingerprint;
    groups->get_digest(office.manager(), fingerprint);
    EXPECT_EQ(bytes_of(fingerprint), all.sha1());

    // The base class depends on the type parameter, so its member is found only through this->.
    auto database = this->database_at(level);
    EXPECT_TRUE(groups->verify_signature(office.manager(), database->database(), std::nullopt));
    // Naming alice passes only because she signed both the collection and the group on its own.
    // The second call also shows that a record still verifies after a verification has cleared
    // signatures in it.
    EXPECT_TRUE(groups->verify_signature(office.manager(), database->database(), "alice"));
  }
}

TYPED_TEST(ShareGroupsTest, EachSignedFieldTamperedFailsTheCheckThatCoversIt) {
  fixture_office& office = fixture_office::at_level(0);
  auto database = this->database_at(0);
  auto alice = office.renewed_user("alice").clone();
  // Alice is stored again in the renewed form that signs below, so that the lookup finds the
  // matching user. Carol is stored because her name is handed to the signature rows further down.
  database->store_user(*alice);
  database->store_user(office.renewed_user("carol"));
  const auto original = signed_groups(office.manager(), *alice);
  // The untouched record must verify first, otherwise a broken fixture would make every refusal
  // below look right.
  ASSERT_TRUE(original->verify_signature(office.manager(), database->database(), std::nullopt));

  using groups = vaulder_share_groups;
  using row = records_testing::tamper_row<groups>;
  const auto group = [](int index) {
    // Returns a reference into the record passed in, so a change lands in the tampered copy and
    // not in the original. The index is captured by value because the inner lambda outlives the
    // outer call.
    return [index](groups& g) -> vaulder_share_group& { return *g.get_groups()[index]; };
  };
  struct checked_row {
    row change;
    const char* refused_by;
  };
  // Changing a covered flag alters the collection digest either way: clearing it on group 2 drops
  // East from the feed, setting it on group 1 adds Own. Rows that edit the own group must keep its
  // share list well formed, since a malformed list is logged under the collection's prefix and
  // would miss the expected one.
  std::vector<checked_row> rows = {
      {{"covered group name", [&](groups& g) { group(0)(g).set_name("Sale"); }}, kCollection},
      {{"covered flag of a covered group", [&](groups& g) { group(2)(g).set_covered(false); }},
       kCollection},
      {{"covered flag of the group signed on its own",
        [&](groups& g) { group(1)(g).set_covered(true); }},
       kCollection},
      {{"covered list version",
        [&](groups& g) { group(0)(g).get_share_list().set_list_version(2); }},
       kCollection},
      {{"covered entry word",
        [&](groups& g) { group(0)(g).get_share_list().set_permissions("bob", 0x003); }},
       kCollection},
      {{"covered entry added",
        [&](groups& g) { group(2)(g).get_share_list().set_permissions("dave", 0x001); }},
       kCollection},
      {{"own group name", [&](groups& g) { group(1)(g).set_name("Owner"); }}, kGroup},
      {{"own group entry word",
        [&](groups& g) { group(1)(g).get_share_list().set_permissions("carol", 0x1F7); }},
       kGroup},
      {{"own group list version",
        [&](groups& g) { group(1)(g).get_share_list().set_list_version(7); }},
       kGroup},
  };
  // Runs the same set of signature changes on whichever signature the selector returns, so the
  // collection's and the group's own get equal coverage.
  const auto signature_rows = [&](std::function<vaulder_digital_signature&(groups&)> of,
                                  const char* refused_by) {
    for (auto& r : records_testing::signature_tamper_rows<groups>(of, "carol")) {
      rows.push_back({r, refused_by});
    }
  };
  signature_rows(
      [](groups& g) -> vaulder_digital_signature& { return g.get_collection_signature(); },
      kCollection);
  signature_rows(
      [](groups& g) -> vaulder_digital_signature& { return g.get_groups()[1]->get_signature(); },
      kGroup);

  for (const checked_row& r : rows) {
    // Each row starts from a fresh copy, so changes do not add up from row to row.
    groups tampered(*original);
    r.change.tamper(tampered);
    log_capture log;
    EXPECT_FALSE(tampered.verify_signature(office.manager(), database->database(), std::nullopt))
        << r.change.field;
    // The check that covers the field refuses it, and the collection's only where it covers.
    const auto& lines = log.lines();
    const auto by = [&](const char* prefix) {
      // A search limited to position 0 is a starts-with test.
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(by(r.refused_by)) << r.change.field;
    // For a row the own group must refuse, no collection line may appear, which proves the
    // collection check passed first. The right side compares pointers, which works because the
    // rows store the arrays kCollection and kGroup themselves.
    EXPECT_EQ(by(kCollection), r.refused_by == kCollection) << r.change.field;
  }
}

TYPED_TEST(ShareGroupsTest, MalformedListsUnknownSignersAndUnsetGroupsAreRefused) {
  fixture_office& office = fixture_office::at_level(0);
  auto database = this->database_at(0);
  auto alice = office.clone_user("alice");
  const auto original = signed_groups(office.manager(), *alice);

  // Each row gives the complete log it expects. The unset record expects none, because
  // verify_signature returns before it writes anything.
  const struct {
    const char* name;
    std::function<void(vaulder_share_groups&)> change;
    std::optional<std::string> expected_signer;
    std::vector<std::string> lines;
  } rows[] = {
      {"not set", [](vaulder_share_groups& g) { g.set_set(false); }, std::nullopt, {}},
      {"another signer expected",
       [](vaulder_share_groups&) {},
       "bob",
       {std::string(kCollection) + "invalid user"}},
      {"editing mark in a covered list",
       [](vaulder_share_groups& g) {
         // This is bob's original word 0x001 with bit 30 added.
         g.get_groups()[0]->get_share_list().set_permissions("bob", 0x40000001);
       },
       std::nullopt,
       {"vaulder_object_share_list::check_received: invalid permissions",
        std::string(kCollection) + "invalid share list"}},
      {"no Manager in the own group",
       [](vaulder_share_groups& g) {
         // Bob held 0xFFF, the only such word in this list. Now both entries are 0x1F3 and no
         // Manager is left. The group is not covered, yet the refusal carries the collection's
         // prefix because all lists are checked up front.
         g.get_groups()[1]->get_share_list().set_permissions("bob", 0x1F3);
       },
       std::nullopt,
       {"vaulder_object_share_list::check_received: fails minimum share requirement",
        std::string(kCollection) + "invalid share list"}},
  };
  for (const auto& row : rows) {
    vaulder_share_groups groups(*original);
    row.change(groups);
    log_capture log;
    EXPECT_FALSE(
        groups.verify_signature(office.manager(), database->database(), row.expected_signer))
        << row.name;
    // Whole logs are compared, so an extra line fails as well, and the share list's own message
    // has to come first.
    EXPECT_EQ(log.lines(), row.lines) << row.name;
  }

  // A list out of order, as read from bytes: names must ascend.
  const bytes list = concat(
      {{6, 2}, {1}, {2}, {0}, {5, 2}, text("bob"), varint(0xFFF), text("alice"), varint(0x1)});
  // Reading accepts bob before alice; it is verify_signature that refuses the order. The signature
  // is borrowed from another group just to fill the member and is not reached, since the list is
  // checked first.
  const auto unsorted = read_object<vaulder_share_group>(
      object_envelope(8, concat({text("Unsorted"), boolean(false), list,
                                 embedded_bytes(original->get_groups()[1]->get_signature())})));
  log_capture log;
  EXPECT_FALSE(unsorted->verify_signature(office.manager(), database->database(), std::nullopt));
  // Only the last line is compared, which leaves room for a message from the share list before it.
  EXPECT_EQ(log.lines().back(), std::string(kGroup) + "invalid share list");

  // Signed by someone the database does not hold: refused, not a stop.
  records_testing::fast_hashing fast;
  auto dave = records_testing::make_user(office.manager(), "dave", 0, "dave's passphrase");
  const auto by_dave = signed_groups(office.manager(), *dave);
  // The capture opened above is still active, so the lines of the unsorted list are dropped before
  // the exact comparison.
  log_capture::clear();
  EXPECT_FALSE(by_dave->verify_signature(office.manager(), database->database(), std::nullopt));
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(kCollection) + "invalid user"});
  database->store_user(*dave);
  // The same record passes once dave is stored, so the missing user was the sole cause of the
  // refusal.
  EXPECT_TRUE(by_dave->verify_signature(office.manager(), database->database(), "dave"));
}

TEST(ShareGroupsRecordTest, CopiesRemovalAndTheSerializedForm) {
  fixture_office& office = fixture_office::at_level(0);
  auto alice = office.clone_user("alice");
  const auto groups = signed_groups(office.manager(), *alice);
  const bytes written = write_object(*groups);
  vaulder_share_groups copy;
  copy.copy_from(*read_object<vaulder_share_groups>(written));
  // Equal bytes after reading, copying and writing again show that neither the reader nor
  // copy_from loses a member.
  EXPECT_EQ(write_object(copy), written);
  copy.remove_share_group(1);
  ASSERT_EQ(copy.get_groups().size(), 2u);
  // With Own removed from the middle, East moves from index 2 to 1.
  EXPECT_EQ(copy.get_groups()[1]->get_name(), "East");
  copy.clear();
  // A cleared record must write the same bytes as a new one, so nothing of the old contents may
  // remain in it.
  EXPECT_EQ(write_object(copy), write_object(*std::make_unique<vaulder_share_groups>()));

  // A null group is refused when read: two groups, the second null.
  const bytes members = concat({boolean(true),
                                {2},
                                {1},
                                {1},
                                {8, 2},
                                text("g"),
                                boolean(false),
                                embedded_bytes(vaulder_object_share_list()),
                                embedded_bytes(vaulder_digital_signature()),
                                embedded_bytes(vaulder_digital_signature())});
  log_capture log;
  // The first group is complete, so the refusal is due to the second. It must be an exception and
  // not a fatal stop: decode_supplied_object turns this exception into a false answer.
  EXPECT_THROW(read_object<vaulder_share_groups>(object_envelope(9, members)),
               vaulder_serialization_exception);
}

TEST(ShareGroupsRecordDeathTest, IndexOperationsNeedASetRecordAndAGroup) {
  fixture_office& office = fixture_office::at_level(0);
  auto alice = office.clone_user("alice");
  const auto groups = signed_groups(office.manager(), *alice);
  vaulder_share_groups unset;
  EXPECT_VAULDER_FATAL(static_cast<void>(unset.get_share_group_signature(0)),
                       "Function: vaulder_share_groups::get_share_group_signature\n");
  // Index 3 is one past the last of the three groups, the nearest value that has to stop.
  EXPECT_VAULDER_FATAL(static_cast<void>(groups->get_share_group_signature(3)),
                       "Function: vaulder_share_groups::get_share_group_signature\n");
  // A negative index has to stop before it is converted to an unsigned position.
  EXPECT_VAULDER_FATAL(groups->remove_share_group(-1),
                       "Function: vaulder_share_groups::remove_share_group\n");
  // Signing takes no index, so it has its own test of the set flag and stops under its own name.
  EXPECT_VAULDER_FATAL(unset.sign(office.manager(), *alice),
                       "Function: vaulder_share_groups::sign\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
