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
#include <vector>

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

// While one is alive on a thread, the lines WriteLogLine writes on that thread are held, each
// stamped when it was written, instead of reaching the sink: release() hands them over in
// order, and what is held when the hold ends unreleased is dropped (work that is undone and
// done again writes its lines anew). Holds nest: an inner hold releases into the outer one.
class LogHold {
 public:
  LogHold();
  ~LogHold();
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;

  void release();

 private:
  friend void WriteLogLine(std::string_view text);
  friend void ReleaseHeldLogLines();
  std::vector<std::string> lines_;
  LogHold* const outer_;
};

// While one is alive on a thread, the lines WriteLogLine writes on that thread reach the sink
// at once, past the holds alive there: for work done inside a hold that is not part of what the
// hold's owner may undo.
class LogPassThrough {
 public:
  LogPassThrough();
  ~LogPassThrough();
  LogPassThrough(const LogPassThrough&) = delete;
  LogPassThrough& operator=(const LogPassThrough&) = delete;

 private:
  LogHold* const set_aside_;
  LogHold* const outer_set_aside_;
  const uint64_t releases_;
};

// Hands every line held on this thread to the sink now, the outermost hold's first (those set
// aside by a LogPassThrough too), and writes this thread's later lines straight through: for a
// process that stops at once.
void ReleaseHeldLogLines();

// The line that WriteLogLine would hand to the sink at `time` (seconds since 1970).
std::string FormatLogLine(int64_t time, std::string_view text);

// "<system text of errno> (<errno>)", e.g. "No such file or directory (2)". errno is read
// on entry and left unchanged, so callers may log it before deciding what to do next.
std::string GetLastErrorText();

}  // namespace vaulder

#endif  // ENGINE_BASE_LOG_H
