/*
 * Finds programs the way a shell does and starts them in the background without leaving the caller
 * a child to reap. The lookup tells a missing program from one that exists but may not be
 * executed. Starting goes through a short-lived /bin/sh, which launches the program with & and
 * exits, so the caller waits for the shell alone.
 */
#include "platform/process_start.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

ProgramLookup CheckProgram(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes, while a folder counts as
  // missing.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ProgramLookup::kMissing;
  return access(path.c_str(), X_OK) == 0 ? ProgramLookup::kFound : ProgramLookup::kRefused;
}

}  // namespace

ProgramLookup FindProgram(const std::string& program, std::string* found) {
  if (program.empty()) return ProgramLookup::kMissing;
  // A name with a slash is used as a path and skips the PATH search.
  if (program.find('/') != std::string::npos) {
    const ProgramLookup result = CheckProgram(program);
    if (result == ProgramLookup::kFound && found != nullptr) *found = program;
    return result;
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  ProgramLookup result = ProgramLookup::kMissing;
  for (;;) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // An empty PATH entry means the current folder: "/bin::/opt" tries /bin, then ".", then /opt.
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate += '/';
    candidate += program;
    const ProgramLookup checked = CheckProgram(candidate);
    if (checked == ProgramLookup::kFound) {
      if (found != nullptr) *found = candidate;
      return checked;
    }
    // Remembered while the search goes on: a later folder may still hold an executable one, and
    // otherwise the caller learns of the refusal.
    if (checked == ProgramLookup::kRefused) result = checked;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return result;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args, int stdin_fd) {
  // A background command of a shell without job control reads /dev/null unless told
  // otherwise: the caller's input is handed over explicitly as descriptor 3.
  const char* script = stdin_fd >= 0 ? "\"$0\" \"$@\" <&3 3<&- >/dev/null 2>&1 &"
                                     : "\"$0\" \"$@\" </dev/null >/dev/null 2>&1 &";
  // The program becomes $0 and the arguments "$@", both quoted in the script, so the shell never
  // parses their text as commands.
  std::vector<const char*> argv = {"sh", "-c", script, program.c_str()};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (stdin_fd >= 0 && posix_spawn_file_actions_adddup2(&actions, stdin_fd, 3) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  pid_t shell = 0;
  const int spawned = posix_spawn(&shell, "/bin/sh", &actions, nullptr,
                                  const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(shell, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // True means that the shell launched the background job; a program that then fails to run is not
  // reported here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
