// The test office's own objects as its members' engine clients see them, in an office of more
// members than the office keeps open and more objects than members: every creator makes
// several objects under one object key, some shared with every member and some leaving the
// member before the creator out. Each member's client holds exactly the objects shared with
// it and opens every one of them; the server hands a left-out member none of them, and holds
// one list of key entries per creator and share list rather than one per object.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/records/object_info.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

constexpr int32_t kMembers = 12;
constexpr int32_t kObjects = 36;  // three per creator

// Object `id`'s creator (by index) and, for every third object, the member it leaves out:
// the one before its creator (-1: none left out).
int32_t creator_of(uint64_t id) { return static_cast<int32_t>((id - 1) % kMembers); }
int32_t left_out_of(uint64_t id) {
  return id % 3 == 0 ? (creator_of(id) + kMembers - 1) % kMembers : -1;
}

std::set<uint64_t> shared_with(int32_t member) {
  std::set<uint64_t> ids;
  for (uint64_t id = 1; id <= kObjects; ++id) {
    if (left_out_of(id) != member) ids.insert(id);
  }
  return ids;
}

std::string text_of(const vaulder_serialized_object* object) {
  const auto* buffer = dynamic_cast<const ClearBuffer*>(object);
  if (buffer == nullptr) return "none";
  const std::string text(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize());
  return text.substr(0, text.find('\0'));
}

class ClientOfficeObjectsTest : public client_session_test {
 protected:
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = kMembers;
    options.object_count = kObjects;
    office_ = new test_peer::office(options);
  }
};

TEST_F(ClientOfficeObjectsTest, TheServerHandsEachObjectToItsMembersOnly) {
  for (int32_t member = 0; member < kMembers; ++member) {
    const std::string name = test_peer::office::user_name(member);
    for (uint64_t id = 1; id <= kObjects; ++id) {
      std::unique_ptr<vaulder_object> given;
      ASSERT_TRUE(office_->object_for(id, 0, name, given));
      EXPECT_EQ(given != nullptr, left_out_of(id) != member) << name << " object " << id;
      if (given == nullptr) continue;
      // The record carries an entry for each of its members and nobody else.
      std::set<std::string> recipients;
      for (const auto& entry : given->get_object_keys()) {
        recipients.insert(entry->get_recipient_user_name());
        EXPECT_EQ(entry->get_sharer_user_name(), test_peer::office::user_name(creator_of(id)));
      }
      EXPECT_EQ(recipients.size(), static_cast<size_t>(left_out_of(id) < 0 ? 12 : 11)) << id;
      if (left_out_of(id) >= 0) {
        EXPECT_EQ(recipients.count(test_peer::office::user_name(left_out_of(id))), 0u) << id;
      }
    }
  }
  // One list per creator and share list: a creator whose objects all leave a member out
  // holds one list of eleven entries, the others one of twelve.
  std::map<std::pair<int32_t, int32_t>, size_t> lists;
  for (uint64_t id = 1; id <= kObjects; ++id) {
    lists[{creator_of(id), left_out_of(id)}] = left_out_of(id) < 0 ? kMembers : kMembers - 1;
  }
  size_t entries = 0;
  for (const auto& [list, size] : lists) entries += size;
  EXPECT_EQ(office_->held_key_entries(), entries);
  EXPECT_LT(entries, static_cast<size_t>(kObjects * kMembers) / 2);
}

struct member_case {
  const char* name;
  int32_t member;
};

void PrintTo(const member_case& row, std::ostream* out) { *out << row.name; }

class ClientOfficeMemberTest : public ClientOfficeObjectsTest,
                               public ::testing::WithParamInterface<member_case> {};

TEST_P(ClientOfficeMemberTest, AMembersClientOpensEveryObjectSharedWithItAndHoldsNoOther) {
  const member_case& row = GetParam();
  const std::string name = test_peer::office::user_name(row.member);
  start_server();
  ASSERT_TRUE(open_client(name));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary, 300));
  std::vector<uint64_t> ids;
  ASSERT_TRUE(client_->fetch_object_ids(1, ids));
  const std::set<uint64_t> expected = shared_with(row.member);
  EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()), expected);
  for (uint64_t id = 1; id <= kObjects; ++id) {
    vaulder_object_info info;
    const bool opened = client_->get_object_info(
        id, vaulder_object_info::kHeader | vaulder_object_info::kVersions, info);
    EXPECT_EQ(opened, expected.count(id) == 1) << "object " << id;
    if (!opened) continue;
    EXPECT_EQ(text_of(info.get_header_object().get()), "header of object " + std::to_string(id));
    EXPECT_GE(info.get_versions().GetSize(), 2);
  }
  EXPECT_TRUE(server_->breaches().empty());
}

// user02 is left out of user03's objects; user11 of user12's; user12 makes only objects
// that leave a member out, and is past the members whose keys the office keeps open.
INSTANTIATE_TEST_SUITE_P(Members, ClientOfficeMemberTest,
                         ::testing::Values(member_case{"officer", 0},
                                           member_case{"left_out_of_some", 1},
                                           member_case{"left_out_past_the_open_members", 10},
                                           member_case{"creator_of_partial_objects_only", 11}),
                         [](const ::testing::TestParamInfo<member_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
