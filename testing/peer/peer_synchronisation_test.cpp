// The peer's synchronisation against a client at the level of messages: an office of several
// pages arrives whole and byte for byte, refusals and out-of-sync answers end it, presence,
// pushed notifications, and the breaches the peer records.
#include <gtest/gtest.h>

#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/peer/message_client.h"
#include "testing/peer/peer_connection.h"
#include "testing/peer/peer_office.h"
#include "testing/peer/peer_test_session.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_peer;

office& five_users() {
  static office* shared = new office(sized_office(5, 3));
  return *shared;
}

ClearBuffer bytes_of(vaulder_serialized_object& object) {
  ClearBuffer out;
  vaulder::serialize_object_to_array(object, out);
  return out;
}

// Initialises the connection and logs `user_name` in with the real proof.
bool logged_in(message_client& client, office& o, const std::string& user_name) {
  return client.initialize() && client.log_in(o.name(), user_name, o.passphrase(user_name));
}

connection_settings small_pages() {
  connection_settings settings;
  settings.user_page = 2;
  settings.private_data_page = 2;
  return settings;
}

TEST(PeerSynchronisationTest, AnOfficeOfSeveralPagesArrivesByteForByte) {
  office& o = five_users();
  peer_session session(o, small_pages());
  message_client client(session.peer());
  ASSERT_TRUE(logged_in(client, o, "user03"));
  ASSERT_TRUE(client.synchronise());
  const message_client::holdings& held = client.held();
  EXPECT_EQ(held.user_rounds, 3);          // 2 + 2 + 1 users
  EXPECT_EQ(held.private_data_rounds, 2);  // 2 + 1 records of user03
  EXPECT_EQ(held.object_rounds, 1);

  ASSERT_EQ(held.users.size(), 5u);
  for (int32_t i = 0; i < 5; ++i) {
    const std::string name = office::user_name(i);
    const auto record = o.find_user(name);
    // The reader's own record whole, the others without their secrets (with the master keys'
    // non-secret part: who is enrolled, who coordinates).
    const auto expected = name == "user03" ? record->clone() : record->clone_public();
    ASSERT_EQ(held.users.count(name), 1u) << name;
    EXPECT_EQ(bytes_of(*held.users.at(name)), bytes_of(*expected)) << name;
  }
  EXPECT_EQ(held.users.at("user01")->get_hashed_passphrase().get_verifier().GetSize(), 0u);
  EXPECT_NE(held.users.at("user03")->get_hashed_passphrase().get_verifier().GetSize(), 0u);

  vaulder_office_data office_data;
  o.get_office_data(office_data);
  ASSERT_NE(held.office_data, nullptr);
  EXPECT_EQ(bytes_of(*held.office_data), bytes_of(office_data));
  vaulder_share_groups share_groups;
  o.get_share_groups(share_groups);
  ASSERT_NE(held.share_groups, nullptr);
  EXPECT_EQ(bytes_of(*held.share_groups), bytes_of(share_groups));

  bool more = false;
  const auto private_data = o.private_data_after("user03", 0, 100, &more);
  ASSERT_EQ(held.private_data.size(), private_data.size());
  for (const auto& record : private_data) {
    EXPECT_EQ(bytes_of(*held.private_data.at(record->get_object_id())), bytes_of(*record));
  }
  // Presence: the users connected now, here user03 alone.
  ASSERT_EQ(held.activities.size(), 1u);
  EXPECT_TRUE(held.activities.at("user03")->online);
  EXPECT_TRUE(session.peer().breaches().empty());
}

TEST(PeerSynchronisationTest, RefusalsAndOutOfSyncAnswersEndIt) {
  office& o = five_users();
  for (const uint32_t type : {msg_cr_sync_users::kType, msg_cr_sync_objects::kType,
                              msg_cr_sync_object_private_data::kType}) {
    for (const bool out_of_sync : {false, true}) {
      connection_settings settings;
      (out_of_sync ? settings.out_of_sync : settings.refused).insert(type);
      peer_session session(o, settings);
      message_client client(session.peer());
      ASSERT_TRUE(logged_in(client, o, "user02"));
      EXPECT_FALSE(client.synchronise()) << type << " " << out_of_sync;
      EXPECT_TRUE(session.peer().breaches().empty());
    }
  }
}

TEST(PeerSynchronisationTest, PresenceOnceSynchronisedAndPushedNotifications) {
  office& o = five_users();
  peer_session session(o);
  message_client client(session.peer());
  ASSERT_TRUE(logged_in(client, o, "user04"));
  ASSERT_TRUE(client.synchronise());
  msg_cr_change_user_status status;
  status.status_text = "In a meeting";
  // The answer, then the user's own new presence record.
  const connection::reply reply = client.send(status);
  ASSERT_EQ(reply.messages.size(), 2u);
  std::unique_ptr<vaulder_serialized_object> answer;
  ASSERT_TRUE(msg::recv(reply.messages[0].GetData(), reply.messages[0].GetSize(), answer));
  auto* changed = dynamic_cast<msg_sr_change_user_status*>(answer.get());
  ASSERT_NE(changed, nullptr);
  EXPECT_TRUE(changed->success);
  std::unique_ptr<vaulder_serialized_object> own;
  ASSERT_TRUE(msg::recv(reply.messages[1].GetData(), reply.messages[1].GetSize(), own));
  auto* presence = dynamic_cast<msg_sn_user_activity*>(own.get());
  ASSERT_NE(presence, nullptr);
  EXPECT_EQ(presence->user_activity->user_name, "user04");
  EXPECT_EQ(presence->user_activity->status_text, "In a meeting");
  EXPECT_TRUE(presence->user_activity->online);
  for (const auto& activity : o.activities()) {
    if (activity->user_name == "user04") EXPECT_EQ(activity->status_text, "In a meeting");
  }
  msg_sn_user_activity notice;
  notice.user_activity = std::move(o.activities()[0]);
  const ClearBuffer pushed = session.peer().push(notice);
  std::unique_ptr<vaulder_serialized_object> object;
  ASSERT_TRUE(msg::recv(pushed.GetData(), pushed.GetSize(), object));
  EXPECT_EQ(object->get_class_tag(), msg_sn_user_activity::kType);
  EXPECT_TRUE(session.peer().breaches().empty());
}

// A user is online while any of its connections is: a second connection's end changes
// nothing, the last one's takes the user offline and tells the others (35) once, without the
// status text, at the server's time.
TEST(PeerSynchronisationTest, PresenceFollowsTheUsersConnections) {
  office& o = five_users();
  const auto online_users = [&o] {
    std::vector<std::string> names;
    for (const auto& activity : o.online_activities()) names.push_back(activity->user_name);
    return names;
  };
  auto first = std::make_unique<peer_session>(o);
  message_client first_client(first->peer());
  ASSERT_TRUE(logged_in(first_client, o, "user05"));
  auto second = std::make_unique<peer_session>(o);
  message_client second_client(second->peer());
  ASSERT_TRUE(logged_in(second_client, o, "user05"));
  EXPECT_EQ(online_users(), std::vector<std::string>{"user05"});
  EXPECT_EQ(o.activity("user05")->last_login, office::kServerTime);
  o.set_status_text("user05", "Busy");

  EXPECT_TRUE(first->peer().log_out().empty()) << "another connection of user05 stays";
  first.reset();
  EXPECT_TRUE(o.activity("user05")->online);
  const auto notices = second->peer().log_out();
  ASSERT_EQ(notices.size(), 4u);  // each other member
  std::unique_ptr<vaulder_serialized_object> object;
  ASSERT_TRUE(msg::recv(notices[0].second.GetData(), notices[0].second.GetSize(), object));
  const auto* notice = dynamic_cast<msg_sn_user_activity*>(object.get());
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->user_activity->online);
  EXPECT_TRUE(notice->user_activity->status_text.empty());
  EXPECT_EQ(notice->user_activity->last_logout, office::kServerTime);
  EXPECT_TRUE(online_users().empty());
}

// The signatures the office makes are never dated before the key sets they join: its fixed
// time lies before the keys made today, so they carry the keys' time.
TEST(PeerOfficeTest, SignaturesAreDatedAfterTheirKeySets) {
  office& o = five_users();
  const std::unique_ptr<vaulder_user> root = o.find_user("user01");
  const int64_t root_made = root->get_key_set(0).get_creation_time();
  for (const std::string& name : o.user_names()) {
    const std::unique_ptr<vaulder_user> user = o.find_user(name);
    const vaulder_key_set& key_set = user->get_key_set(0);
    for (const auto& signature : key_set.get_signatures()) {
      const std::unique_ptr<vaulder_user> signer = o.find_user(signature->get_signer_name());
      EXPECT_GE(signature->get_time(), key_set.get_creation_time()) << name;
      EXPECT_GE(signature->get_time(), signer->get_key_set(0).get_creation_time()) << name;
    }
  }
  vaulder_office_data office_data;
  o.get_office_data(office_data);
  EXPECT_GE(office_data.get_signature().get_time(), root_made);
}

// Members' passphrases carry the snapshot of the rules the office was given (a client whose
// policy forces upgrades compares it at every login), and none without rules.
TEST(PeerOfficeTest, PassphrasesAreSetUnderTheOfficesPassphraseRules) {
  const auto snapshot_of = [](const office& o, const std::string& name) {
    int32_t expiry_days = 0;
    uint32_t snapshot = 0;
    o.find_user(name)->get_hashed_passphrase().get_passphrase_policy_snapshot(&expiry_days,
                                                                              &snapshot);
    return snapshot;
  };
  office_options plain;
  plain.user_count = 2;
  plain.object_count = 0;
  const office without(plain);
  EXPECT_EQ(snapshot_of(without, "user02"), 0u);

  office_options ruled = plain;
  ruled.makers.passphrase_policy = [] { return ClearBuffer("at least ten characters"); };
  const office with(ruled);
  vaulder_crypto_manager manager(0);
  manager.initialize_session();
  uint32_t expected = 0;
  manager.make_passphrase_policy_snapshot(ClearBuffer("at least ten characters"), expected);
  ASSERT_NE(expected, 0u);
  for (const char* name : {"user01", "user02"}) EXPECT_EQ(snapshot_of(with, name), expected);
}

// The office makes a member's private data with his keys when he first asks for them. A member
// who changes his passphrase (or whose account an officer recovers) before that still gets
// every record afterwards: they are made while his stored record opens with the passphrase the
// office gave him, where making them later stopped the server.
TEST(PeerOfficeTest, PrivateDataAreMadeBeforeTheMembersPassphraseChanges) {
  office o(sized_office(2, 3));
  std::unique_ptr<vaulder_user> changed = o.find_user("user02");
  changed->open_master_keys(o.manager(), o.passphrase("user02"));
  changed->change_passphrase(o.manager(), -1, 0, ObfuscatedString("a passphrase of his own"));
  // The record as his client sends it: bytes, without the handles opened here.
  std::unique_ptr<vaulder_user> sent;
  vaulder::serialize_object_from_array(bytes_of(*changed), sent);
  int64_t timestamp = 0;
  std::string refusal;
  ASSERT_TRUE(o.modify_user("user02", *sent, nullptr, ClearBuffer(), &timestamp, &refusal))
      << refusal;
  bool more = true;
  const auto records = o.private_data_after("user02", 0, 100, &more);
  EXPECT_FALSE(more);
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]->get_object_id(), i + 1);
    EXPECT_EQ(records[i]->get_username(), "user02");
  }
  // Made once: the same records again.
  const auto again = o.private_data_after("user02", 0, 100, &more);
  ASSERT_EQ(again.size(), 3u);
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i]->get_timestamp(), records[i]->get_timestamp());
  }
}

TEST(PeerSynchronisationTest, TimestampsNeverGivenAndRequestsOutOfPhaseAreBreaches) {
  office& o = five_users();
  peer_session session(o);
  message_client client(session.peer());
  ASSERT_TRUE(logged_in(client, o, "user02"));
  msg_cr_change_user_status early_status;
  EXPECT_FALSE(client.exchange<msg_sr_change_user_status>(early_status)->success);
  msg_cr_sync_objects early_objects;
  EXPECT_FALSE(client.exchange<msg_sr_sync_objects>(early_objects)->success);
  msg_cr_sync_users sync;
  sync.last_known_user_timestamp = 999999;
  EXPECT_TRUE(client.exchange<msg_sr_sync_users>(sync)->success);
  EXPECT_EQ(session.peer().breaches(),
            (std::vector<std::string>{"msg_cr_change_user_status out of phase",
                                      "msg_cr_sync_objects out of phase",
                                      "msg_cr_sync_users: user timestamp 999999 was never given"}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
