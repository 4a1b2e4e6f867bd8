#include "platform/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {

bool ProgramUrlOpener::Open(const std::string& url) {
  // A short-lived shell starts the program in the background and exits at once, so the
  // program is re-parented to init and reaped there; only the shell is waited for here.
  static const char kScript[] = "\"$0\" \"$1\" </dev/null >/dev/null 2>&1 &";
  const char* argv[] = {"sh", "-c", kScript, program_.c_str(), url.c_str(), nullptr};
  pid_t shell = 0;
  if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0) {
    return false;
  }
  int status = 0;
  while (waitpid(shell, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

UrlOpener& SystemUrlOpener() {
  static ProgramUrlOpener opener("xdg-open");
  return opener;
}

}  // namespace platform
