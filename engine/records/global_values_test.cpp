// Global values against bytes composed from the format's rules, their version rule, and the
// trust path that user records carry.
#include "engine/records/global_values.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/user_trust_path.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;

// An envelope holding a global values object of `version` with these members: database
// type, user name, office name, then the eight 64-bit numbers of members 4 to 11.
bytes global_values_envelope(uint32_t version, uint32_t type, const std::string& user,
                             const std::string& office, const std::vector<uint64_t>& numbers) {
  // Composed by hand, without the class's own bufferize, so a mistake there cannot hide in both
  // sides of a comparison. The leading 1 is the class tag.
  bytes object = concat({{1}, varint(version), varint(type), text(user), text(office)});
  // The numbers must come in member order, since each is appended as a bare varint with nothing to
  // name it.
  for (uint64_t n : numbers) object = concat({object, varint(n)});
  return envelope(object);
}

TEST(GlobalValuesTest, DefaultsWriteTheReservedOnesAndReadBackEqual) {
  vaulder_global_values values;
  // The ones stand second, fourth, fifth and seventh among the numbers, which makes them members
  // 5, 7, 8 and 10.
  const bytes golden = global_values_envelope(5, 0, "", "", {0, 1, 0, 1, 1, 0, 1, 0});
  EXPECT_EQ(write_object(values), golden);
  const auto read = read_object<vaulder_global_values>(golden);
  EXPECT_EQ(read->get_version(), 5u);
  EXPECT_EQ(read->magic_number, 0);
  EXPECT_EQ(read->reserved_5, 1);
  EXPECT_EQ(read->reserved_7, 1);
  EXPECT_EQ(read->reserved_8, 1);
  EXPECT_EQ(read->reserved_10, 1);
  EXPECT_EQ(write_object(*read), golden);
}

// Gives the members distinct values, so two swapped calls in bufferize would put a value in the
// wrong field and fail here.
TEST(GlobalValuesTest, EveryMemberTakesItsPlace) {
  // Magic numbers have the time in their high half; the timestamps are the server's.
  const std::vector<uint64_t> numbers = {0x6553F1007A1B2C3Dull, 7,  0x123456789,          8, 9,
                                         0xFFFFFFFFFFFFFFFFull, 10, 0x7FFFFFFFFFFFFFFFull};
  const bytes golden = global_values_envelope(5, 2, "dana", "Orrinvale", numbers);
  const auto read = read_object<vaulder_global_values>(golden);
  EXPECT_EQ(read->database_type, 2u);
  EXPECT_EQ(read->get_username(), "dana");
  EXPECT_EQ(read->office_name, "Orrinvale");
  EXPECT_EQ(read->magic_number, 0x6553F1007A1B2C3Dll);
  EXPECT_EQ(read->last_known_user_timestamp, 0x123456789ll);
  // All 64 bits set on the wire come back as -1, because the member is signed in memory.
  EXPECT_EQ(read->last_known_object_timestamp, -1);
  EXPECT_EQ(read->last_known_object_private_data_timestamp, 0x7FFFFFFFFFFFFFFFll);
  // A reserved member keeps the value it was read with, here 10, and is not put back to its
  // default of 1.
  EXPECT_EQ(read->reserved_10, 10);
  EXPECT_EQ(write_object(*read), golden);
}

// Tries the versions on either side of 5 with members that are otherwise valid, so the version
// alone causes the exception.
TEST(GlobalValuesTest, OnlyVersionFiveIsRead) {
  for (uint32_t version : {4u, 6u}) {
    vaulder::test_support::log_capture log;
    const bytes input = global_values_envelope(version, 0, "", "", {0, 1, 0, 1, 1, 0, 1, 0});
    EXPECT_THROW(read_object<vaulder_global_values>(input), vaulder_serialization_exception)
        << version;
  }
}

// Levels 1 to 3 have their own text; 0, -1 and 4 stand for values just outside that range and fall
// back to Unknown.
TEST(TrustPathTest, LevelTexts) {
  const struct {
    int32_t level;
    const char* text;
  } rows[] = {{1, "Untrusted"}, {2, "Indirectly trusted"}, {3, "Fully trusted"},
              {0, "Unknown"},   {-1, "Unknown"},           {4, "Unknown"}};
  for (const auto& row : rows) EXPECT_EQ(vaulder::get_trust_level_text(row.level), row.text);
  // A path that nobody has filled in must start at the lowest named level.
  EXPECT_EQ(vaulder::get_trust_level_text(vaulder_user_trust_path().level), "Untrusted");
}

TEST(TrustPathTest, CopyReplacesLevelAndEntriesInOrder) {
  vaulder_user_trust_path three;
  three.level = vaulder_user_trust_path::kIndirectlyTrusted;
  three.add_entry("alice", 1, 0, 100);
  three.add_entry("bob", 0, 2, 200);
  three.add_entry("carol", 1, 1, 300);
  vaulder_user_trust_path five;
  five.level = vaulder_user_trust_path::kFullyTrusted;
  // The target starts longer than the source, so a copy that appended would end with eight
  // entries, and one that only overwrote would keep five.
  for (int i = 0; i < 5; ++i) five.add_entry("x", 0, i, i);

  five.copy(three);
  EXPECT_EQ(five.level, vaulder_user_trust_path::kIndirectlyTrusted);
  ASSERT_EQ(five.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(five.entries[i]->user_name, three.entries[i]->user_name);
    EXPECT_EQ(five.entries[i]->flag, three.entries[i]->flag);
    EXPECT_EQ(five.entries[i]->key_index, three.entries[i]->key_index);
    EXPECT_EQ(five.entries[i]->time, three.entries[i]->time);
    // The entries must be separate objects with equal contents, so that changing one path later
    // leaves the other alone.
    EXPECT_NE(five.entries[i].get(), three.entries[i].get());
  }

  // Copying an empty path must clear the three entries and bring the level back down.
  five.copy(vaulder_user_trust_path());
  EXPECT_EQ(five.level, vaulder_user_trust_path::kUntrusted);
  EXPECT_TRUE(five.entries.empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
