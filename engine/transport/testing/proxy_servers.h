// Test support: danted (SOCKS4) and tinyproxy (HTTP CONNECT) started from generated
// configurations on free 127.0.0.1 ports, each in a process group of its own that is stopped
// (by that group's id) when the object goes. Start answers false when the binary is absent.
#ifndef ENGINE_TRANSPORT_TESTING_PROXY_SERVERS_H
#define ENGINE_TRANSPORT_TESTING_PROXY_SERVERS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/loopback_listener.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace transport_test {

// The full path of a program in the usual system folders or on PATH; empty when absent.
inline std::string FindProgram(const std::string& name) {
  std::vector<std::string> folders = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    for (size_t start = 0, end; start <= all.size(); start = end + 1) {
      end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      folders.push_back(all.substr(start, end - start));
    }
  }
  for (const std::string& folder : folders) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A port that was free a moment ago (the proxy binds it itself; Start retries on a clash).
inline uint16_t FreePort() {
  platform::testing::LoopbackListener probe;
  return probe.port();
}

inline bool Accepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  close(fd);
  return connected;
}

class ProxyServer {
 public:
  ProxyServer() = default;
  ~ProxyServer() { Stop(); }
  ProxyServer(const ProxyServer&) = delete;
  ProxyServer& operator=(const ProxyServer&) = delete;

  uint16_t port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 protected:
  // Writes the configuration that `make` returns for a port and starts the program with
  // `arguments` (the configuration's path in place of "{}"), up to three ports.
  template <typename Make>
  bool Launch(const std::string& program, std::vector<std::string> arguments, Make make) {
    const std::string binary = FindProgram(program);
    if (binary.empty()) return false;
    const std::filesystem::path config = folder_ / (program + ".conf");
    for (std::string& a : arguments) {
      if (a == "{}") a = config;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      std::ofstream(config) << make(port_);
      if (Spawn(binary, arguments) && WaitListening()) return true;
      Stop();
    }
    return false;
  }

 private:
  bool Spawn(const std::string& binary, const std::vector<std::string>& arguments) {
    const std::filesystem::path output = folder_ / "output.txt";
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      if (std::FILE* f = std::freopen(output.c_str(), "a", stdout)) (void)f;
      dup2(STDOUT_FILENO, STDERR_FILENO);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    return true;
  }
  // Up to five seconds for the port to accept, while the process lives.
  bool WaitListening() {
    for (int i = 0; i < 100; ++i) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        return false;  // it ended; Stop reaps it
      }
      if (Accepts(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Ends the group: SIGTERM, up to three seconds for the main process to exit, then SIGKILL
  // for whatever of the group is left. The main process is reaped last, so that its id, and
  // with it the group's, cannot pass to another process before the group is gone.
  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 60; ++i) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  platform::testing::TempDir folder_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// danted passing SOCKS4 CONNECT to 127.0.0.1 on `allowed_port` only; others get 0x5B.
class DantedServer : public ProxyServer {
 public:
  bool Start(uint16_t allowed_port) {
    const std::string log = folder() / "danted.log";
    const bool root = geteuid() == 0;
    return Launch("danted", {"-f", "{}", "-N", "1"}, [&](uint16_t port) {
      std::string c = "logoutput: " + log + "\n";
      c += "internal: 127.0.0.1 port = " + std::to_string(port) + "\n";
      c += "external: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n";
      if (root) c += "user.privileged: root\nuser.unprivileged: nobody\n";
      c += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n";
      c +=
          "socks pass { from: 127.0.0.0/8 to: 127.0.0.1/32 port = " + std::to_string(allowed_port) +
          " command: connect }\n";
      c += "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
      return c;
    });
  }
};

// tinyproxy for 127.0.0.1, with BasicAuth when a user is given.
class TinyproxyServer : public ProxyServer {
 public:
  bool Start(const std::string& user = "", const std::string& password = "") {
    const std::string log = folder() / "tinyproxy.log";
    return Launch("tinyproxy", {"-d", "-c", "{}"}, [&](uint16_t port) {
      std::string c = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 30\n";
      c += "MaxClients 8\nLogFile \"" + log + "\"\nLogLevel Info\nAllow 127.0.0.1\n";
      if (!user.empty()) c += "BasicAuth " + user + " " + password + "\n";
      return c;
    });
  }
};

}  // namespace transport_test

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_TESTING_PROXY_SERVERS_H
