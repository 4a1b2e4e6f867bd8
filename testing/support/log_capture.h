// The log helpers every test program shares: the sink that writes each line to standard
// error, the capture that keeps the lines a test checks, and the expectation of a fatal stop.
// Header-only, so that only the programs that log (those linking the engine) need the engine's log
// writer.
#ifndef TESTING_SUPPORT_LOG_CAPTURE_H
#define TESTING_SUPPORT_LOG_CAPTURE_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/log.h"

namespace vaulder::test_support {

// A log sink writing each line to standard error, where death tests match it.
inline void log_to_stderr(const char* line) { std::fprintf(stderr, "%s\n", line); }

// Every log line of the process while one capture lives, without its time stamp ("<time> -
// "), also written to standard error. Any thread may log; tests ask from theirs.
class log_capture {
 public:
  log_capture() {
    clear();
    SetLogSink(&sink);
  }
  ~log_capture() {
    SetLogSink(nullptr);
    clear();
  }
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  // The lines so far, oldest first.
  static std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().lines;
  }
  // The lines so far, each ended by a line feed: for a failure message.
  static std::string all() {
    std::string text;
    for (const std::string& line : lines()) text += line + "\n";
    return text;
  }
  // True once a line containing `text` was written, waiting up to `patience` for it.
  static bool wait_for(const std::string& text,
                       std::chrono::milliseconds patience = std::chrono::milliseconds(0)) {
    std::unique_lock<std::mutex> lock(state().mutex);
    return state().changed.wait_for(lock, patience, [&] {
      for (const std::string& line : state().lines) {
        if (line.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  static bool contains(const std::string& text) { return wait_for(text); }
  static void clear() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lines.clear();
  }

  static void sink(const char* line) {
    log_to_stderr(line);
    const std::string text(line);
    const size_t separator = text.find(" - ");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lines.push_back(separator == std::string::npos ? text : text.substr(separator + 3));
    state().changed.notify_all();
  }

 private:
  struct shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
  };
  static shared& state() {
    static shared instance;
    return instance;
  }
};

}  // namespace vaulder::test_support

// Expects `statement` to end in the fatal stop (exit status 255) with standard error matching
// `pattern`: the log lines, the fatal text among them, are written there.
#define EXPECT_VAULDER_FATAL(statement, pattern)                    \
  EXPECT_EXIT(                                                      \
      {                                                             \
        vaulder::SetLogSink(&vaulder::test_support::log_to_stderr); \
        statement;                                                  \
      },                                                            \
      ::testing::ExitedWithCode(255), pattern)

#endif  // TESTING_SUPPORT_LOG_CAPTURE_H
