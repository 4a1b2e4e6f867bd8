#include "gui_components/utilities/process_launcher.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace vaulder_gui {
namespace {

ProcessLauncher* g_installed = nullptr;  // GUI thread only

}  // namespace

LaunchResult SpawnProcessLauncher::Launch(const std::vector<std::string>& argv,
                                          const std::string& working_folder,
                                          std::chrono::milliseconds wait) {
  LaunchResult result;
  if (argv.empty()) {
    errno = EINVAL;
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return result;
  }
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return result;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return result;
}

ProcessLauncher& Launcher() {
  static SpawnProcessLauncher real;
  return g_installed != nullptr ? *g_installed : real;
}

void SetLauncher(ProcessLauncher* launcher) { g_installed = launcher; }

}  // namespace vaulder_gui
