// User lists: random adds, merges, extractions and clears checked against a plain model
// after every step, and the list's key-based helpers.
#include "engine/records/user_info.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/records/testing/user_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace user_test;

// Builds a user with just its name, timestamp and change mark set; the rest stays at its defaults.
std::unique_ptr<vaulder_user> named(const std::string& name, int64_t timestamp, int32_t mark) {
  auto user = std::make_unique<vaulder_user>();
  user->set_username(name);
  user->set_timestamp(timestamp);
  user->set_change_mark(mark);
  return user;
}

// The model: names in list order and each name's timestamp.
struct model {
  std::vector<std::string> order;
  // Keyed by name, so the model holds only while no name appears twice in the list.
  std::map<std::string, int64_t> stamps;
  int64_t newest = 0;

  void add(const std::string& name, int64_t stamp) {
    order.push_back(name);
    stamps[name] = stamp;
    newest = std::max(newest, stamp);
  }
};

// Every user of the model is found by name at its position, with its timestamp.
void expect_matches(const vaulder_user_info& list, const model& m) {
  // A fatal check, because the loop below indexes the list by the model's positions.
  ASSERT_EQ(list.get_users().size(), m.order.size());
  for (size_t i = 0; i < m.order.size(); ++i) {
    const vaulder_user* found = list.lookup(m.order[i], false);
    ASSERT_NE(found, nullptr) << m.order[i];
    // Comparing pointers shows that the index leads to this very slot; a position one off would
    // return another user.
    EXPECT_EQ(found, list.get_users()[i].get()) << m.order[i];
    EXPECT_EQ(found->get_timestamp(), m.stamps.at(m.order[i]));
  }
  EXPECT_EQ(list.get_newest_timestamp(), m.newest);
}

TEST(UserInfoTest, RandomStepsKeepEveryUserAtItsPositionByName) {
  // The fixed seed gives the same sequence of steps on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  vaulder_user_info list;
  model m;
  int next_name = 0;
  // The counter never goes back, so a name that was extracted or cleared is not handed out again.
  auto fresh_name = [&] { return "user" + std::to_string(next_name++); };
  auto stamp = [&] { return static_cast<int64_t>(random() % 1000); };
  for (int step = 0; step < 400; ++step) {
    const unsigned choice = random() % 20;
    // Of 20 equally likely draws, 8 add a user, 7 merge, 4 extract and 1 clears, so the list tends
    // to grow between clears.
    if (choice < 8) {
      const std::string name = fresh_name();
      const int64_t s = stamp();
      // Draws one of three consecutive marks starting at kUnchanged, so later extractions find a
      // mix of users to take and to leave.
      list.add(named(name, s, vaulder_user::kUnchanged + static_cast<int32_t>(random() % 3)));
      m.add(name, s);
    } else if (choice < 15) {
      // An update array of known and new names, merged last to first.
      vaulder_user_info::user_array update;
      std::vector<std::pair<std::string, int64_t>> entries;
      const int count = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < count; ++i) {
        const bool known = !m.order.empty() && random() % 2 == 0;
        // A known name can be drawn twice for one update, which exercises duplicates within a
        // merge.
        const std::string name = known ? m.order[random() % m.order.size()] : fresh_name();
        const int64_t s = stamp();
        update.push_back(
            named(name, s, vaulder_user::kUnchanged + static_cast<int32_t>(random() % 3)));
        entries.emplace_back(name, s);
      }
      list.merge_from(update);
      EXPECT_TRUE(update.empty());
      // Replays the entries in the order the merge takes them, so for a repeated name the earliest
      // entry has the last word.
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (m.stamps.count(it->first) == 0) {
          m.add(it->first, it->second);
        } else {
          // A replacement keeps its place and does not go through add, so the order and the newest
          // timestamp stay as they were.
          m.stamps[it->first] = it->second;
        }
      }
    } else if (choice < 19) {
      // The names are noted in list order before the extraction, which moves these users out of
      // the list.
      std::vector<std::string> marked;
      for (const auto& user : list.get_users()) {
        if (user->get_change_mark() != vaulder_user::kUnchanged)
          marked.push_back(user->get_username());
      }
      const vaulder_user_info::user_array changed = list.extract_changed();
      ASSERT_EQ(changed.size(), marked.size());
      for (size_t i = 0; i < changed.size(); ++i) {
        // The result runs last to first, so entry i matches the marked name at the mirrored place:
        // of three, entry 0 is marked[2].
        EXPECT_EQ(changed[i]->get_username(), marked[marked.size() - 1 - i]);
        EXPECT_EQ(list.lookup(marked[i], false), nullptr);
        m.stamps.erase(marked[i]);
        std::erase(m.order, marked[i]);
      }
    } else {
      // The newest timestamp stays: it is the largest ever added.
      list.remove_all();
      m.order.clear();
      m.stamps.clear();
    }
    expect_matches(list, m);
    // A fatal check inside expect_matches returns only from that helper, so the loop has to stop
    // itself.
    if (HasFatalFailure()) return;
  }
}

TEST(UserInfoTest, NewestTimestampIsTheLargestAdded) {
  vaulder_user_info list;
  // The largest value comes in the middle: the newest goes from 0 to 5, then 9, and the 7 leaves
  // it alone.
  for (int64_t s : {5, 9, 7}) list.add(named("u" + std::to_string(s), s, 1));
  EXPECT_EQ(list.get_newest_timestamp(), 9);
}

TEST(UserInfoTest, MergeReplacesInPlaceAndAppendsNewNames) {
  vaulder_user_info list;
  list.add(named("a", 1, 1));
  list.add(named("b", 2, 1));
  vaulder_user_info::user_array update;
  update.push_back(named("b", 3, 1));
  update.push_back(named("c", 4, 1));
  // "c" is taken first and appended at position 2, then "b" replaces the user at position 1.
  list.merge_from(update);
  ASSERT_EQ(list.get_users().size(), 3u);
  EXPECT_EQ(list.lookup("b", true), list.get_users()[1].get());
  EXPECT_EQ(list.get_users()[1]->get_timestamp(), 3);
  EXPECT_EQ(list.get_users()[2]->get_username(), "c");
}

TEST(UserInfoTest, ExtractingNothingChangesNothing) {
  vaulder_user_info list;
  list.add(named("a", 1, vaulder_user::kUnchanged));
  EXPECT_TRUE(list.extract_changed().empty());
  // The index entry made by add still leads to the same user when no extraction took place.
  EXPECT_EQ(list.lookup("a", true), list.get_users()[0].get());
}

TEST(UserInfoDeathTest, ALookupThatMustFindStops) {
  vaulder_user_info list;
  list.add(named("a", 1, 1));
  EXPECT_EQ(list.lookup("b", false), nullptr);
  EXPECT_VAULDER_FATAL(static_cast<void>(list.lookup("b", true)),
                       "Function: vaulder_user_info::lookup\n");
}

TEST(UserInfoTest, MakeFromClonesInOrder) {
  vaulder_user_info::user_array users;
  users.push_back(named("a", 1, 2));
  users.push_back(named("b", 2, 1));
  const auto list = vaulder_user_info::make_from(users);
  ASSERT_EQ(list->get_users().size(), 2u);
  // A different address shows that the list holds a clone, and the source array keeps its own
  // user.
  EXPECT_NE(list->get_users()[0].get(), users[0].get());
  EXPECT_EQ(list->lookup("b", true)->get_timestamp(), 2);
  EXPECT_EQ(list->get_users()[0]->get_change_mark(), 2);
}

TEST(UserInfoTest, TrustIsResetOnlyWhenTheKeyChanged) {
  vaulder_user_info list;
  list.add(user_with_key_sets("erin", 9, {stamped("erin", 0, 5), stamped("erin", 1, 6)}));
  // The pointer stays good through both resets, because they change the user in place and do not
  // replace it.
  vaulder_user* erin = list.lookup("erin", true);
  erin->get_trust_path().level = vaulder_user_trust_path::kFullyTrusted;
  erin->get_trust_path().add_entry("erin", 1, 1, 6);
  // The current key index is 1, so this call leaves the trust alone; the later call with 0 differs
  // and clears both the level and the entries.
  list.reset_trust_if_key_changed("erin", 1);
  EXPECT_EQ(erin->get_trust_path().level, vaulder_user_trust_path::kFullyTrusted);
  list.reset_trust_if_key_changed("erin", 0);
  EXPECT_EQ(erin->get_trust_path().level, vaulder_user_trust_path::kUntrusted);
  EXPECT_TRUE(erin->get_trust_path().entries.empty());
}

TEST(UserInfoTest, CountsEnabledUsersWithAUsableKeyExceptTheNamedOne) {
  // 400 days is past a 12-month expiry limit, while -1 sets no limit, so the same users can be
  // counted both ways.
  platform::FakeClock clock(1700000000 + 400 * 86400);  // about 13 months after creation
  vaulder_user_info list;
  list.add(user_with_key_sets("self", 1, {stamped("self", 0, 1)}));
  list.add(user_with_key_sets("usable", 1, {stamped("usable", 0, 1)}));
  auto disabled = user_with_key_sets("disabled", 1, {stamped("disabled", 0, 1)});
  disabled->set_enabled(false);
  list.add(std::move(disabled));
  list.add(user_with_key_sets("keyless", 1, {}));
  // Only "usable" counts: "self" is excluded by name, "disabled" by its flag and "keyless" for
  // want of a key.
  EXPECT_EQ(list.count_usable_users_except("self", -1, clock), 1);
  // No user has this name, so "self" counts as well.
  EXPECT_EQ(list.count_usable_users_except("nobody", -1, clock), 2);
  EXPECT_EQ(list.count_usable_users_except("self", 12, clock), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
