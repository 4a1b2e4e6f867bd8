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

thread_local int t_silenced = 0;

}  // namespace

LogSilence::LogSilence() { ++t_silenced; }
LogSilence::~LogSilence() { --t_silenced; }

void WriteLogLine(std::string_view text) {
  const LogSink sink = g_log_sink.load();
  if (sink == nullptr || text.empty() || t_silenced != 0) return;
  const std::string line = FormatLogLine(platform::SystemClock().Now(), text);
  sink(line.c_str());
}

std::string GetLastErrorText() {
  const int code = errno;
  std::string text = StringPrintf("%s (%d)", platform::ErrorText(code).c_str(), code);
  errno = code;
  return text;
}

}  // namespace vaulder
