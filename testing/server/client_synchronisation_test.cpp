// The initial synchronisation of the engine client against the test server: its events, the
// local database it leaves compared with the office's own records (users, office data, share
// groups, objects, private data), refusals and resets at each stage, answers that promise more
// but bring nothing, and sessions dropped in the middle of the users' pages and of a
// changed-objects answer that the next one completes.
#include <algorithm>
#include <array>
#include <numeric>

#include "engine/database/database.h"
#include "engine/messages/sync_messages.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

constexpr int32_t kSynchronised[] = {0, 4, 6, 8, 10, kEventCurrentUserKeysChanged, 12, 13, 14, 15};

class ClientSynchronisationTest : public client_session_test {
 protected:
  // Runs a session until the synchronisation summary (or the session's end).
  void synchronise() {
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(eventually([&] {
      return recorder_.find(kEventSynchronisationSummary).has_value() ||
             recorder_.find(kEventDisconnected).has_value();
    }));
  }

  std::unique_ptr<vaulder_database> open_local_database() {
    std::unique_ptr<vaulder_database> database;
    EXPECT_EQ(vaulder_database::open_for_user(&database, directory_.string() + "/",
                                              vaulder_database::kDatabaseType, office_->name(),
                                              test_peer::office::user_name(0)),
              vaulder_database::open_result::kOpened);
    return database;
  }

  // The users of the closed local database against the office's records of them.
  void expect_office_users_stored() {
    std::unique_ptr<vaulder_database> database = open_local_database();
    ASSERT_NE(database, nullptr);
    std::vector<std::string> names;
    database->fetch_usernames(names);
    bool more = false;
    const auto office_users = office_->users_after(0, 100, test_peer::office::user_name(0), &more);
    ASSERT_EQ(names.size(), office_users.size());
    int64_t newest = 0;
    for (const auto& expected : office_users) {
      SCOPED_TRACE(expected->get_username());
      const std::unique_ptr<vaulder_user> stored =
          database->fetch_user_cached(expected->get_username());
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(stored->get_full_name(), expected->get_full_name());
      EXPECT_EQ(stored->get_timestamp(), expected->get_timestamp());
      EXPECT_EQ(stored->get_private_data_timestamp(), expected->get_private_data_timestamp());
      EXPECT_EQ(stored->get_security_level(), expected->get_security_level());
      EXPECT_EQ(stored->get_key_sets().size(), expected->get_key_sets().size());
      newest = std::max(newest, expected->get_timestamp());
    }
    EXPECT_EQ(database->fetch_last_known_user_timestamp(), newest);
    // The office data and share groups, verified and stored, as the office's.
    vaulder_office_data office_data;
    office_->get_office_data(office_data);
    const std::unique_ptr<vaulder_office_data> stored_office_data = database->fetch_office_data();
    ASSERT_NE(stored_office_data, nullptr);
    EXPECT_EQ(stored_office_data->get_data(), office_data.get_data());
    EXPECT_EQ(stored_office_data->get_security_level(), office_data.get_security_level());
    const std::unique_ptr<vaulder_share_groups> stored_groups = database->fetch_share_groups();
    ASSERT_NE(stored_groups, nullptr);
    EXPECT_TRUE(stored_groups->is_set());
    expect_office_objects_stored(*database);
    database->close_database();
  }

  // The objects and the user's private data of the local database against the office's.
  // A change merged twice would repeat audits; one lost would leave them short.
  void expect_office_objects_stored(vaulder_database& database) {
    const std::string reader = test_peer::office::user_name(0);
    bool more = false;
    const auto changed = office_->objects_after(0, 100000, reader, &more);
    std::vector<int64_t> stored_ids;
    database.fetch_object_ids(1, stored_ids);
    size_t held = 0;
    int64_t newest = 0;
    for (const test_peer::office::changed_object& entry : changed) {
      SCOPED_TRACE("object " + std::to_string(entry.id));
      newest = std::max(newest, entry.timestamp);
      const vaulder_record_pointer<vaulder_object> stored = database.fetch_object_cached(entry.id);
      if (entry.deleted) {
        EXPECT_FALSE(stored);
        continue;
      }
      ++held;
      std::unique_ptr<vaulder_object> expected;
      ASSERT_TRUE(office_->object_for(entry.id, 0, reader, expected));
      ASSERT_TRUE(stored);
      EXPECT_EQ(static_cast<int64_t>(stored->get_timestamp()), entry.timestamp);
      EXPECT_EQ(stored->get_type(), expected->get_type());
      EXPECT_EQ(stored->get_unique_id().get_id(), expected->get_unique_id().get_id());
      ASSERT_EQ(stored->get_audits().size(), expected->get_audits().size());
      for (size_t i = 0; i < expected->get_audits().size(); ++i) {
        EXPECT_EQ(stored->get_audits()[i]->get_audit_number(),
                  expected->get_audits()[i]->get_audit_number());
        EXPECT_EQ(stored->get_audits()[i]->get_action(), expected->get_audits()[i]->get_action());
        EXPECT_EQ(stored->get_audits()[i]->get_user_name(),
                  expected->get_audits()[i]->get_user_name());
      }
      ASSERT_EQ(stored->get_versions().size(), expected->get_versions().size());
      for (size_t i = 0; i < expected->get_versions().size(); ++i) {
        EXPECT_EQ(stored->get_versions()[i]->get_version_id(),
                  expected->get_versions()[i]->get_version_id());
        EXPECT_EQ(stored->get_versions()[i]->get_size(), expected->get_versions()[i]->get_size());
      }
    }
    EXPECT_EQ(stored_ids.size(), held);
    EXPECT_EQ(database.fetch_last_known_object_timestamp(), newest);

    const auto private_data = office_->private_data_after(reader, 0, 100000, &more);
    int64_t newest_private_data = 0;
    for (const auto& expected : private_data) {
      const vaulder_record_pointer<vaulder_object_private_data> stored =
          database.fetch_object_private_data_cached(reader, expected->get_object_id());
      ASSERT_TRUE(stored) << "private data of object " << expected->get_object_id();
      EXPECT_EQ(stored->get_timestamp(), expected->get_timestamp());
      newest_private_data =
          std::max(newest_private_data, static_cast<int64_t>(expected->get_timestamp()));
    }
    EXPECT_EQ(database.fetch_last_known_object_private_data_timestamp(), newest_private_data);
  }

  // The two last known object timestamps the office's records end at for the first user.
  std::array<int64_t, 2> office_newest_object_timestamps() {
    const std::string reader = test_peer::office::user_name(0);
    bool more = false;
    std::array<int64_t, 2> newest{0, 0};
    for (const auto& entry : office_->objects_after(0, 100000, reader, &more)) {
      newest[0] = std::max(newest[0], entry.timestamp);
    }
    for (const auto& record : office_->private_data_after(reader, 0, 100000, &more)) {
      newest[1] = std::max(newest[1], static_cast<int64_t>(record->get_timestamp()));
    }
    return newest;
  }

  // The sizes of the messages a whole session under `options` receives, synchronised into a
  // directory of its own.
  void measure_session(const test_server::server_options& options, std::vector<uint64_t>* sizes) {
    const std::filesystem::path kept = directory_;
    directory_ = kept.string() + "_measure";
    start_server(options);
    synchronise();
    ASSERT_TRUE(recorder_.find(kEventSynchronisationSummary).has_value());
    *sizes = server_->sent_sizes().at(0);
    client_->stop_online();
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    client_->release_blocked_notifications();
    std::filesystem::remove_all(directory_);
    directory_ = kept;
  }

  // A session under `options` that the server drops.
  void run_dropped_session(const test_server::server_options& options) {
    start_server(options);
    recorder_.clear();
    synchronise();
    ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  }

  // The next session, without the drop: it completes, speaks nothing the server finds
  // wrong (timestamps it gave, audit numbers the client holds), and leaves the office's
  // records; `summary` (when given) receives its summary record.
  void resume_and_compare(test_server::server_options options,
                          std::unique_ptr<vaulder_client_notification_data>* summary) {
    options.drop_after_bytes = 0;
    start_server(options);
    recorder_.clear();
    synchronise();
    EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 6, 8, 10, 12, 13, 14, 15}));
    EXPECT_TRUE(server_->breaches().empty());
    const std::optional<engine_event> end = recorder_.find(kEventSynchronisationSummary);
    if (summary != nullptr && end.has_value()) {
      EXPECT_TRUE(client_->pop_notification_data(end->data_id, *summary));
    }
    client_->stop_online();
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    client_->release_blocked_notifications();
    expect_office_users_stored();
  }

  std::vector<int32_t> synchronised_codes() {
    return std::vector<int32_t>(std::begin(kSynchronised), std::end(kSynchronised));
  }
};

TEST_F(ClientSynchronisationTest, PagedSynchronisationStoresTheOfficeAndHoldsLaterEvents) {
  test_server::server_options options;
  // Every stage is not done once: three users, two objects, two private-data records.
  options.connection.user_page = 2;
  options.connection.object_page = 1;
  options.connection.private_data_page = 1;
  start_server(options);
  synchronise();
  EXPECT_EQ(recorder_.codes(), synchronised_codes());
  const engine_event summary = *recorder_.find(kEventSynchronisationSummary);
  EXPECT_EQ(summary.parameter, -1);
  std::unique_ptr<vaulder_client_notification_data> record;
  ASSERT_TRUE(client_->pop_notification_data(summary.data_id, record));
  const std::array<int64_t, 2> newest = office_newest_object_timestamps();
  EXPECT_EQ(record->timestamps, (std::array<int64_t, 4>{0, 0, newest[0], newest[1]}));
  EXPECT_EQ(record->ids.size(), 2u);  // both objects, changed and given private data
  // Who is online: the users connected now, this session's alone.
  std::vector<std::string> active;
  ASSERT_TRUE(client_->get_active_usernames(active));
  EXPECT_EQ(active, std::vector<std::string>{test_peer::office::user_name(0)});
  std::unique_ptr<vaulder_serialized_object> office_options;
  int32_t level = -2;
  ClearBuffer signature;
  ASSERT_TRUE(client_->get_office_data(office_options, level, signature));
  EXPECT_EQ(level, office_->level());
  EXPECT_EQ(static_cast<ClearBuffer&>(*office_options),
            ClearBuffer(("office options of " + office_->name()).c_str()));
  EXPECT_NE(signature.GetSize(), 0u);

  // Held from now on, until the user interface releases them.
  client_->stop_online();
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_FALSE(recorder_.find(kEventDisconnected).has_value());
  client_->release_blocked_notifications();
  ASSERT_TRUE(recorder_.find(kEventDisconnected).has_value());
  EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 0);
  EXPECT_TRUE(server_->breaches().empty());
  expect_office_users_stored();

  // A second session asks only for what is newer, and finds nothing more.
  recorder_.clear();
  synchronise();
  EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 6, 8, 10, 12, 13, 14, 15}));
  EXPECT_TRUE(server_->breaches().empty());
  client_->stop_online();
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  client_->release_blocked_notifications();
  expect_office_users_stored();
}

struct stage_case {
  uint32_t type;  // the stage's request
  bool reset;     // answered "out of sync" rather than refused
  std::vector<int32_t> codes;
};

class ClientSynchronisationStageTest : public ClientSynchronisationTest,
                                       public ::testing::WithParamInterface<stage_case> {};

TEST_P(ClientSynchronisationStageTest, RefusalOrResetEndsTheSession) {
  test_server::server_options options;
  (GetParam().reset ? options.connection.out_of_sync : options.connection.refused)
      .insert(GetParam().type);
  start_server(options);
  synchronise();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_EQ(recorder_.codes(), GetParam().codes);
  const std::filesystem::path record_file = directory_ / test_peer::office::user_name(0) /
                                            office_->name() / vaulder_database::kRecordFileName;
  EXPECT_EQ(std::filesystem::exists(record_file), !GetParam().reset);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ClientSynchronisationStageTest,
    ::testing::Values(
        stage_case{msg_cr_sync_users::kType, false, {0, 4, 6, 8, 10, 16, 3}},
        stage_case{msg_cr_sync_objects::kType, false, {0, 4, 6, 8, 10, 49, 12, 16, 3}},
        stage_case{msg_cr_get_changed_objects::kType, false, {0, 4, 6, 8, 10, 49, 12, 16, 3}},
        stage_case{
            msg_cr_sync_object_private_data::kType, false, {0, 4, 6, 8, 10, 49, 12, 13, 16, 3}},
        stage_case{msg_cr_sync_users::kType, true, {0, 4, 6, 8, 10, kEventDatabaseReset, 3}},
        stage_case{msg_cr_sync_objects::kType, true, {0, 4, 6, 8, 10, 49, 12, 50, 3}},
        stage_case{
            msg_cr_sync_object_private_data::kType, true, {0, 4, 6, 8, 10, 49, 12, 13, 50, 3}}));

TEST_F(ClientSynchronisationTest, DropInTheUsersPagesResumesFromTheStoredTimestamp) {
  test_server::server_options options;
  options.connection.user_page = 1;
  std::vector<uint64_t> sizes;
  ASSERT_NO_FATAL_FAILURE(measure_session(options, &sizes));

  // Greeting, init, login and authentication answers, then the first users page: the
  // connection drops before the second page.
  ASSERT_GE(sizes.size(), 6u);
  options.drop_after_bytes = std::accumulate(sizes.begin(), sizes.begin() + 5, uint64_t{0}) + 1;
  ASSERT_NO_FATAL_FAILURE(run_dropped_session(options));
  EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 6, 8, 10, 49, 3}));
  EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 1);
  {
    std::unique_ptr<vaulder_database> database = open_local_database();
    std::vector<std::string> names;
    database->fetch_usernames(names);
    EXPECT_EQ(names, std::vector<std::string>{test_peer::office::user_name(0)});
    database->close_database();
  }

  resume_and_compare(options, nullptr);
}

// The connection drops in the middle of the second changed-objects answer: the first answer's
// object is merged and its timestamp stored, the second answer is lost whole. The next session
// asks from the stored timestamp and ends equal to the office: nothing lost, nothing merged
// twice (a repeated change would fail its merge or repeat audits).
TEST_F(ClientSynchronisationTest, DropInAChangedObjectsAnswerResumesFromTheStoredTimestamp) {
  test_server::server_options options;
  options.connection.object_page = 1;
  std::vector<uint64_t> sizes;
  ASSERT_NO_FATAL_FAILURE(measure_session(options, &sizes));

  // Greeting, init, login, authentication, users; then 50, 52, 50 and the second 52.
  constexpr size_t kSecondChangedObjects = 8;
  ASSERT_GT(sizes.size(), kSecondChangedObjects);
  options.drop_after_bytes =
      std::accumulate(sizes.begin(), sizes.begin() + kSecondChangedObjects, uint64_t{0}) +
      sizes[kSecondChangedObjects] / 2;
  ASSERT_NO_FATAL_FAILURE(run_dropped_session(options));
  EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 6, 8, 10, 49, 12, 3}));
  bool more = false;
  const auto changed = office_->objects_after(0, 100, test_peer::office::user_name(0), &more);
  ASSERT_EQ(changed.size(), 2u);
  {
    std::unique_ptr<vaulder_database> database = open_local_database();
    EXPECT_EQ(database->fetch_last_known_object_timestamp(), changed[0].timestamp);
    EXPECT_TRUE(database->fetch_object_cached(changed[0].id));
    EXPECT_FALSE(database->fetch_object_cached(changed[1].id));
    database->close_database();
  }

  std::unique_ptr<vaulder_client_notification_data> summary;
  resume_and_compare(options, &summary);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->timestamps[0], changed[0].timestamp);  // where that session began
}

// A "not done" answer after which the next request would be the last one again (nothing came,
// or the local database took nothing) would bring the same request and answer for ever.
class ClientStalledStageTest : public ClientSynchronisationTest,
                               public ::testing::WithParamInterface<stage_case> {};

TEST_P(ClientStalledStageTest, NotDoneWithoutProgressEndsTheStage) {
  test_server::server_options options;
  options.connection.stalled.insert(GetParam().type);
  start_server(options);
  synchronise();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_EQ(recorder_.codes(), GetParam().codes);
  EXPECT_TRUE(server_->breaches().empty());
}

INSTANTIATE_TEST_SUITE_P(Stages, ClientStalledStageTest,
                         ::testing::Values(stage_case{msg_cr_get_changed_objects::kType,
                                                      false,
                                                      {0, 4, 6, 8, 10, 49, 12, 16, 3}},
                                           stage_case{msg_cr_sync_object_private_data::kType,
                                                      false,
                                                      {0, 4, 6, 8, 10, 49, 12, 13, 16, 3}}));

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
