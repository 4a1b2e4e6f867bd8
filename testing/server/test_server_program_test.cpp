// vaulder-test-server as a program: started with switches, it names its port and its users
// with their passphrases, serves the engine client in the background until SIGTERM or
// SIGINT, and answers --help and bad switches with a status and a text.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/records/message.h"
#include "app/records/office_options.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/object_info.h"
#include "engine/records/user_info.h"
#include "engine/streams/testing/stream_test_support.h"
#include "testing/server/client_records.h"
#include "testing/server/client_records_test_support.h"
#include "testing/server/client_session_test_support.h"
#include "testing/server/demo_office.h"

extern char** environ;

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

// The program to start: VAULDER_TEST_SERVER_PROGRAM from the environment when set (a build
// made with only the server, -DVAULDER_BUILD_TEST_SERVER=ON), else the test build's own.
std::string program_path() {
  const char* chosen = std::getenv("VAULDER_TEST_SERVER_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : VAULDER_TEST_SERVER_PROGRAM;
}

// The program with pipes from its standard output and error; its standard input a pipe the
// test may close, or closed from the start.
class server_process {
 public:
  explicit server_process(std::vector<std::string> arguments, bool input_closed = false) {
    int to_child[2];
    int from_child[2];
    int errors[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0 ||
        pipe2(errors, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_closed) {
      posix_spawn_file_actions_addclose(&actions, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    }
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    arguments.insert(arguments.begin(), program_path());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    close(errors[1]);
    input_ = to_child[1];
    output_ = from_child[0];
    errors_ = errors[0];
  }
  ~server_process() {
    close_input();
    if (output_ >= 0) close(output_);
    if (errors_ >= 0) close(errors_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The next line of standard output within `seconds`, without its newline ("" when none).
  std::string read_line(int seconds) { return read_line_from(output_, seconds); }
  // The same of standard error.
  std::string read_error_line(int seconds) { return read_line_from(errors_, seconds); }
  // The port from the first line, within `seconds` (0 when none came).
  uint16_t read_port(int seconds) {
    const std::string line = read_line(seconds);
    unsigned port = 0;
    return std::sscanf(line.c_str(), "port %u", &port) == 1 ? static_cast<uint16_t>(port) : 0;
  }
  // Everything the program wrote to the stream until it closed it (at most `seconds`).
  std::string read_all(bool errors, int seconds) {
    std::string text;
    const int fd = errors ? errors_ : output_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }
  void close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  // The exit status within `seconds`, or -1 (also when a signal ended it).
  int wait_exit(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  static std::string read_line_from(int fd, int seconds) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fd, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  bool exited_ = false;
};

class TestServerProgramTest : public client_session_test {
 protected:
  static void ignore_progress(int32_t, platform::MessageTarget*, int32_t, int32_t) {}
  // Logs `user` (its name and printed passphrase) of `office_name` in to the program at `port`
  // with the application's records' callbacks (and its message classes with `messages`), to
  // the end of the synchronisation.
  void log_in_with_records(uint16_t port, const std::pair<std::string, std::string>& user,
                           const std::string& office_name, bool messages) {
    vaulder_client_callbacks callbacks = test_callbacks(&recorder_);
    test_server::use_client_records(callbacks);
    if (messages) test_server::use_client_message_records(callbacks);
    client_->set_callbacks(callbacks);
    ASSERT_TRUE(client_->open(loopback_settings(port, directory_.string(), user.first, office_name,
                                                ObfuscatedString(user.second.c_str()))));
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
  }
  // Reads the users the program printed after its port: name -> passphrase.
  static std::vector<std::pair<std::string, std::string>> read_users(server_process& program,
                                                                     int count) {
    std::vector<std::pair<std::string, std::string>> users;
    for (int i = 0; i < count; ++i) {
      const std::string line = program.read_line(60);
      const size_t blank = line.find(' ');
      if (blank == std::string::npos) break;
      users.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    }
    return users;
  }
};

// Started in the background as a person would (standard input closed), with switches: it
// prints its port and users, an engine client logs in with a printed passphrase (and is then
// refused at the step the switch names), the program keeps serving after its input is gone,
// and SIGTERM ends it with status 0.
TEST_F(TestServerProgramTest, ServesWithItsInputClosedUntilSigterm) {
  server_process program({"--users", "2", "--office", "Test Office", "--refuse", "30",
                          "--latest-client-version", "0x3000151"},
                         true);
  ASSERT_TRUE(program.started());
  const uint16_t port = program.read_port(120);
  ASSERT_NE(port, 0);
  const auto users = read_users(program, 2);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].first, "user01");
  EXPECT_EQ(users[1].first, "user02");
  const auto log_in = [&](int round) {
    SCOPED_TRACE(round);
    recorder_.clear();
    ASSERT_TRUE(
        client_->open(loopback_settings(port, directory_.string(), users[1].first, "Test Office",
                                        ObfuscatedString(users[1].second.c_str()))));
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    // Greeting, init, login with the passphrase's proof, then the refused authentication.
    EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 51, 6, 8, 11, 3}));
  };
  log_in(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(program.wait_exit(0), -1) << "the program ended without a signal";
  log_in(2);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(60), 0);
}

// An office past the engine library's table of 100 sessions: its users hold none once made,
// so the program starts, and its last user's client synchronises every user record, the
// objects shared with all of them and the user's private data. (An office of 1,000 users
// starts the same way; its minimum-count passphrase hashes take minutes, too long here:
// BM_ClientSync_Users synchronises with one.)
TEST_F(TestServerProgramTest, AnOfficeOfMoreUsersThanEngineSessionsStartsAndSynchronises) {
  server_process program({"--users", "120"});
  ASSERT_TRUE(program.started());
  const uint16_t port = program.read_port(600);
  ASSERT_NE(port, 0);
  const std::string me = test_peer::office::user_name(119);
  ASSERT_EQ(me, "user120");
  ASSERT_TRUE(client_->open(
      loopback_settings(port, directory_.string(), me, office_->name(), office_->passphrase(me))));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary, 300));
  std::vector<std::string> names;
  ASSERT_TRUE(client_->get_usernames(names));
  EXPECT_EQ(names.size(), 120u);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(60), 0);
}

// The login a printed passphrase opens goes all the way: the client synchronises.
TEST_F(TestServerProgramTest, APrintedPassphraseLogsIn) {
  server_process program({"--users", "2"});
  ASSERT_TRUE(program.started());
  const uint16_t port = program.read_port(120);
  ASSERT_NE(port, 0);
  const auto users = read_users(program, 2);
  ASSERT_EQ(users.size(), 2u);
  ASSERT_TRUE(
      client_->open(loopback_settings(port, directory_.string(), users[0].first, "Orrinvale Office",
                                      ObfuscatedString(users[0].second.c_str()))));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
  client_->release_blocked_notifications();
  client_->stop_online();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  program.signal(SIGINT);
  EXPECT_EQ(program.wait_exit(60), 0);
}

// With --client-records the program serves the application's own records: a client with the
// records' callbacks reads the office policy (at the level and with the office name the
// switches chose, whatever their order) and its own options back equal to what the records'
// makers give, and the --objects N objects are documents it reads with the application's
// classes, as the office made them.
TEST_F(TestServerProgramTest, ClientRecordsReachAClientOfTheProgram) {
  server_process program({"--client-records", "--users", "2", "--office", "Records Office",
                          "--level", "2", "--objects", "3"},
                         true);
  ASSERT_TRUE(program.started());
  const uint16_t port = program.read_port(120);
  ASSERT_NE(port, 0);
  const auto users = read_users(program, 2);
  ASSERT_EQ(users.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(log_in_with_records(port, users[1], "Records Office", false));

  expect_client_records_read_back(*client_, "Records Office", 2, users[1].first);

  client_->release_blocked_notifications();
  std::vector<uint64_t> ids;
  ASSERT_TRUE(client_->fetch_object_ids(1, ids));
  ASSERT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
  for (const uint64_t id : ids) {
    const std::string text = "object " + std::to_string(id);
    vaulder_object_info info;
    ASSERT_TRUE(client_->get_object_info(
        id, vaulder_object_info::kHeader | vaulder_object_info::kMetadata, info));
    auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
    ASSERT_NE(header, nullptr) << text;
    EXPECT_EQ(header->GetLeadingString(), text + ".txt");
    EXPECT_EQ(crypto_objects_test::write_object(*header),
              crypto_objects_test::write_object(*test_server::client_records_header(text)));
    auto* metadata = dynamic_cast<VaulderDocumentMetadata*>(info.get_metadata_object().get());
    ASSERT_NE(metadata, nullptr) << text;
    EXPECT_EQ(metadata->GetNotes().size(), 1u);
  }
  client_->stop_online();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(60), 0);
}

// The demo office scripts/run.sh starts (--demo): before it prints its users, user01 to
// user03's own clients have made its documents and messages through it, and logged out again.
// A fresh client of user01 finds every document with its versions (each rebuilt to the bytes
// its author uploaded, by its author), the three messages, only itself online, and the
// server's times of today: the versions, the messages and its own login; every key
// signature dated after both key sets it joins; chat switched on. Each member then finds every
// other member's key trusted.
TEST_F(TestServerProgramTest, TheDemoOfficeHoldsWhatItsMembersMade) {
  const int64_t started = std::time(nullptr);
  server_process program({"--demo"}, true);
  ASSERT_TRUE(program.started());
  const uint16_t port = program.read_port(120);
  ASSERT_NE(port, 0);
  const auto users = read_users(program, 3);
  ASSERT_EQ(users.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(log_in_with_records(port, users[0], "Orrinvale Office", true));
  client_->release_blocked_notifications();
  const int64_t now = std::time(nullptr) + 1;
  const auto today = [&](int64_t time) { return time >= started && time <= now; };

  std::vector<std::string> online;
  ASSERT_TRUE(client_->get_active_usernames(online));
  EXPECT_EQ(online, std::vector<std::string>{users[0].first});
  // Its presence as its login told it: online, "Logging In".
  std::unique_ptr<vaulder_user> own;
  ASSERT_TRUE(client_->get_user(users[0].first, own));
  EXPECT_TRUE(own->is_online());
  EXPECT_EQ(own->get_status_text(), "Logging In");

  std::vector<uint64_t> ids;
  ASSERT_TRUE(client_->fetch_object_ids(1, ids));
  ASSERT_EQ(ids.size(), test_server::demo_documents().size());
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    ASSERT_TRUE(client_->get_object_info(
        id, vaulder_object_info::kHeader | vaulder_object_info::kVersions, info));
    auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
    ASSERT_NE(header, nullptr);
    const test_server::demo_document* made = nullptr;
    for (const auto& document : test_server::demo_documents()) {
      if (document.name == header->GetLeadingString()) made = &document;
    }
    ASSERT_NE(made, nullptr) << header->GetLeadingString();
    SCOPED_TRACE(made->name);
    EXPECT_EQ(header->GetPathFolders(), made->folders);
    int32_t request_id = 0;
    ASSERT_TRUE(client_->request_download_object_versions(id, request_id));
    ASSERT_TRUE(recorder_.wait_for_event(kEventDownloadFinished, request_id));
    ASSERT_EQ(static_cast<size_t>(info.get_versions().GetSize()), made->versions.size());
    for (int32_t k = 0; k < info.get_versions().GetSize(); ++k) {
      const vaulder_object_version_info& version = *info.get_versions()[k];
      const test_server::demo_document::version& uploaded = made->versions[static_cast<size_t>(k)];
      EXPECT_EQ(version.create_username, uploaded.author);
      EXPECT_TRUE(today(version.create_time)) << version.create_time;
      auto rebuilt = std::make_shared<stream_testing::collecting_sink::record>();
      OutputStreamArray sinks;
      sinks.Add(new stream_testing::collecting_sink(rebuilt));
      bool missing = false;
      ASSERT_TRUE(client_->reconstruct_version(id, version.version_id,
                                               version.delta_parent_version_id == 0, sinks,
                                               &ignore_progress, nullptr, nullptr, missing));
      EXPECT_EQ(std::string(rebuilt->data.begin(), rebuilt->data.end()), uploaded.content);
    }
  }

  ASSERT_TRUE(client_->fetch_object_ids(2, ids));
  std::vector<std::string> subjects;
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    ASSERT_TRUE(client_->get_object_info(
        id, vaulder_object_info::kHeader | vaulder_object_info::kCreation, info));
    auto* header = dynamic_cast<VaulderMessage*>(info.get_header_object().get());
    ASSERT_NE(header, nullptr);
    subjects.push_back(header->Subject);
    EXPECT_TRUE(today(info.get_create_time())) << info.get_create_time();
  }
  std::vector<std::string> sent;
  for (const auto& message : test_server::demo_messages()) sent.push_back(message.subject);
  std::sort(subjects.begin(), subjects.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(subjects, sent);

  std::unique_ptr<vaulder_user_info> members;
  ASSERT_TRUE(client_->get_user_info(members));
  for (const auto& user : members->get_users()) {
    SCOPED_TRACE(user->get_username());
    const vaulder_key_set& key_set = user->get_key_set(user->get_key_index());
    EXPECT_TRUE(today(key_set.get_creation_time()));
    for (const auto& signature : key_set.get_signatures()) {
      const vaulder_user* signer = members->lookup(signature->get_signer_name(), false);
      ASSERT_NE(signer, nullptr);
      EXPECT_GE(signature->get_time(), key_set.get_creation_time());
      EXPECT_GE(signature->get_time(), signer->get_key_set(0).get_creation_time());
      EXPECT_TRUE(today(signature->get_time()));
    }
  }
  // Chat is on in the office's policy.
  std::unique_ptr<vaulder_serialized_object> policy;
  int32_t level = 0;
  ClearBuffer signature;
  ASSERT_TRUE(client_->get_office_data(policy, level, signature));
  ASSERT_NE(dynamic_cast<COfficeOptions*>(policy.get()), nullptr);
  EXPECT_TRUE(static_cast<COfficeOptions&>(*policy).EnableChat);
  client_->stop_online();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));

  // Every member trusts every other one: fully where its own signature is on the key (user01
  // signed all, user02 signed user03 and each of them user01's), else through user01's.
  const std::map<std::string, std::vector<int32_t>> trust = {
      {"user01", {3, 3, 3}}, {"user02", {3, 3, 3}}, {"user03", {3, 2, 3}}};
  for (const auto& member : users) {
    SCOPED_TRACE(member.first);
    use_client<vaulder_client>();
    recorder_.clear();
    ASSERT_NO_FATAL_FAILURE(log_in_with_records(port, member, "Orrinvale Office", true));
    std::unique_ptr<vaulder_user_info> seen;
    ASSERT_TRUE(client_->get_user_info(seen));
    ASSERT_TRUE(client_->calculate_trust(*seen, false));
    std::vector<int32_t> levels;
    for (const auto& user : seen->get_users()) levels.push_back(user->get_trust_path().level);
    EXPECT_EQ(levels, trust.at(member.first));
    client_->stop_online();
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  }
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(60), 0);
}

// A person stopping the program while it still makes a large office (minutes of work) stops
// it at once: it ends as a signal's stop, not a crash, and prints no port.
TEST(TestServerStopTest, AStopWhileTheOfficeIsMadeEndsTheProgramPromptly) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    server_process program({"--users", "1000", "--objects", "100000"}, true);
    ASSERT_TRUE(program.started());
    std::string line;
    for (int i = 0; i < 20 && line.find("making the office") == std::string::npos; ++i) {
      line = program.read_error_line(30);
    }
    ASSERT_NE(line.find("making the office (1000 users, 100000 objects)"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopped = std::chrono::steady_clock::now();
    program.signal(number);
    EXPECT_EQ(program.wait_exit(10), 128 + number);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3));
    EXPECT_EQ(program.read_all(false, 5), "");
  }
}

struct usage_case {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* output;  // a text standard output must hold ("" for none)
  const char* errors;  // a text standard error must hold ("" for none)
};

void PrintTo(const usage_case& row, std::ostream* out) { *out << row.name; }

class TestServerUsageTest : public ::testing::TestWithParam<usage_case> {};

TEST_P(TestServerUsageTest, ExitsWithItsStatusAndText) {
  const usage_case& row = GetParam();
  server_process program(row.arguments);
  ASSERT_TRUE(program.started());
  const std::string output = program.read_all(false, 60);
  const std::string errors = program.read_all(true, 60);
  EXPECT_EQ(program.wait_exit(60), row.status);
  EXPECT_NE(output.find(row.output), std::string::npos) << output;
  EXPECT_NE(errors.find(row.errors), std::string::npos) << errors;
  if (*row.output == '\0') EXPECT_EQ(output, "");
  // A usage error is no fatal stop.
  EXPECT_EQ(errors.find("fatal"), std::string::npos) << errors;
  std::printf("%-28s exit %d  stdout %zu bytes  stderr: %s", row.name, row.status, output.size(),
              errors.empty() ? "(none)\n" : errors.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, TestServerUsageTest,
    ::testing::Values(
        usage_case{"help", {"--help"}, 0, "--level L (0..2)", ""},
        usage_case{"help_lists_every_switch", {"--help"}, 0, "--page N (1..1000000)", ""},
        usage_case{"level_out_of_range",
                   {"--level", "9"},
                   2,
                   "",
                   "vaulder-test-server: --level 9: expected a number in 0..2 (see --help)"},
        usage_case{"users_out_of_range",
                   {"--users", "0"},
                   2,
                   "",
                   "--users 0: expected a number in 1..9999"},
        usage_case{"not_a_number", {"--page", "ten"}, 2, "", "--page ten: expected a number"},
        usage_case{"missing_value", {"--hold"}, 2, "", "--hold needs a value"},
        usage_case{"unknown_switch", {"--colour", "1"}, 2, "", "unknown switch --colour"},
        usage_case{"help_lists_the_fixtures", {"--help"}, 0, "--no-key-signatures", ""},
        usage_case{"fixture_of_no_user",
                   {"--disabled", "nobody"},
                   2,
                   "",
                   "--disabled nobody: expected USER"},
        usage_case{"fixture_beyond_the_users",
                   {"--users", "2", "--officer", "user05"},
                   2,
                   "",
                   "user05: no such user with --users 2"},
        usage_case{"key_time_without_a_time",
                   {"--key-time", "user02"},
                   2,
                   "",
                   "--key-time user02: expected USER:SECONDS"},
        usage_case{"demo_without_its_members",
                   {"--demo", "--users", "2"},
                   2,
                   "",
                   "--demo needs --users 3 or more"}),
    [](const ::testing::TestParamInfo<usage_case>& info) { return std::string(info.param.name); });

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
