// Runs xdelta3 as a separate process (no shell), for the differential tests and the
// benchmarks: the peer implementation of the VCDIFF model our delta format follows.
#ifndef ENGINE_STREAMS_DELTA_TESTING_XDELTA3_PROCESS_H
#define ENGINE_STREAMS_DELTA_TESTING_XDELTA3_PROCESS_H

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace vaulder {

namespace delta_testing {

// Runs `xdelta3 arguments...` and waits at most `limit`; killed and false past it. True when it
// exited with status 0.
inline bool RunXdelta3(const std::vector<std::string>& arguments,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
  std::vector<std::string> words = {"xdelta3"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdelta3", nullptr, nullptr, argv.data(), environ) != 0) return false;
  // A process descriptor becomes readable when the process ends: the wait wakes at once.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd waiting{process, POLLIN, 0};
  const bool ended = process >= 0 && poll(&waiting, 1, static_cast<int>(limit.count() * 1000)) == 1;
  if (!ended) kill(pid, SIGKILL);
  if (process >= 0) close(process);
  int status = 0;
  waitpid(pid, &status, 0);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace delta_testing

}  // namespace vaulder

#endif  // ENGINE_STREAMS_DELTA_TESTING_XDELTA3_PROCESS_H
