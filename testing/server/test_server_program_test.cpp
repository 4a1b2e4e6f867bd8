// vaulder-test-server as a program: started with switches, it names its port on its first
// line, serves the engine client, and ends when its standard input closes.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include "testing/server/client_session_test_support.h"

extern char** environ;

namespace vaulder::client_testing {
namespace {

// The program with pipes to its standard input and output.
class server_process {
 public:
  explicit server_process(std::vector<std::string> arguments) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    arguments.insert(arguments.begin(), VAULDER_TEST_SERVER_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~server_process() {
    close_input();
    if (output_ >= 0) close(output_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The port from the first line, within `seconds` (0 when none came).
  uint16_t read_port(int seconds) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd wait{output_, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char c = 0;
      if (read(output_, &c, 1) != 1) break;
      line += c;
    }
    unsigned port = 0;
    return std::sscanf(line.c_str(), "port %u", &port) == 1 ? static_cast<uint16_t>(port) : 0;
  }
  void close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // The exit status within `seconds`, or -1.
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
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool exited_ = false;
};

class TestServerProgramTest : public client_session_test {};

TEST_F(TestServerProgramTest, ServesTheClientWithItsSwitchesAndEndsWithItsInput) {
  server_process program(
      {"--users", "2", "--refuse", "30", "--latest-client-version", "0x3000151"});
  ASSERT_TRUE(program.started());
  const uint16_t port = program.read_port(120);
  ASSERT_NE(port, 0);
  const std::string me = test_peer::office::user_name(1);
  // The program's office is its own, made like the suite's: same names and passphrases.
  ASSERT_TRUE(client_->open(vaulder_client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1",
                            port, 30, directory_.string(), false, me, office_->name(),
                            office_->passphrase(me)));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 51, 6, 8, 11, 3}));
  program.close_input();
  EXPECT_EQ(program.wait_exit(60), 0);
}

// An office past the engine library's table of 100 sessions: its users hold none once made,
// so the program starts, and its last user's client synchronises every user record, the
// objects shared with all of them and the user's private data. (An office of 1,000 users
// starts the same way; its minimum-count passphrase hashes take minutes, too long here.)
TEST_F(TestServerProgramTest, AnOfficeOfMoreUsersThanEngineSessionsStartsAndSynchronises) {
  server_process program({"--users", "120"});
  ASSERT_TRUE(program.started());
  const uint16_t port = program.read_port(600);
  ASSERT_NE(port, 0);
  const std::string me = test_peer::office::user_name(119);
  ASSERT_EQ(me, "user120");
  ASSERT_TRUE(client_->open(vaulder_client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1",
                            port, 30, directory_.string(), false, me, office_->name(),
                            office_->passphrase(me)));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary, 300));
  std::vector<std::string> names;
  ASSERT_TRUE(client_->get_usernames(names));
  EXPECT_EQ(names.size(), 120u);
  program.close_input();
  EXPECT_EQ(program.wait_exit(60), 0);
}

}  // namespace
}  // namespace vaulder::client_testing
