// The engine port over a real engine client and the in-process test server: one office, one
// server and one port per suite, synchronised once; a row per area of the port checks that
// its calls reach the engine and come back in the port's terms, against what the server
// holds or what the engine reports through its events.
#include "app/core/engine_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/client_result_records.h"
#include "engine/database/database.h"
#include "engine/records/object_info.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"
#include "engine/streams/testing/test_bytes.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app {
namespace {

using vaulder::client_testing::callback_state;
using vaulder::client_testing::callbacks_state;
using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::client_testing::test_callbacks;
using vaulder::stream_testing::Bytes;
using vaulder::test_peer::office;
using vaulder::test_peer::office_options;

// Both names come from the office that also serves as the test's reference, so the users the port
// signs in as exist on the server.
const std::string kUser1 = office::user_name(0);
const std::string kUser2 = office::user_name(1);
constexpr uint32_t kDocumentType = 1;
// Used for both uploads and reads. VersionArea's 50000 bytes make three full chunks, 49152 bytes
// in all, and a last one of 848, so a partial tail is covered too.
constexpr uint32_t kChunk = 16384;

// The members are public because the area functions below are free functions that reach them
// through the class name. googletest runs the suite set-up again for the derived
// EnginePortAreaTest, so the statics are filled and torn down separately for each of the two
// suites.
class EnginePortTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // This state is shared by the whole process, so it is reset before the sizes go in; otherwise
    // an earlier suite's values would carry over.
    callbacks_state() = callback_state{};
    vaulder::streaming_settings& settings = callbacks_state().settings;
    settings.upload_chunk_size = kChunk;
    settings.read_chunk_size = kChunk;
    settings.delta_window = 32768;
    settings.download_request_byte_limit = 3 * kChunk;
    office_options options;
    options.user_count = 3;
    options.object_count = 2;
    office_ = new office(options);
    document_ = office_->create_document(kUser1);
    server_ = new vaulder::test_server::server(*office_, {});
    // The process id keeps two simultaneous runs apart, and the removal below clears what a
    // crashed run with the same id may have left.
    directory_ = std::filesystem::temp_directory_path() /
                 ("vaulder_engine_port_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    recorder_ = new event_recorder;
    port_ = MakeEnginePort().release();
    port_->set_callbacks(test_callbacks(recorder_));
    passphrase_ = new ObfuscatedString(office_->passphrase(kUser1));
  }
  static void TearDownTestSuite() {
    // Skipped when no test of the suite opened the shared port. Otherwise the port is stopped and
    // polled until closed; the deletes follow even if the poll times out.
    if (port_->is_online_session()) {
      port_->stop_online();
      eventually([] { return port_->get_state() == kEngineClosed; });
    }
    // The port goes first because its callbacks were made from the recorder's pointer and its
    // session talks to the server; the server goes before the office it was built on.
    delete port_;
    port_ = nullptr;
    delete recorder_;
    delete server_;
    delete office_;
    delete passphrase_;
    std::filesystem::remove_all(directory_);
  }

  // Each call returns a new value, so callers can change single fields, as the offline rows do.
  // The password is a pointer to the shared passphrase_, which must stay alive while the settings
  // are in use.
  static EngineConnectionSettings Settings(const std::filesystem::path& directory) {
    EngineConnectionSettings settings;
    settings.server_host = "127.0.0.1";
    settings.server_port = server_->port();
    settings.data_directory = directory.string();
    settings.user_name = kUser1;
    settings.office_name = office_->name();
    settings.password = passphrase_;
    return settings;
  }

  // The session of user01, synchronised, its held events released.
  static void Synchronise() {
    // Makes the call repeatable: the first area pays for opening and synchronising, later ones
    // find the session ready and return at once.
    if (port_->is_session_ready()) return;
    EngineOpenFailure failure;
    ASSERT_TRUE(port_->open(Settings(directory_), &failure)) << failure.reason;
    EXPECT_EQ(failure.result, EngineOpenFailure::kOpened);
    ASSERT_TRUE(port_->start_online());
    ASSERT_TRUE(recorder_->wait_for(vaulder::kEventSynchronisationSummary));
    port_->release_blocked_notifications();
  }

  // The completion event (17, 18 or 20) of a request, 0 when none came within a minute.
  static vaulder::engine_event Completion(int32_t request_id) {
    vaulder::engine_event found;
    // The poll reads the recorder's whole list, so a completion that arrived before this call is
    // found too. On a timeout the default-constructed event goes back and the caller's check of
    // the code fails.
    eventually([&] {
      for (const vaulder::engine_event& e : recorder_->events()) {
        if ((e.code == vaulder::kEventRequestSucceeded || e.code == vaulder::kEventRequestFailed ||
             e.code == vaulder::kEventRequestRefusedForUser) &&
            e.parameter == request_id) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  static bool WaitFor(int32_t code, int32_t parameter) {
    return eventually([&] {
      // One named snapshot supplies both begin and end; two separate calls of events() could give
      // iterators of different vectors.
      const std::vector<vaulder::engine_event> events = recorder_->events();
      return std::any_of(events.begin(), events.end(), [&](const vaulder::engine_event& e) {
        return e.code == code && e.parameter == parameter;
      });
    });
  }
  static void IgnoreProgress(int32_t, platform::MessageTarget*, int32_t, int32_t) {}

  static office* office_;
  static uint64_t document_;
  static vaulder::test_server::server* server_;
  static std::filesystem::path directory_;
  static event_recorder* recorder_;
  static EnginePort* port_;
  static ObfuscatedString* passphrase_;
};

office* EnginePortTest::office_ = nullptr;
uint64_t EnginePortTest::document_ = 0;
vaulder::test_server::server* EnginePortTest::server_ = nullptr;
std::filesystem::path EnginePortTest::directory_;
event_recorder* EnginePortTest::recorder_ = nullptr;
EnginePort* EnginePortTest::port_ = nullptr;
ObfuscatedString* EnginePortTest::passphrase_ = nullptr;

void SessionArea(EnginePort& port) {
  EXPECT_EQ(port.get_state(), kEngineOnlineSession);
  EXPECT_TRUE(port.is_online_session());
  EXPECT_FALSE(port.is_offline_session());
  EXPECT_TRUE(port.is_local_user_ready());
  EXPECT_EQ(port.get_disconnect_reason(), "");
  // A second client on the same data directory meets the running one's lock, which the port
  // reports in its own terms.
  event_recorder second_events;
  const std::unique_ptr<EnginePort> second = MakeEnginePort();
  second->set_callbacks(test_callbacks(&second_events));
  EngineOpenFailure failure;
  EXPECT_FALSE(second->open(EnginePortTest::Settings(EnginePortTest::directory_), &failure));
  EXPECT_EQ(failure.result, EngineOpenFailure::kLocked);
  EXPECT_EQ(second->get_state(), kEngineClosed);
  // A name that cannot name a folder.
  EngineConnectionSettings bad = EnginePortTest::Settings(EnginePortTest::directory_ / "other");
  // The folder set above is not the shared one, so the running client's lock plays no part and the
  // name alone is refused.
  bad.user_name = "../" + kUser1;
  EXPECT_FALSE(second->open(bad, &failure));
  EXPECT_EQ(failure.result, EngineOpenFailure::kInvalidName);
}

void QueryArea(EnginePort& port) {
  std::vector<uint64_t> ids;
  ASSERT_TRUE(port.fetch_object_ids(kDocumentType, ids));
  // The two objects from the office options come first, then the document made in the suite
  // set-up. Ids are compared in the order they arrive, while the names below are sorted first, so
  // their order is not checked.
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, EnginePortTest::document_}));
  std::vector<std::string> names;
  ASSERT_TRUE(port.get_usernames(names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, EnginePortTest::office_->user_names());
  std::unique_ptr<vaulder_user> user;
  ASSERT_TRUE(port.get_current_user(user));
  EXPECT_EQ(user->get_username(), kUser1);
  vaulder_object_info info;
  ASSERT_TRUE(
      port.get_object_info(EnginePortTest::document_, vaulder_object_info::kCreation, info));
  EXPECT_EQ(info.get_create_username(), kUser1);
  EXPECT_FALSE(port.get_object_info(999, vaulder_object_info::kCreation, info));
  // Starts as false so that the true expected below must come from the port. The flags missing and
  // null_key further down likewise start opposite to the expected value.
  bool may_lock = false;
  ASSERT_TRUE(port.current_user_may_lock_object(EnginePortTest::document_, may_lock));
  EXPECT_TRUE(may_lock);
}

void UserRequestArea(EnginePort& port) {
  int32_t request_id = 0;
  ASSERT_TRUE(port.request_change_user_status("at lunch", request_id));
  EXPECT_EQ(EnginePortTest::Completion(request_id).code, vaulder::kEventRequestSucceeded);
  // Read from the office behind the server, so the check shows that the status travelled there and
  // was not just kept locally.
  EXPECT_EQ(EnginePortTest::office_->activity(kUser1)->status_text, "at lunch");
}

// Both requests reuse request_id, so the first completion is awaited before the second call
// overwrites it. Unlocking at the end leaves the shared document free for VersionArea to lock.
void ObjectRequestArea(EnginePort& port) {
  const uint64_t id = EnginePortTest::document_;
  int32_t request_id = 0;
  ASSERT_TRUE(port.request_lock_objects({id}, request_id));
  EXPECT_EQ(EnginePortTest::Completion(request_id).code, vaulder::kEventRequestSucceeded);
  vaulder_object_info info;
  ASSERT_TRUE(port.get_object_info(id, vaulder_object_info::kLock, info));
  EXPECT_TRUE(info.get_is_locked());
  EXPECT_EQ(info.get_lock_username(), kUser1);
  ASSERT_TRUE(port.request_unlock_objects({id}, request_id));
  EXPECT_EQ(EnginePortTest::Completion(request_id).code, vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(port.get_object_info(id, vaulder_object_info::kLock, info));
  EXPECT_FALSE(info.get_is_locked());
}

void VersionArea(EnginePort& port) {
  const uint64_t id = EnginePortTest::document_;
  int32_t request_id = 0;
  ASSERT_TRUE(port.request_lock_objects({id}, request_id));
  // Fatal checks are used because each step feeds the next: the lock precedes the new version, and
  // the upload needs that version's id.
  ASSERT_EQ(EnginePortTest::Completion(request_id).code, vaulder::kEventRequestSucceeded);
  ClearBuffer metadata("version metadata");
  ASSERT_TRUE(port.request_create_object_version(id, true, 3, 0, &metadata, nullptr, request_id));
  ASSERT_EQ(EnginePortTest::Completion(request_id).code, vaulder::kEventRequestSucceeded);
  // The test takes the new version's id from the server's copy, as the last entry of its version
  // list.
  const uint32_t version_id =
      EnginePortTest::office_->object_copy(id)->get_versions().back()->get_version_id();

  const Bytes content = vaulder::stream_testing::RandomBytes(50000, 7);
  auto source = std::make_unique<MemoryConstructorInputStream>(
      kChunk, vaulder::stream_identity{}, nullptr, content.data(),
      static_cast<uint32_t>(content.size()));
  ASSERT_TRUE(port.request_upload_object_version(id, false, version_id, false, std::move(source),
                                                 request_id));
  ASSERT_TRUE(EnginePortTest::WaitFor(vaulder::kEventUploadFinished, request_id));

  // Rebuilt into two sinks, each gets the whole version.
  auto first = std::make_shared<vaulder::stream_testing::collecting_sink::record>();
  // The sinks are moved into the port, so each writes to a shared record that the test still holds
  // and can read afterwards.
  auto second = std::make_shared<vaulder::stream_testing::collecting_sink::record>();
  std::vector<std::unique_ptr<OutputStream>> sinks;
  sinks.push_back(std::make_unique<vaulder::stream_testing::collecting_sink>(first));
  sinks.push_back(std::make_unique<vaulder::stream_testing::collecting_sink>(second));
  bool missing = true;
  ASSERT_TRUE(port.reconstruct_version(id, version_id, true, std::move(sinks),
                                       &EnginePortTest::IgnoreProgress, nullptr, nullptr, missing));
  EXPECT_FALSE(missing);
  EXPECT_TRUE(first->data == content);
  EXPECT_TRUE(second->data == content);
  // Equal bytes would not reveal a sink that was filled but not ended, so the end is checked
  // separately.
  EXPECT_TRUE(first->ended && second->ended);
}

void ChatArea(EnginePort& port) {
  std::unique_ptr<vaulder_user_info> users;
  ASSERT_TRUE(port.get_user_info(users));
  int32_t request_id = 0;
  ASSERT_TRUE(port.request_open_chat({kUser1, kUser2}, users->get_newest_timestamp(), request_id));
  const vaulder::engine_event done = EnginePortTest::Completion(request_id);
  ASSERT_EQ(done.code, vaulder::kEventRequestSucceeded);
  std::unique_ptr<vaulder_client_request_data> record;
  // The call itself gives back just a request id. The completion event's data_id fetches the
  // stored record, and the record's first_value is the chat id.
  ASSERT_TRUE(port.pop_request_data(done.data_id, record));
  const uint64_t chat_id = static_cast<uint64_t>(record->first_value);
  EXPECT_NE(chat_id, 0u);
  ASSERT_TRUE(port.request_leave_chat(chat_id, request_id));
  EXPECT_EQ(EnginePortTest::Completion(request_id).code, vaulder::kEventRequestSucceeded);
}

void PassphraseArea(EnginePort& port) {
  bool match = false;
  // The return value says that the check could be made, match says how it came out. The wrong
  // passphrase below therefore still returns true, but turns match from true to false.
  ASSERT_TRUE(port.check_current_user_passphrase(*EnginePortTest::passphrase_, match));
  EXPECT_TRUE(match);
  ObfuscatedString wrong;
  wrong = "not the passphrase";
  ASSERT_TRUE(port.check_current_user_passphrase(wrong, match));
  EXPECT_FALSE(match);
  ObfuscatedString temporary;
  ASSERT_TRUE(port.make_temporary_passphrase(temporary));
  EXPECT_EQ(temporary.GetLength(), 10);
  bool null_key = true;
  ASSERT_TRUE(port.current_user_has_null_key(null_key));
  EXPECT_FALSE(null_key);
}

// A refused offline start reaches the application with its kind and reason: a user the local
// database does not hold, a wrong passphrase, and a record that decodes but that no merge
// would have stored (the database no longer remembers the users' newest timestamp), which the
// engine reports as damage the user mends by resetting the local database.
TEST_F(EnginePortTest, AnOfflineStartRefusedSaysWhy) {
  const std::filesystem::path directory = directory_ / "offline";
  {
    // This online session fills the local database that the offline starts below read. The
    // recorder is declared before the port and so outlives it, and the block closes both before
    // the folder is opened again.
    event_recorder events;
    const std::unique_ptr<EnginePort> port = MakeEnginePort();
    port->set_callbacks(test_callbacks(&events));
    EngineOpenFailure opened;
    ASSERT_TRUE(port->open(Settings(directory), &opened)) << opened.reason;
    ASSERT_TRUE(port->start_online());
    ASSERT_TRUE(events.wait_for(vaulder::kEventSynchronisationSummary));
    port->release_blocked_notifications();
    port->stop_online();
    ASSERT_TRUE(eventually([&] { return port->get_state() == kEngineClosed; }));
    port->wait_for_event_thread();
  }
  struct Row {
    const char* what;
    std::string user;
    ObfuscatedString passphrase;
    bool damage;
    EngineOfflineFailure::Kind kind;
    std::string reason;
  };
  // The damaging row has to stay last, since its change remains in the database and would reach
  // any row after it.
  const std::vector<Row> rows = {
      {"an unknown user", "user42", office_->passphrase(kUser1), false,
       EngineOfflineFailure::kInvalidUserName, "invalid username"},
      {"a wrong passphrase", kUser1, ObfuscatedString("not the passphrase"), false,
       EngineOfflineFailure::kInvalidPassphrase, "invalid passphrase"},
      {"a record newer than the database remembers", kUser1, office_->passphrase(kUser1), true,
       EngineOfflineFailure::kDamaged,
       "damaged local database: the users' newest timestamp is not the one the database "
       "remembers"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.damage) {
      std::unique_ptr<vaulder_database> database;
      ASSERT_EQ(
          vaulder_database::open_for_user(&database, directory.string() + "/",
                                          vaulder_database::kDatabaseType, office_->name(), kUser1),
          vaulder_database::open_result::kOpened);
      std::unique_ptr<vaulder_user> stored = database->fetch_user_cached(kUser2);
      ASSERT_NE(stored, nullptr);
      // The record moves ahead while the remembered newest timestamp stays put: if both stood at
      // 5000, the record would now say 6000 against 5000.
      stored->set_timestamp(stored->get_timestamp() + 1000);
      database->begin_transaction();
      database->write_user(*stored);
      database->commit_transaction();
      database->close_database();
    }
    event_recorder events;
    const std::unique_ptr<EnginePort> port = MakeEnginePort();
    port->set_callbacks(test_callbacks(&events));
    EngineConnectionSettings settings = Settings(directory);
    settings.user_name = row.user;
    settings.password = &row.passphrase;
    EngineOpenFailure opened;
    // Opening is expected to succeed in every row, even for the unknown user; the refusal has to
    // come from start_offline, which leaves the port closed.
    ASSERT_TRUE(port->open(settings, &opened)) << opened.reason;
    EngineOfflineFailure failure;
    EXPECT_FALSE(port->start_offline(&failure));
    EXPECT_EQ(port->get_state(), kEngineClosed);
    EXPECT_EQ(failure.kind, row.kind);
    EXPECT_EQ(failure.reason, row.reason);
  }
}

// The name is both the printed parameter and the suffix of the test's name, so googletest needs it
// unique and free of spaces and punctuation.
struct AreaRow {
  const char* name;
  void (*run)(EnginePort& port);
};

// googletest finds this through argument-dependent lookup, so it must stay in AreaRow's namespace;
// without it the parameter would be printed as raw bytes.
void PrintTo(const AreaRow& row, std::ostream* out) { *out << row.name; }

class EnginePortAreaTest : public EnginePortTest, public ::testing::WithParamInterface<AreaRow> {};

TEST_P(EnginePortAreaTest, ReachesTheEngineInThePortsTerms) {
  // A fatal assertion leaves just the function it stands in, so without this wrapper the area
  // would still run after a failed Synchronise.
  ASSERT_NO_FATAL_FAILURE(Synchronise());
  recorder_->clear();
  GetParam().run(*port_);
}

// The areas share one session and one document, so a new area must leave both fit for the others.
// An area picked alone by a filter also works, as Synchronise then does the opening.
INSTANTIATE_TEST_SUITE_P(
    Areas, EnginePortAreaTest,
    ::testing::Values(AreaRow{"Session", SessionArea}, AreaRow{"Queries", QueryArea},
                      AreaRow{"UserRequests", UserRequestArea},
                      AreaRow{"ObjectRequests", ObjectRequestArea},
                      AreaRow{"Versions", VersionArea}, AreaRow{"Chat", ChatArea},
                      AreaRow{"Passphrases", PassphraseArea}),
    [](const ::testing::TestParamInfo<AreaRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vaulder_app
