// The engine client's callbacks as the application fills them: the class tags and default
// objects by type and kind (what other members chose answers none), the unique ids, the
// user-manager log, the table's event poster and context, and the store-all-states work
// handed from a connection's thread to the GUI thread, also while the GUI thread waits for that
// thread (a real engine client and the in-process test server).
#include "app/shell/central/engine_callbacks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/shell/central/central_interface.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_request_port.h"
#include "app/testing/recording_result_handlers.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "testing/server/client_request_test_support.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Runs the class callbacks from one table, in which an expected 0 means the value has no class.
// Rows that name a valid type can still expect 0: a backup job has a header and a metadata class
// but none for version metadata or private data.
TEST(EngineCallbacksTest, ClassTagsByTypeAndKindAndNoneForWhatOthersChose) {
  // The callbacks differ in their parameters, so each row wraps its call in a lambda without
  // captures, which converts to this plain function pointer. The wrapper also fixes the second
  // argument of the version metadata callback, 1 in three rows and 2 in the fourth.
  struct Row {
    const char* name;
    uint32_t (*call)(int64_t);
    int64_t value;
    uint32_t expected;
  };
  const std::vector<Row> rows = {
      {"header document", [](int64_t v) { return GetHeaderObjectClassCallback(v); }, 1, 0x10000},
      {"header message", [](int64_t v) { return GetHeaderObjectClassCallback(v); }, 2, 0x10007},
      {"header backup job", [](int64_t v) { return GetHeaderObjectClassCallback(v); }, 3, 0x1000C},
      {"header type 4", [](int64_t v) { return GetHeaderObjectClassCallback(v); }, 4, 0},
      {"metadata document", [](int64_t v) { return GetMetadataObjectClassCallback(v); }, 1,
       0x10001},
      {"metadata message", [](int64_t v) { return GetMetadataObjectClassCallback(v); }, 2, 0x10008},
      {"metadata backup job", [](int64_t v) { return GetMetadataObjectClassCallback(v); }, 3,
       0x1000D},
      {"metadata type 0", [](int64_t v) { return GetMetadataObjectClassCallback(v); }, 0, 0},
      {"version metadata document",
       [](int64_t v) { return GetVersionMetadataObjectClassCallback(v, 1); }, 1, 0x10004},
      {"version metadata message",
       [](int64_t v) { return GetVersionMetadataObjectClassCallback(v, 1); }, 2, 0x10009},
      {"version metadata backup job",
       [](int64_t v) { return GetVersionMetadataObjectClassCallback(v, 1); }, 3, 0},
      {"version metadata kind 2",
       [](int64_t v) { return GetVersionMetadataObjectClassCallback(v, 2); }, 1, 0},
      {"private data document", [](int64_t v) { return GetPrivateDataObjectClassCallback(v); }, 1,
       0x10005},
      {"private data message", [](int64_t v) { return GetPrivateDataObjectClassCallback(v); }, 2,
       0x1000A},
      {"private data backup job", [](int64_t v) { return GetPrivateDataObjectClassCallback(v); }, 3,
       0},
      {"state documents", [](int64_t v) { return GetPersistentStateObjectClassCallback(v); }, 1,
       0x10006},
      {"state messages", [](int64_t v) { return GetPersistentStateObjectClassCallback(v); }, 2,
       0x1000B},
      {"state backup", [](int64_t v) { return GetPersistentStateObjectClassCallback(v); }, 3,
       0x10010},
      {"state kind 4", [](int64_t v) { return GetPersistentStateObjectClassCallback(v); }, 4, 0},
      {"state chat", [](int64_t v) { return GetPersistentStateObjectClassCallback(v); }, 5,
       0x10013},
  };
  // The log capture is made anew inside the loop, so the lines counted belong to this row alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vaulder::test_support::log_capture log;
    EXPECT_EQ(row.call(row.value), row.expected);
    // Ties the log to the answer in both directions. Header type 4 answers 0 and must log
    // something, while header type 1 answers 0x10000 and must log nothing.
    EXPECT_EQ(log.lines().empty(), row.expected != 0);
  }
}

// Private data type 3 and state kind 4 are values for which the class callbacks answer 0, so there
// is no object to make. Two lines in total are expected for the two calls.
TEST(EngineCallbacksTest, DefaultObjectsForTypesWithoutAClassAreNone) {
  vaulder::test_support::log_capture log;
  EXPECT_EQ(GetPrivateDataDefaultObjectCallback(3), nullptr);
  EXPECT_EQ(GetPersistentStateDefaultObjectCallback(4), nullptr);
  EXPECT_EQ(log.lines().size(), 2u);
}

// Replaces two hooks, one that reads the key from a header and one that makes an id from the key,
// so the callback's own choices can be tested without real document headers.
TEST(EngineCallbacksTest, UniqueIdsOfDocumentsOnlyAndNoneForAnEmptyName) {
  vaulder_crypto_manager manager(0);
  manager.initialize_session();
  // This is a reference to the hooks the callback itself uses, so assigning to its members changes
  // what the callback calls. The copy on the next line is what the end of the test puts back.
  EngineCallbackHooks& hooks = CallbackHooks();
  const EngineCallbackHooks saved = hooks;
  // The header stands in as "name|folder" text.
  hooks.document_key = [](const vaulder_serialized_object& header) {
    // The cast is unchecked. It holds because id_of below passes nothing but a ClearBuffer as the
    // header.
    const auto& bytes = static_cast<const ClearBuffer&>(header);
    std::string text(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    // Splits at the first bar: "a|b" becomes {"a", "b"}, and "|b" becomes {"", "b"}, which is the
    // empty name the test needs.
    const size_t bar = text.find('|');
    return std::vector<std::string>{text.substr(0, bar), text.substr(bar + 1)};
  };
  // Captures the local manager by reference, so this hook must not stay installed after the test
  // has ended.
  hooks.make_unique_id = [&](const std::vector<std::string>& key, vaulder_object_unique_id& out) {
    out.make(manager, 0, key);
    return true;
  };
  // Starts from a fresh id on every call, so a null result cannot be confused with an id left by
  // an earlier call.
  auto id_of = [](uint32_t type, const std::string& header) {
    vaulder_object_unique_id out;
    GetUniqueIDCallback(type, ClearBuffer(header.c_str()), out);
    return out;
  };
  vaulder::test_support::log_capture log;
  EXPECT_TRUE(id_of(kMessageObject, "a|b").is_null());
  EXPECT_TRUE(id_of(kBackupJobObject, "a|b").is_null());
  EXPECT_TRUE(id_of(7, "a|b").is_null());
  EXPECT_TRUE(id_of(kDocumentObject, "|b").is_null());
  const vaulder_object_unique_id first = id_of(kDocumentObject, "a|b");
  ASSERT_FALSE(first.is_null());
  // The same key must give the same id on a second call, and a change in the folder part alone
  // must give another.
  EXPECT_EQ(first.get_id(), id_of(kDocumentObject, "a|b").get_id());
  EXPECT_NE(first.get_id(), id_of(kDocumentObject, "a|c").get_id());
  EXPECT_EQ(log.lines().size(), 2u);  // type 7 and the empty name
  hooks = saved;
}

// The expected subjects contain a formatted time, so the test pins the process's time zone to UTC
// and puts the earlier one back at the end.
TEST(EngineCallbacksTest, UserManagerLogIsAMessageFromTheUserToTheUser) {
  // The value is copied into a string before setenv runs, because setenv may invalidate the
  // pointer that getenv returned.
  const char* zone = std::getenv("TZ");
  const std::string saved_zone = zone != nullptr ? zone : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library read TZ again; without it the conversion to local time could go on using
  // the zone read earlier.
  tzset();
  EXPECT_EQ(UserManagerLogSubject("alice", 0), "User Manager Log (alice) 1970-01-01 00:00:00");
  // 1700000000 seconds are 19675 whole days and 80000 seconds, and 80000 seconds are 22:13:20.
  EXPECT_EQ(UserManagerLogSubject("bob", 1700000000), "User Manager Log (bob) 2023-11-14 22:13:20");

  EngineCallbackHooks& hooks = CallbackHooks();
  const EngineCallbackHooks saved = hooks;
  std::string seen;
  // Joins the arguments into one string, so a single comparison checks their order, their values
  // and the number of recipients. An empty recipient list makes at(0) throw instead of reading
  // past the end.
  hooks.make_message = [&](const std::string& subject, const std::string& sender,
                           const std::vector<std::string>& recipients, const std::string& body,
                           std::unique_ptr<vaulder_serialized_object>& header,
                           std::unique_ptr<vaulder_serialized_object>& metadata) {
    seen = subject + "/" + sender + "/" + recipients.at(0) + "/" +
           std::to_string(recipients.size()) + "/" + body;
    header = std::make_unique<ClearBuffer>("header");
    metadata = std::make_unique<ClearBuffer>("metadata");
    return true;
  };
  int32_t type = 0;
  std::unique_ptr<vaulder_serialized_object> header, metadata;
  // Starts with content on purpose: the size check below then proves that the callback empties the
  // buffer, which a buffer empty from the start could not show.
  ClearBuffer unique_id("stale");
  vaulder_object_share_list share_list;
  // The time of 60 seconds appears in the expected subject as 00:01:00.
  CreateUserManagerLogCallback("alice", 60, "bob added", type, header, metadata, unique_id,
                               share_list);
  EXPECT_EQ(type, kMessageObject);
  EXPECT_EQ(seen, "User Manager Log (alice) 1970-01-01 00:01:00/alice/alice/1/bob added");
  EXPECT_NE(header, nullptr);
  EXPECT_NE(metadata, nullptr);
  EXPECT_EQ(unique_id.GetSize(), 0u);
  uint32_t permissions = 0;
  // The user must be in the share list with some permission. The variable starts at 0, so a lookup
  // that writes nothing fails the second check.
  EXPECT_TRUE(share_list.get_permissions("alice", &permissions));
  EXPECT_NE(permissions, 0u);
  // The hook refers to the local string seen, so it has to be taken out before that string goes.
  hooks = saved;
  if (saved_zone.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", saved_zone.c_str(), 1);
  }
  // The restored variable takes effect in the C library with this call, so later tests in the
  // process format times in their own zone.
  tzset();
}

// Compares the table's function entries by address and calls three class entries through the
// table, which would show an entry filled with the wrong callback. The context must be the very
// pointer passed in, since it is what ties the table to this target.
TEST(EngineCallbacksTest, TheTablePostsEventsToTheFramesTarget) {
  vaulder_gui::RecordingMessageTarget target;
  const vaulder_client_callbacks table = MakeClientCallbacks(&target);
  EXPECT_EQ(table.event_poster, &vaulder_client_post_event);
  EXPECT_EQ(table.context, &target);
  EXPECT_EQ(table.store_all_states, &StoreAllStatesCallback);
  EXPECT_EQ(table.unique_id, &GetUniqueIDCallback);
  EXPECT_EQ(table.user_manager_log, &CreateUserManagerLogCallback);
  EXPECT_EQ(table.chat_class(), 0x10012u);
  EXPECT_EQ(table.header_object_class(2), 0x10007u);
  EXPECT_EQ(table.persistent_state_object_class(5), 0x10013u);
}

// Records on which thread each store step ran.
class ThreadRecordingHandlers final : public RecordingResultHandlers {
 public:
  explicit ThreadRecordingHandlers(std::vector<std::string>& log) : RecordingResultHandlers(log) {}
  void ChatStoreState() override { Add("chat"); }
  void MsgStoreState() override { Add("messages"); }
  void BackupStoreState() override { Add("backup"); }
  // The flag goes into the step's name, so comparing the step list also checks whether the
  // callback passed on that the connection was lost.
  void DocOnClientDisconnect(bool lost) override { Add(lost ? "documents lost" : "documents"); }
  // Entry i here ran on the thread in entry i of threads. Neither vector has a lock, so a reader
  // on another thread must come after the last step, for example after the callback's return or a
  // join.
  std::vector<std::string> steps;
  std::vector<std::thread::id> threads;

 private:
  void Add(const std::string& step) {
    steps.push_back(step);
    threads.push_back(std::this_thread::get_id());
  }
};

// Gives each test a started central interface over recording seams and a directory of its own. The
// handlers are registered before Start, and the callback under test reaches the interface through
// CCentralInterface::Get(), not through an argument.
class StoreAllStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/store_states_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    frame_.data = base_ + "/data";
    central_.Initialize(&host_, &frame_, &port_);
    handlers_.RegisterWith(central_.Results());
    ASSERT_TRUE(central_.Start(&session_));
    // StoreAllStatesCallback takes no interface, so the tests prove something about central_ only
    // if it is the current one.
    ASSERT_EQ(CCentralInterface::Get(), &central_);
  }
  void TearDown() override {
    // Stop comes before the removal because the frame's data path lies inside this directory.
    central_.Stop();
    std::filesystem::remove_all(base_);
  }
  std::string base_;
  // The order of these members matters: the seams below keep to this log, and central_ comes last,
  // so it is built from areas_ after that exists and destroyed before the objects it was given.
  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingHostView host_{log_};
  RecordingRequestPort port_;
  RecordingAreas areas_{log_};
  std::vector<std::string> result_log_;
  ThreadRecordingHandlers handlers_{result_log_};
  SessionInfo session_;
  CCentralInterface central_{std::move(areas_.areas), nullptr};
};

// No event loop runs in this test, so the steps can be complete after the call only if the
// callback ran them directly. Passing false gives "documents" and not "documents lost".
TEST_F(StoreAllStatesTest, OnTheGuiThreadTheStepsRunAtOnce) {
  StoreAllStatesCallback(false);
  EXPECT_EQ(handlers_.steps, (std::vector<std::string>{"chat", "messages", "backup", "documents"}));
  EXPECT_TRUE(central_.IsSessionEnding());
}

TEST_F(StoreAllStatesTest, OnAConnectionsThreadTheGuiThreadRunsThemWhileItWaits) {
  // Puts an action in the queue before the connection ends, so the empty queue at the end shows
  // that the ending session cleared it.
  auto queued = std::make_unique<Action>();
  queued->InitLockObjects(central_.NewActionGroupId(), kDocumentObject, {4});
  ASSERT_TRUE(central_.EnqueueAction(std::move(queued), true));
  std::atomic<bool> returned{false};
  std::vector<std::string> seen_at_return;
  // Plays the connection's thread. The copy of the steps is taken there, right after the callback,
  // and the flag is set last, so the loop below does not stop before the copy exists.
  std::thread connection([&] {
    StoreAllStatesCallback(true);
    seen_at_return = handlers_.steps;  // complete before the callback returns
    returned = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The steps are handed to this thread, so it has to process events while it waits; going
  // straight to join would leave no thread to run them. The steady clock keeps the limit of 20
  // seconds independent of changes to the system time.
  while (!returned && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // After the join the string vector written by the other thread can be read here without a lock.
  connection.join();
  ASSERT_TRUE(returned);
  EXPECT_EQ(seen_at_return,
            (std::vector<std::string>{"chat", "messages", "backup", "documents lost"}));
  // The callback was called on the other thread, yet each recorded step must carry the id of this
  // one.
  for (std::thread::id id : handlers_.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(central_.Queue().IsEmpty());
  EXPECT_FALSE(central_.IsOnline(false));
}

// The end of a connection while the GUI thread waits for that connection's thread: the
// callback hands its steps over while this thread is not in its event loop but inside the
// engine port's wait, which runs them, so neither thread waits for the other.
TEST(StoreStatesWaitServerTest, TheGuiThreadsWaitForTheConnectionRunsTheSteps) {
  using vaulder::client_testing::callback_state;
  using vaulder::client_testing::callbacks_state;
  using vaulder::client_testing::event_recorder;
  using vaulder::client_testing::test_callbacks;
  using vaulder::test_peer::office;
  using vaulder::test_peer::office_options;
  // This state is shared by the whole process, so it is reset here and again at the end to keep
  // tests apart.
  callbacks_state() = callback_state{};
  office_options options;
  options.user_count = 1;
  office peer_office(options);
  auto server = std::make_unique<vaulder::test_server::server>(
      peer_office, vaulder::test_server::server_options{});
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                          ("vaulder_store_wait_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(directory);
  event_recorder recorder;
  std::unique_ptr<EnginePort> engine = MakeEnginePort();
  engine->set_callbacks(test_callbacks(&recorder));
  // Set before the connection's thread starts, which reads it when the server goes: nothing
  // else orders that read after a later write. Until the central interface starts, the
  // callback finds none and does nothing.
  callbacks_state().store_all_states = StoreAllStatesCallback;
  // The settings below hold a pointer to this object, so it must live until open has used it.
  ObfuscatedString passphrase(peer_office.passphrase(peer_office.user_name(0)));
  EngineConnectionSettings settings;
  settings.server_host = "127.0.0.1";
  settings.server_port = server->port();
  settings.data_directory = (directory / "engine").string();
  settings.user_name = peer_office.user_name(0);
  settings.office_name = peer_office.name();
  settings.password = &passphrase;
  EngineOpenFailure failure;
  ASSERT_TRUE(engine->open(settings, &failure)) << failure.reason;
  ASSERT_TRUE(engine->start_online());
  // Waits until the connection is established and synchronised, so the steps checked later come
  // from losing the server and not from a connection that never came up.
  ASSERT_TRUE(recorder.wait_for(vaulder::kEventSynchronisationSummary));

  CentralLog log;
  RecordingCentralFrame frame{log};
  frame.data = (directory / "session").string();
  RecordingHostView host{log};
  RecordingRequestPort requests;
  std::vector<std::string> result_log;
  ThreadRecordingHandlers handlers{result_log};
  RecordingAreas areas{log};
  SessionInfo session;
  {
    // The inner scope destroys the central interface while the engine, the handlers and the
    // recording seams it works with still exist.
    CCentralInterface central{std::move(areas.areas), nullptr};
    central.Initialize(&host, &frame, &requests);
    handlers.RegisterWith(central.Results());
    ASSERT_TRUE(central.Start(&session));
    // The server goes; this thread does not return to an event loop but waits for the
    // connection's thread, which is inside the store-all-states callback.
    server.reset();
    // Once this returns, the connection's thread has finished and the steps have run, so the
    // checks below need no further waiting.
    engine->wait_for_event_thread();
    EXPECT_EQ(engine->get_state(), kEngineClosed);
    EXPECT_EQ(handlers.steps,
              (std::vector<std::string>{"chat", "messages", "backup", "documents lost"}));
    // Shows that the steps ran inside the wait on this thread, although the connection's thread
    // asked for them.
    for (const std::thread::id id : handlers.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(central.IsSessionEnding());
    central.Stop();
  }
  // The engine goes first: its thread reads the callback state, and its data lies in the directory
  // removed below.
  engine.reset();
  callbacks_state() = callback_state{};
  std::filesystem::remove_all(directory);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
