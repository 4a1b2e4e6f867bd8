// The local database index: its stored form against bytes composed from the format's table,
// a round trip member by member, and the map rules (shared unique-id approximations, null
// unique ids, byte order of names, cached-version lookups).
#include "engine/database/database_index.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using db_index = vaulder_database::index;

// Stands for "no record" twice in these tests: as the stored value of a single record that was
// never set, and as the answer of find_object_record for an object without an entry.
constexpr uint32_t kNone = 0x80000000;

// An index with an entry in every map a type-1 database keeps.
std::unique_ptr<db_index> sample_index() {
  // Keys go in out of order on purpose of the byte comparison: "alice" before "Zed", object 300
  // before 7, version 3 before 1. The stored form has to come out sorted whatever the order of the
  // updates.
  auto index = std::make_unique<db_index>();
  index->set_database_type(1);
  // Of the three single records only this one is set; the other two keep their initial value and
  // are stored as kNone.
  index->global_values_record = 2;
  index->set_persistent_state_record(5, 9);
  index->update_user_index("alice", 4);
  index->update_user_index("Zed", 3);
  index->update_user_activity_index("alice", 5);
  // Arguments in order: object id, secondary id, type, whether the unique id is null, its
  // approximation, record number. This one call feeds three stored maps: objects (300, 1, 6),
  // unique ids (0xDEADBEEF, 6) and details (6, 0, false, 0xDEADBEEF).
  index->update_object_index(300, 0, 1, false, 0xDEADBEEF, 6);
  // With the null flag set the object gets an entry among the objects and the details but none
  // among the unique ids, which is why that map is stored with a count of 1 and not 2.
  index->update_object_index(7, 5, 2, true, 0, 7);
  index->update_deleted_object_index(40, 8);
  index->update_cached_reconstructed_version_index(7, 3, 11);
  index->update_cached_reconstructed_version_index(7, 1, 10);
  index->update_object_private_data_index("alice", 300, 12);
  return index;
}

TEST(DatabaseIndexTest, StoredFormIsTheTableOfMapsWithTypeTwoMapsEmpty) {
  const bytes none = varint(kNone);
  // Each map is its entry count followed by the entries in ascending key order. A map that type 1
  // does not use still writes a count of 0, so the maps after it keep their place for the reader.
  // The private data is nested: a count of users, then for each name a count of objects with their
  // records.
  const bytes expected = object_envelope(98, concat({
                                                 varint(1),
                                                 varint(2),
                                                 none,
                                                 none,  // type, three single records
                                                 varint(1),
                                                 varint(5),
                                                 varint(9),  // 5 persistent states
                                                 varint(2),
                                                 text("Zed"),
                                                 varint(3),  // 6 users, byte order
                                                 text("alice"),
                                                 varint(4),  //
                                                 varint(0),  // 7 (type 2)
                                                 varint(0),  // 8 (type 2)
                                                 varint(1),
                                                 text("alice"),
                                                 varint(5),  // 9 user activity
                                                 varint(2),
                                                 varint(7),
                                                 varint(2),
                                                 varint(7),  // 10 objects: id, type, record
                                                 varint(300),
                                                 varint(1),
                                                 varint(6),  //
                                                 varint(1),
                                                 varint(0xDEADBEEF),
                                                 varint(6),  // 11 unique ids
                                                 varint(0),  // 12 (type 2)
                                                 varint(2),
                                                 varint(6),
                                                 varint(0),
                                                 boolean(false),      // 13 details: record,
                                                 varint(0xDEADBEEF),  //    secondary, null, approx.
                                                 varint(7),
                                                 varint(5),
                                                 boolean(true),
                                                 varint(0),  //
                                                 varint(1),
                                                 varint(40),
                                                 varint(8),  // 14 deleted objects
                                                 varint(2),
                                                 varint(7),
                                                 varint(1),
                                                 varint(10),  // 15 cached versions
                                                 varint(7),
                                                 varint(3),
                                                 varint(11),  //
                                                 varint(1),
                                                 text("alice"),  // 16 private data of alice:
                                                 varint(1),
                                                 varint(300),
                                                 varint(12),  //    by object
                                                 varint(0),
                                                 varint(0),  //    (type 2), (type 2)
                                             }));
  EXPECT_EQ(write_object(*sample_index()), expected);
}

// Shows only that reading undoes writing; a layout changed on both sides alike would still pass
// here and is caught by the byte comparison above.
TEST(DatabaseIndexTest, ReadBackEqualsMemberByMember) {
  const std::unique_ptr<db_index> written = sample_index();
  const std::unique_ptr<db_index> read = read_object<db_index>(write_object(*written));
  EXPECT_EQ(read->get_database_type(), written->get_database_type());
  EXPECT_EQ(read->global_values_record, written->global_values_record);
  EXPECT_EQ(read->office_data_record, written->office_data_record);
  EXPECT_EQ(read->share_groups_record, written->share_groups_record);
  EXPECT_EQ(read->persistent_states(), written->persistent_states());
  EXPECT_EQ(read->users(), written->users());
  EXPECT_EQ(read->users_by_timestamp(), written->users_by_timestamp());
  EXPECT_EQ(read->user_timestamps(), written->user_timestamps());
  EXPECT_EQ(read->user_activities(), written->user_activities());
  EXPECT_EQ(read->objects(), written->objects());
  EXPECT_EQ(read->unique_ids(), written->unique_ids());
  EXPECT_EQ(read->objects_by_secondary(), written->objects_by_secondary());
  EXPECT_EQ(read->object_details_by_record(), written->object_details_by_record());
  EXPECT_EQ(read->deleted_objects(), written->deleted_objects());
  EXPECT_EQ(read->cached_versions(), written->cached_versions());
  EXPECT_EQ(read->private_data(), written->private_data());
}

TEST(DatabaseIndexTest, SharedApproximationsKeepOneEntryPerObject) {
  db_index index;
  index.set_database_type(1);
  index.update_object_index(1, 0, 1, false, 0xAB, 10);
  index.update_object_index(2, 0, 1, false, 0xAB, 20);
  index.update_object_index(3, 0, 1, false, 0xCD, 30);
  // Gathers the record numbers filed under one approximation. The lookup gives the first position,
  // or unique_id_end() when there is none, so 0xEF yields an empty list.
  const auto collect = [&index](uint32_t approximation) {
    std::vector<uint32_t> numbers;
    for (auto position = index.lookup_first_object_by_unique_id(approximation);
         position != index.unique_id_end();) {
      // Returns the record at the position and also moves the position on, to unique_id_end()
      // after the last entry of the same approximation; hence the loop has no step of its own. For
      // 0xAB it gives 10, then 20, and ends before the 30 of 0xCD.
      numbers.push_back(index.get_next_object_record_by_unique_id(position));
    }
    return numbers;
  };
  EXPECT_EQ(collect(0xAB), (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(collect(0xCD), (std::vector<uint32_t>{30}));
  EXPECT_EQ(collect(0xEF), (std::vector<uint32_t>{}));

  // Only object 1's own entry may go: object 2 shares the approximation 0xAB and must still be
  // found through it.
  index.remove_object_index(1);
  EXPECT_EQ(collect(0xAB), (std::vector<uint32_t>{20}));
  EXPECT_EQ(index.find_object_record(1), kNone);
  // Rewriting an object with another unique id moves its entry.
  index.update_object_index(2, 0, 1, false, 0xCD, 20);
  EXPECT_EQ(collect(0xAB), (std::vector<uint32_t>{}));
  // Record 20 follows 30 because entries under one approximation keep the order they were added
  // in, not the order of their record numbers.
  EXPECT_EQ(collect(0xCD), (std::vector<uint32_t>{30, 20}));
}

TEST(DatabaseIndexTest, NullUniqueIdHasNoUniqueIdEntryUntilRewritten) {
  db_index index;
  index.set_database_type(1);
  // The approximation 0x1234 is passed together with the null flag, and the flag wins: the details
  // keep 0 in its place.
  index.update_object_index(5, 77, 2, true, 0x1234, 8);
  EXPECT_TRUE(index.unique_ids().empty());
  EXPECT_EQ(index.object_details_by_record().at(8), (db_index::object_details{77, true, 0}));
  // Same object and same record number, so this is a rewrite and not a move; only the null flag
  // differs, and the entry under 0x1234 appears once.
  index.update_object_index(5, 77, 2, false, 0x1234, 8);
  EXPECT_EQ(index.unique_ids().count(0x1234), 1U);
  EXPECT_EQ(index.object_details_by_record().at(8), (db_index::object_details{77, false, 0x1234}));
}

TEST(DatabaseIndexTest, UserNamesComeInByteOrder) {
  db_index index;
  index.set_database_type(1);
  // The escape \xA9 ends at the "m", which is no hex digit, so the name starts with the two bytes
  // C3 A9.
  for (const char* name : {"bob", "\xC3\xA9mile", "Alice", "alice", "Zed"}) {
    // The size is read before the insertion, so the five names get the distinct records 2 to 6.
    index.update_user_index(name, 2 + static_cast<uint32_t>(index.users().size()));
  }
  std::vector<std::string> names;
  index.get_usernames(names);
  // Bytes compare as unsigned values: 0x41 "A", 0x5A "Z", 0x61 "a", 0x62 "b", 0xC3. Capitals
  // therefore precede all small letters, and a name starting with a non-ASCII byte comes last;
  // with signed bytes it would come first.
  EXPECT_EQ(names, (std::vector<std::string>{"Alice", "Zed", "alice", "bob", "\xC3\xA9mile"}));
}

TEST(DatabaseIndexTest, CachedVersionsOfAnObjectLeaveTheKeptOneOut) {
  db_index index;
  index.set_database_type(1);
  index.update_cached_reconstructed_version_index(9, 3, 33);
  index.update_cached_reconstructed_version_index(9, 1, 31);
  index.update_cached_reconstructed_version_index(9, 2, 32);
  // A neighbouring object's version, which the lookup for object 9 must not run on into.
  index.update_cached_reconstructed_version_index(10, 1, 41);
  std::vector<int32_t> versions;
  std::vector<uint32_t> numbers;
  // The second argument is the version to leave out. The two lists run in parallel, ascending by
  // version: 1 is in record 31 and 3 in record 33.
  index.lookup_cached_reconstructed_version_records(9, 2, versions, numbers);
  EXPECT_EQ(versions, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(numbers, (std::vector<uint32_t>{31, 33}));
}

TEST(DatabaseIndexTest, ObjectIdsByTypeAscend) {
  db_index index;
  index.set_database_type(1);
  index.update_object_index(30, 0, 1, true, 0, 3);
  // Ids are ordered as signed numbers, so -4 precedes 30; taken as unsigned it would be the
  // largest. Object 12 has type 2 and stays out of the result.
  index.update_object_index(-4, 0, 1, true, 0, 4);
  index.update_object_index(12, 0, 2, true, 0, 5);
  std::vector<int64_t> ids;
  index.get_object_ids_by_type(1, ids);
  EXPECT_EQ(ids, (std::vector<int64_t>{-4, 30}));
}

// A user name already in the index may not be given a different record number: the process ends
// instead of the entry being overwritten.
TEST(DatabaseIndexDeathTest, AKeyMovedToAnotherRecordIsABrokenInvariant) {
  db_index index;
  index.set_database_type(1);
  index.update_user_index("alice", 4);
  // The statement runs in a child process, so the sink set inside it does not reach the other
  // tests. It is needed because the pattern is matched against the child's stderr, where the log
  // line has to name the function.
  EXPECT_EXIT(
      {
        vaulder::SetLogSink(&log_to_stderr);
        index.update_user_index("alice", 5);
      },
      ::testing::ExitedWithCode(255), "vaulder_database::index::update_user_index");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
