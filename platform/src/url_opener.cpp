/*
 * Starts a handler program for a URL and says why when it cannot. The handler is looked up first,
 * then a URL that names a local file has that file checked, and only then is the program started
 * detached with the URL as its one argument. The checks come first because a detached handler's
 * own failure does not come back through Start's result.
 */
#include "platform/url_opener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/process_start.h"

namespace platform {
namespace {

// kStarted when the program may be started, else why not.
UrlOpenResult CheckHandler(const std::string& program) {
  // kStarted here only means that nothing stands in the way yet; Start goes on to the file check.
  switch (FindProgram(program)) {
    case ProgramLookup::kFound:
      return UrlOpenResult::kStarted;
    case ProgramLookup::kRefused:
      return UrlOpenResult::kRefused;
    case ProgramLookup::kMissing:
      break;
  }
  return UrlOpenResult::kNoOpener;
}

// Returns -1 for a character that is not a hex digit, which LocalFileOf uses to leave a malformed
// escape as it is.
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
    // "%20" becomes 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it is
    // kept literally.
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
  const UrlOpenResult program = CheckHandler(program_);
  if (program != UrlOpenResult::kStarted) return program;
  const std::string file = LocalFileOf(url);
  if (!file.empty()) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
      return errno == EACCES ? UrlOpenResult::kRefused : UrlOpenResult::kNotFound;
    }
    if (access(file.c_str(), R_OK) != 0) return UrlOpenResult::kRefused;
  }
  // The handler gets the URL as it was given; the decoded path served only the checks.
  return StartDetached(program_, {url}) ? UrlOpenResult::kStarted : UrlOpenResult::kFailed;
}

UrlOpener& SystemUrlOpener() {
  static ProgramUrlOpener opener("xdg-open");
  return opener;
}

}  // namespace platform
