// The client's log line writer and the text of the last system error.
//
// The writer stamps a text with the local time and hands the finished line to the sink that
// the application installs at start-up (file, log pane or message box: the sink decides, and
// serialises its writers). Lines written while no sink is installed are dropped.
#ifndef ENGINE_BASE_LOG_H
#define ENGINE_BASE_LOG_H

#include <cstdint>
#include <string>
#include <string_view>

namespace vaulder {

// Receives one finished line: zero-terminated, without a line end. Called on the logging
// thread; the text is only valid during the call.
using LogSink = void (*)(const char* line);

// Installs the process-wide sink (nullptr removes it). The application installs it once,
// before anything is logged. Thread-safe.
void SetLogSink(LogSink sink);
LogSink GetLogSink();

// Writes "<local time as strftime %c> - <text>" to the sink. Nothing happens when no sink is
// installed or the text is empty. Takes no lock; any thread may call it; never fails.
void WriteLogLine(std::string_view text);

// While one is alive on a thread, WriteLogLine on that thread writes nothing: for a dry run
// of work whose every line the real run that follows writes again (the signature checks
// collected ahead of an ordered merge). Scopes nest.
class LogSilence {
 public:
  LogSilence();
  ~LogSilence();
  LogSilence(const LogSilence&) = delete;
  LogSilence& operator=(const LogSilence&) = delete;
};

// The line that WriteLogLine would hand to the sink at `time` (seconds since 1970).
std::string FormatLogLine(int64_t time, std::string_view text);

// "<system text of errno> (<errno>)", e.g. "No such file or directory (2)". errno is read
// on entry and left unchanged, so callers may log it before deciding what to do next.
std::string GetLastErrorText();

}  // namespace vaulder

#endif  // ENGINE_BASE_LOG_H
