// Hands a URL (a "mailto:" link, a help page) to the desktop's handler.
#ifndef PLATFORM_URL_OPENER_H
#define PLATFORM_URL_OPENER_H

#include <string>

namespace platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Starts the handler and returns at once, without waiting for it. False when it could not
  // be started; whether the handler then succeeds is not known.
  [[nodiscard]] virtual bool Open(const std::string& url) = 0;
};

// Runs `program url` detached from the caller (no shared output, no zombie left behind).
// The URL is passed as one argument, never through a shell's parsing.
class ProgramUrlOpener final : public UrlOpener {
 public:
  explicit ProgramUrlOpener(std::string program) : program_(std::move(program)) {}
  bool Open(const std::string& url) override;

 private:
  std::string program_;
};

// The desktop's handler: xdg-open.
UrlOpener& SystemUrlOpener();

}  // namespace platform

#endif  // PLATFORM_URL_OPENER_H
