#include "platform/url_opener.h"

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

// kStarted when `path` is a file this process may run, else why not.
UrlOpenResult CheckProgram(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return UrlOpenResult::kNoOpener;
  return access(path.c_str(), X_OK) == 0 ? UrlOpenResult::kStarted : UrlOpenResult::kRefused;
}

// The program as the shell would find it: a name with a slash as given, else the first
// runnable file of that name on PATH (a file there that may not be run is remembered as a
// refusal, as the shell reports it).
UrlOpenResult FindProgram(const std::string& program) {
  if (program.empty()) return UrlOpenResult::kNoOpener;
  if (program.find('/') != std::string::npos) return CheckProgram(program);
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  UrlOpenResult result = UrlOpenResult::kNoOpener;
  for (;;) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate += '/';
    candidate += program;
    const UrlOpenResult found = CheckProgram(candidate);
    if (found == UrlOpenResult::kStarted) return found;
    if (found == UrlOpenResult::kRefused) result = found;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return result;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local file a URL names: the path of a "file:" URL (percent escapes decoded, a
// "//localhost" or empty authority dropped) or an absolute path; empty for anything else.
std::string LocalFileOf(const std::string& url) {
  std::string_view rest = url;
  if (rest.size() >= 5 && (rest.substr(0, 5) == "file:" || rest.substr(0, 5) == "FILE:")) {
    rest.remove_prefix(5);
    if (rest.substr(0, 2) == "//") {
      rest.remove_prefix(2);
      const size_t slash = rest.find('/');
      const std::string_view host = rest.substr(0, slash);
      if (!host.empty() && host != "localhost") return {};  // another machine's file
      if (slash == std::string_view::npos) return {};
      rest.remove_prefix(slash);
    }
  } else if (rest.empty() || rest.front() != '/') {
    return {};
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return path;
}

}  // namespace

UrlOpenResult ProgramUrlOpener::Start(const std::string& url) {
  const UrlOpenResult program = FindProgram(program_);
  if (program != UrlOpenResult::kStarted) return program;
  const std::string file = LocalFileOf(url);
  if (!file.empty()) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
      return errno == EACCES ? UrlOpenResult::kRefused : UrlOpenResult::kNotFound;
    }
    if (access(file.c_str(), R_OK) != 0) return UrlOpenResult::kRefused;
  }
  // A short-lived shell starts the program in the background and exits at once, so the
  // program is re-parented to init and reaped there; only the shell is waited for here.
  static const char kScript[] = "\"$0\" \"$1\" </dev/null >/dev/null 2>&1 &";
  const char* argv[] = {"sh", "-c", kScript, program_.c_str(), url.c_str(), nullptr};
  pid_t shell = 0;
  if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0) {
    return UrlOpenResult::kFailed;
  }
  int status = 0;
  while (waitpid(shell, &status, 0) < 0) {
    if (errno != EINTR) return UrlOpenResult::kFailed;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? UrlOpenResult::kStarted
                                                       : UrlOpenResult::kFailed;
}

UrlOpener& SystemUrlOpener() {
  static ProgramUrlOpener opener("xdg-open");
  return opener;
}

}  // namespace platform
