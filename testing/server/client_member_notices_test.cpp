// Member notices through the test server: a second member's engine client hears, one notice
// kind per step, what the first member's session did (logging in, its status, its record, the
// share groups, the office data, the users it manages, logging out), and the first member's
// client hears nothing of its own doing but its own new status, which its Users list shows.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

// The engine events a server notice raises (the request answers raise 17 or 18 instead).
bool is_notice_event(int32_t code) {
  return code == kEventUserActivity || code == kEventUsersChanged ||
         code == kEventOfficeDataChanged || code == kEventShareGroupsChanged;
}

std::vector<int32_t> notice_events(event_recorder& recorder) {
  std::vector<int32_t> out;
  for (const int32_t code : recorder.codes()) {
    if (is_notice_event(code)) out.push_back(code);
  }
  return out;
}

class ClientMemberNoticesTest : public client_request_test {
 protected:
  struct step {
    const char* name;
    // What the first member's session does; false when it could not.
    std::function<bool()> act;
    int32_t heard;    // the event the second member's client raises
    int32_t own = 0;  // the event the first member's client raises, if any
  };

  // Sends a request of the first member's client and waits for its answer.
  bool request(const std::function<bool(vaulder_client&, int32_t&)>& send) {
    int32_t id = -1;
    return send(*client_, id) && completion(id) == kEventRequestSucceeded;
  }
};

TEST_F(ClientMemberNoticesTest, TheOtherMembersHearWhatARequestChangedAndTheSenderItsStatus) {
  start_server();
  member second(directory_.string() + "_member");
  ASSERT_TRUE(
      second.client->open(loopback_settings(server_->port(), second.directory.string(), kUser2,
                                            office_->name(), office_->passphrase(kUser2))));
  ASSERT_TRUE(second.client->start_online());
  ASSERT_TRUE(second.recorder.wait_for(kEventSynchronisationSummary));
  second.client->release_blocked_notifications();

  const std::vector<step> steps = {
      {"logs in",
       [this] {
         synchronise(kUser1);
         return true;
       },
       kEventUserActivity},
      {"changes its status",
       [this] {
         return request([](vaulder_client& c, int32_t& id) {
           return c.request_change_user_status("At lunch", id);
         });
       },
       kEventUserActivity, kEventUserActivity},
      {"changes its record",
       [this] {
         std::unique_ptr<vaulder_user> user = local_user(kUser1);
         user->set_full_name("Ada Example");
         return request([&](vaulder_client& c, int32_t& id) {
           return c.request_modify_current_user(*user, id);
         });
       },
       kEventUsersChanged},
      {"adds a share group",
       [this] {
         vaulder_share_groups groups;
         office()->get_share_groups(groups);
         auto auditors = std::make_unique<vaulder_share_group>();
         auditors->set_name("Auditors");
         auditors->set_covered(true);
         auditors->get_share_list().set_manager(kUser1);
         groups.get_groups().push_back(std::move(auditors));
         return request([&](vaulder_client& c, int32_t& id) {
           return c.request_set_share_groups(groups, id);
         });
       },
       kEventShareGroupsChanged},
      {"sets the office data",
       [this] {
         ClearBuffer options("office options set by the officer");
         return request([&](vaulder_client& c, int32_t& id) {
           return c.request_set_office_data(office()->level(), options, id);
         });
       },
       kEventOfficeDataChanged},
      {"manages a user",
       [this] {
         std::vector<std::unique_ptr<vaulder_user>> users;
         users.push_back(local_user(kUser3));
         users.back()->set_description("moved to accounts");
         users.back()->set_change_mark(3);  // changed
         return request([&](vaulder_client& c, int32_t& id) {
           return c.enqueue_request_manage_users(users, nullptr, id);
         });
       },
       kEventUsersChanged},
      {"logs out",
       [this] {
         stop_and_wait();
         return true;
       },
       kEventUserActivity},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    second.recorder.clear();
    recorder_.clear();
    ASSERT_TRUE(s.act());
    ASSERT_TRUE(second.recorder.wait_for(s.heard, 30));
    if (s.own != 0) ASSERT_TRUE(recorder_.wait_for(s.own, 30));
    // Nothing more arrives for the step (the first member's own answer was the last message).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(notice_events(second.recorder), std::vector<int32_t>{s.heard});
    EXPECT_EQ(notice_events(recorder_),
              s.own != 0 ? std::vector<int32_t>{s.own} : std::vector<int32_t>{});
    if (s.own != 0) {
      for (vaulder_client* client : {client_.get(), second.client.get()}) {
        std::unique_ptr<vaulder_user> first;
        ASSERT_TRUE(client->get_user(kUser1, first));
        EXPECT_TRUE(first->is_online());
        EXPECT_EQ(first->get_status_text(), "At lunch");
      }
    }
    std::printf("user01 %-20s -> user02 hears event %d, user01 hears %zu notices\n", s.name,
                s.heard, notice_events(recorder_).size());
  }
  std::unique_ptr<vaulder_user> third;
  ASSERT_TRUE(second.client->get_user(kUser3, third));
  EXPECT_EQ(third->get_description(), "moved to accounts");
  std::unique_ptr<vaulder_share_groups> groups;
  ASSERT_TRUE(second.client->get_share_groups(groups));
  EXPECT_EQ(groups->get_groups().size(), 3u);
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
