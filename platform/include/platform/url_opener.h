// Hands a URL (a "mailto:" link, a help page) to the desktop's handler.
#ifndef PLATFORM_URL_OPENER_H
#define PLATFORM_URL_OPENER_H

#include <string>

namespace platform {

// Why a handler could not be started.
enum class UrlOpenResult {
  kStarted,
  kNoOpener,  // the handler program is not installed
  kNotFound,  // a local file the URL names does not exist
  kRefused,   // the handler program or the named file may not be used (permissions)
  kFailed,    // no process could be started (resources), or the start failed otherwise
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Starts the handler and returns at once, without waiting for it. False when it could not
  // be started; whether the handler then succeeds is not known.
  [[nodiscard]] virtual bool Open(const std::string& url) = 0;
  // Open, telling why the handler could not be started where the opener knows; an opener
  // that cannot tell answers kFailed for every failure.
  [[nodiscard]] virtual UrlOpenResult Start(const std::string& url) {
    return Open(url) ? UrlOpenResult::kStarted : UrlOpenResult::kFailed;
  }
};

// Runs `program url` detached from the caller (no shared output, no zombie left behind).
// The URL is passed as one argument, never through a shell's parsing. A program without a
// slash is looked for on PATH. Before starting, it checks what it can without waiting for
// the program: that the program exists and may be run, and that the file a "file:" URL (or
// an absolute path) names exists and may be read.
class ProgramUrlOpener final : public UrlOpener {
 public:
  explicit ProgramUrlOpener(std::string program) : program_(std::move(program)) {}
  bool Open(const std::string& url) override { return Start(url) == UrlOpenResult::kStarted; }
  UrlOpenResult Start(const std::string& url) override;

 private:
  std::string program_;
};

// The desktop's handler: xdg-open.
UrlOpener& SystemUrlOpener();

}  // namespace platform

#endif  // PLATFORM_URL_OPENER_H
