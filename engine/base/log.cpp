/*
 * Stamps log texts with local time and passes them to an atomic, process-wide sink, or keeps them
 * in the thread's innermost hold. Holds form a per-thread stack linked through outer_, which a
 * pass-through hides for its lifetime. Because this state is thread-local, holding needs no lock,
 * but holds and pass-throughs must end in reverse order of creation.
 */
#include "engine/base/log.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "engine/base/string_printf.h"
#include "platform/clock.h"
#include "platform/error_text.h"

namespace vaulder {

namespace {

std::atomic<LogSink> g_log_sink{nullptr};

}  // namespace

void SetLogSink(LogSink sink) { g_log_sink.store(sink); }

LogSink GetLogSink() { return g_log_sink.load(); }

std::string FormatLogLine(int64_t time, std::string_view text) {
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm local{};
  // If the time cannot be converted or formatted, the stamp is emptied and the line starts with "
  // - ".
  char stamp[128] = {};
  if (localtime_r(&when, &local) == nullptr ||
      std::strftime(stamp, sizeof stamp, "%c", &local) == 0) {
    stamp[0] = '\0';
  }
  std::string line(stamp);
  line += " - ";
  line.append(text.data(), text.size());
  return line;
}

namespace {

thread_local LogHold* t_hold = nullptr;
// The holds the innermost LogPassThrough set aside, and how many times ReleaseHeldLogLines ended
// every hold.
thread_local LogHold* t_set_aside = nullptr;
thread_local uint64_t t_releases = 0;

void Hand(const std::string& line) {
  // The pointer is loaded once, so the test and the call use the same sink even if another thread
  // removes it in between.
  if (const LogSink sink = g_log_sink.load(); sink != nullptr) sink(line.c_str());
}

}  // namespace

LogHold::LogHold() : outer_(t_hold) { t_hold = this; }

LogHold::~LogHold() { t_hold = outer_; }

// The hold stays active afterwards, so later lines collect anew and need another release.
void LogHold::release() {
  for (std::string& line : lines_) {
    if (outer_ != nullptr) {
      outer_->lines_.push_back(std::move(line));
    } else {
      Hand(line);
    }
  }
  lines_.clear();
}

LogPassThrough::LogPassThrough()
    : set_aside_(t_hold), outer_set_aside_(t_set_aside), releases_(t_releases) {
  // With no hold active, the earlier set-aside chain is kept, so a nested pass-through does not
  // lose it.
  if (t_hold != nullptr) t_set_aside = t_hold;
  t_hold = nullptr;
}

LogPassThrough::~LogPassThrough() {
  // After ReleaseHeldLogLines the holds set aside are over.
  if (releases_ != t_releases) return;
  t_set_aside = outer_set_aside_;
  t_hold = set_aside_;
}

void ReleaseHeldLogLines() {
  std::vector<LogHold*> holds;
  for (LogHold* hold = t_hold != nullptr ? t_hold : t_set_aside; hold != nullptr;
       hold = hold->outer_) {
    holds.push_back(hold);
  }
  // Cleared before the lines go out, so a line logged by the sink itself is not added to a list
  // being walked.
  t_hold = nullptr;
  t_set_aside = nullptr;
  ++t_releases;
  // The holds were collected from the inside out; walking backwards hands over the outermost
  // first.
  for (auto hold = holds.rbegin(); hold != holds.rend(); ++hold) {
    for (const std::string& line : (*hold)->lines_) Hand(line);
    (*hold)->lines_.clear();
  }
}

void WriteLogLine(std::string_view text) {
  if (g_log_sink.load() == nullptr || text.empty()) return;
  std::string line = FormatLogLine(platform::SystemClock().Now(), text);
  if (t_hold != nullptr) {
    t_hold->lines_.push_back(std::move(line));
    return;
  }
  Hand(line);
}

std::string GetLastErrorText() {
  // Read before other calls can change errno.
  const int code = errno;
  std::string text = StringPrintf("%s (%d)", platform::ErrorText(code).c_str(), code);
  errno = code;
  return text;
}

}  // namespace vaulder
