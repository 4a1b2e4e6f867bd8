// Record storage of the local database: the user cache's order and counts, writes that keep
// record numbers, a thousand users written and read back inside one transaction, aborts
// after cached writes, and the rebuild after a compacting commit.
#include <gtest/gtest.h>

#include "engine/database/testing/database_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace database_test;

std::string name_of(int i) { return "user" + std::to_string(1000 + i); }

// The record numbers the user cache holds, front first.
std::vector<int32_t> cache_numbers(const vaulder_database& database) {
  std::vector<int32_t> numbers;
  const auto& cache = database.get_user_cache();
  for (size_t i = 0; i < cache.size(); ++i) numbers.push_back(cache.at(i)->get_record_number());
  return numbers;
}

class DatabaseRecordsTest : public database_fixture {
 protected:
  // Stores `count` users and reopens, so that every cache starts empty.
  std::vector<uint32_t> store_users(int count) {
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (int i = 0; i < count; ++i) users.push_back(plain_user(name_of(i), 10 + i));
    write_users(users);
    database_.close_database();
    EXPECT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
    std::vector<uint32_t> numbers;
    for (int i = 0; i < count; ++i) {
      numbers.push_back(database_.get_index()->find_user_record(name_of(i)));
    }
    return numbers;
  }
};

TEST_F(DatabaseRecordsTest, TheCacheKeepsSixtyFourMostRecentFirstAndSwapsHitsToTheFront) {
  const std::vector<uint32_t> numbers = store_users(66);
  for (int i = 0; i < 64; ++i) static_cast<void>(database_.fetch_user_record_cached(numbers[i]));
  std::vector<int32_t> expected;
  for (int i = 63; i >= 0; --i) expected.push_back(static_cast<int32_t>(numbers[i]));
  ASSERT_EQ(cache_numbers(database_), expected);

  // A 65th user releases the one at position 63 and enters at the front.
  const vaulder_record_pointer<vaulder_user> oldest = database_.get_user_cache().at(63);
  EXPECT_EQ(oldest->get_record_number(), static_cast<int32_t>(numbers[0]));
  EXPECT_EQ(oldest->get_reference_count(), 2);  // the cache and `oldest`
  static_cast<void>(database_.fetch_user_record_cached(numbers[64]));
  EXPECT_EQ(oldest->get_reference_count(), 1);  // dropped by the cache, alive here
  expected = cache_numbers(database_);
  ASSERT_EQ(expected.size(), 64U);
  EXPECT_EQ(expected.front(), static_cast<int32_t>(numbers[64]));

  // A hit at position 10 swaps with position 0; positions 1 to 9 stay.
  const int32_t tenth = expected[10];
  static_cast<void>(database_.fetch_user_record_cached(static_cast<uint32_t>(tenth)));
  std::vector<int32_t> swapped = expected;
  std::swap(swapped[0], swapped[10]);
  EXPECT_EQ(cache_numbers(database_), swapped);
}

TEST_F(DatabaseRecordsTest, TwoFetchesShareTheCachedRecord) {
  const std::vector<uint32_t> numbers = store_users(1);
  const auto first = database_.fetch_user_record_cached(numbers[0]);
  const auto second = database_.fetch_user_record_cached(numbers[0]);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->get_reference_count(), 3);
  // Copies handed out are the caller's and carry no record number.
  EXPECT_EQ(database_.fetch_user_cached(name_of(0))->get_record_number(),
            vaulder_record::kNoRecordNumber);
}

TEST_F(DatabaseRecordsTest, WritingANewUserNumbersItAndARewriteKeepsTheNumber) {
  auto bob = plain_user("bob", 5);
  database_.begin_transaction();
  database_.write_user(*bob);
  const uint32_t number = database_.get_index()->find_user_record("bob");
  EXPECT_NE(number, vaulder_database::kNoRecord);
  EXPECT_EQ(cache_numbers(database_).front(), static_cast<int32_t>(number));
  EXPECT_NE(database_.get_user_cache().at(0).get(), bob.get());  // a copy is cached
  bob->set_description(std::string(500, 'x'));
  database_.write_user(*bob);
  database_.commit_transaction();
  EXPECT_EQ(database_.get_index()->find_user_record("bob"), number);
  EXPECT_EQ(database_.fetch_user_cached("bob")->get_description(), std::string(500, 'x'));
}

TEST_F(DatabaseRecordsTest, AThousandUsersReadBackInsideTheirTransactionAndAfterIt) {
  constexpr int kUsers = 1000;
  database_.begin_transaction();
  for (int i = 0; i < kUsers; ++i) database_.write_user(*plain_user(name_of(i), i + 1, "d"));
  // Most were pushed out of the cache: these reads reach the transaction's log.
  for (int i = 0; i < kUsers; ++i) {
    const auto user = database_.fetch_user_cached(name_of(i));
    ASSERT_NE(user, nullptr) << i;
    EXPECT_EQ(user->get_timestamp(), i + 1);
  }
  database_.commit_transaction();
  for (int i = 0; i < kUsers; ++i) {
    const auto user = database_.fetch_user_cached(name_of(i));
    ASSERT_NE(user, nullptr) << i;
    EXPECT_EQ(user->get_timestamp(), i + 1);
  }
}

TEST_F(DatabaseRecordsTest, AnAbortAfterCachedWritesLeavesTheCommittedValues) {
  write_users({});
  std::vector<std::unique_ptr<vaulder_user>> committed;
  committed.push_back(plain_user("bob", 5, "committed"));
  write_users(committed);
  database_.begin_transaction();
  database_.write_user(*plain_user("bob", 6, "changed"));
  database_.write_user(*plain_user("carol", 7));
  ASSERT_EQ(database_.fetch_user_cached("bob")->get_description(), "changed");
  database_.abort_transaction();
  EXPECT_EQ(database_.fetch_user_cached("bob")->get_description(), "committed");
  EXPECT_EQ(database_.fetch_user_cached("carol"), nullptr);
  EXPECT_EQ(database_.get_user_cache().size(), 1U);  // the fetch above, nothing older
}

TEST_F(DatabaseRecordsTest, ACompactingCommitRebuildsTheIndexAndEmptiesTheCaches) {
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(plain_user("bob", 5, std::string(0x500000, 'b')));
  users.push_back(plain_user("carol", 6, "small"));
  write_users(users);
  // Shrinking bob frees more than half the store: the commit compacts.
  users[0]->set_description("small again");
  database_.begin_transaction();
  database_.write_user(*users[0]);
  database_.commit_transaction();
  EXPECT_EQ(database_.get_user_cache().size(), 0U);
  EXPECT_EQ(fs_.Contents(record_file_of(kUser)).size() < 0x100000, true);
  EXPECT_EQ(database_.fetch_user_cached("bob")->get_description(), "small again");
  EXPECT_EQ(database_.fetch_user_cached("carol")->get_description(), "small");
  EXPECT_EQ(database_.fetch_username(), kUser);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
