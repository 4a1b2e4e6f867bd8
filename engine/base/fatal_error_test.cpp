/*
 * Checks the texts built for a fatal stop and, in death tests, the order of the steps a stopping
 * process goes through and its exit code 255. Replacement callbacks for the log sink, the report
 * hook, the engine wipe and the message box write tagged lines to stderr, and regular expressions
 * match those lines in sequence. The callbacks are installed inside the EXPECT_EXIT statements, so
 * they take effect in the child process and not in the test runner.
 */
#include "engine/base/fatal_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/log.h"
#include "quillon.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// Writes to the descriptor directly, past any stdio buffer, so a line is already out if the
// process ends straight afterwards. Text and line end go in a single call.
void Emit(const std::string& text) {
  const std::string line = text + "\n";
  static_cast<void>(write(STDERR_FILENO, line.data(), line.size()));
}

std::atomic<int> g_logged{0};
void LogToStderr(const char* line) {
  Emit(std::string("[log] ") + line);
  // Counted after the write, so a thread that reads 2 here knows the second log line was already
  // sent to stderr.
  ++g_logged;
}
void ReportToStderr(const char* fatal_text) {
  // Keeps just the last line of the text, with the line break in front of it: a text ending in
  // "\nError: first" gives "[report] ", a line break, then "Error: first". The text must contain a
  // line break, because strrchr would otherwise give null.
  Emit(std::string("[report] ") + std::strrchr(fatal_text, '\n'));
}
int32_t WipeToStderr() {
  Emit("[wipe]");
  return 0;
}

// Behaves like the engine client: one box at a time, under the client's lock.
class BoxDisplay final : public FatalErrorDisplay {
 public:
  void display_fatal_error(const char* fatal_text) override {
    // Held until the method returns, including the wait below, so a second thread cannot show its
    // box while the first is open.
    std::lock_guard<std::mutex> lock(mutex_);
    const bool first = std::strstr(fatal_text, "Error: first") != nullptr;
    Emit(first ? "[display] first" : "[display] second");
    // Set after the tagged line is written, so a thread polling this flag starts its own stop with
    // "[display] first" already out.
    in_box_ = true;
    if (!first || !wait_for_second_) return;
    // The limit turns a second stop that never logs into a "[timeout]" line, which the expected
    // pattern rejects, instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first stop has logged once before its box opens, so the count reaches 2 when the other
    // thread has logged too.
    while (g_logged.load() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Emit(g_logged.load() >= 2 ? "[second logged]" : "[timeout]");
  }
  std::atomic<bool> in_box_{false};
  // Not atomic: it must be set before a second thread can reach the display.
  bool wait_for_second_ = false;

 private:
  std::mutex mutex_;
};

TEST(FatalErrorTest, TextsFollowTheThreeTemplates) {
  const std::string head =
      "Vaulder has encountered a problem and the application must be restarted.\n\n"
      "File: engine/db/database.cpp\nFunction: vaulder_database::get_safe_user\n"
      "Line: 412\nError Code: 2";
  EXPECT_EQ(FatalErrorMessage("engine/db/database.cpp", "vaulder_database::get_safe_user", 412, 2),
            head);
  EXPECT_EQ(FatalErrorTextMessage("engine/db/database.cpp", "vaulder_database::get_safe_user", 412,
                                  2, "user not found"),
            head + "\nError: user not found");
  EXPECT_EQ(FatalErrorCodeMessage("engine/db/database.cpp", "vaulder_database::get_safe_user", 412,
                                  2, -21),
            head + "\nError: -21");
  // Null file, function and text come out as empty strings, and the "Error: " label stays.
  EXPECT_EQ(FatalErrorTextMessage(nullptr, nullptr, 0, 0, nullptr),
            "Vaulder has encountered a problem and the application must be restarted.\n\n"
            "File: \nFunction: \nLine: 0\nError Code: 0\nError: ");
}

TEST(FatalErrorDeathTest, StepsRunInOrderAndTheProcessExitsWith255) {
  // This style runs the test binary anew for the child, which suits a program that may have
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // ENOENT is 2, and errno is set directly before the stop, hence "Error Code: 2". The pattern
  // ends in "$", so output after the report fails the test.
  EXPECT_EXIT(
      {
        static BoxDisplay box;
        SetLogSink(&LogToStderr);
        SetFatalErrorEngineClient(&box);
        SetProblemReportHook(&ReportToStderr);
        SetEngineWipeForTesting(&WipeToStderr);
        errno = ENOENT;
        VAULDER_FATAL_TEXT("ThrottledPostMessage", "first");
      },
      ::testing::ExitedWithCode(255),
      "\\[log\\] .* - Vaulder has encountered a problem.*\nFile: .*fatal_error_test.cpp\n"
      "Function: ThrottledPostMessage\nLine: [0-9]+\nError Code: 2\nError: first\n"
      "\\[wipe\\]\n\\[display\\] first\n\\[report\\] \nError: first\n$");
}

TEST(FatalErrorDeathTest, WithoutAnEngineClientItLogsReportsAndStillExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The report must follow the logged text directly, so a box line between them would not match.
  // The -20 passed to the macro appears as the "Error:" line, apart from the errno value 0.
  EXPECT_EXIT(
      {
        SetLogSink(&LogToStderr);
        SetFatalErrorEngineClient(nullptr);
        SetProblemReportHook(&ReportToStderr);
        errno = 0;
        VAULDER_FATAL_CODE("vaulder_crypto_manager::close_session", -20);
      },
      ::testing::ExitedWithCode(255), "Error Code: 0\nError: -20\n\\[report\\] \nError: -20\n$");
}

TEST(FatalErrorDeathTest, SecondStopOnAnotherThreadWaitsBehindTheFirstBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static BoxDisplay box;
        box.wait_for_second_ = true;
        SetLogSink(&LogToStderr);
        SetFatalErrorEngineClient(&box);
        SetEngineWipeForTesting(&WipeToStderr);
        std::thread([] {
          while (!box.in_box_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // Reached once the main thread is inside its box, so this is the later of the two stops.
          // The thread is detached because nothing joins it before the process exits.
          VAULDER_FATAL_TEXT("worker", "second");
        }).detach();
        VAULDER_FATAL_TEXT("main", "first");
      },
      ::testing::ExitedWithCode(255),
      // The engine is wiped once, before the first box; the second thread logs while the
      // first box is open and, once it closes, may show its own box before the exit.
      "Error: first\n\\[wipe\\]\n\\[display\\] first\n\\[log\\] .*Error: second\n"
      "\\[second logged\\]\n(\\[display\\] second\n)?$");
}

TEST(FatalErrorDeathTest, WithAnOpenEngineSessionTheRealWipeRunsAndTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No wipe replacement is installed here. The pattern is open at its end, so what is checked
  // after the log line is that the process still exits with 255.
  EXPECT_EXIT(
      {
        uint32_t session = 0;
        const int32_t opened =
            QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &session);
        Emit("[opened " + std::to_string(opened) + "]");
        SetLogSink(&LogToStderr);
        VAULDER_FATAL("vaulder_crypto_manager::open_session");
      },
      ::testing::ExitedWithCode(255),
      "\\[opened 0\\]\n\\[log\\] .*Function: vaulder_crypto_manager");
}

// A sink that itself stops the process, so the second stop begins while the first is still logging
// on the same thread.
void StopAgainFromTheSink(const char* line) {
  Emit(std::string("[log] ") + line);
  VAULDER_FATAL_TEXT("sink", "again");
}

TEST(FatalErrorDeathTest, AStopReachedAgainOnTheSameThreadGoesStraightToTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The wipe line must come right after the outer text and end the output: the inner stop neither
  // logs "again" nor opens the box.
  EXPECT_EXIT(
      {
        static BoxDisplay box;
        SetLogSink(&StopAgainFromTheSink);
        SetFatalErrorEngineClient(&box);
        SetEngineWipeForTesting(&WipeToStderr);
        VAULDER_FATAL("outer");
      },
      ::testing::ExitedWithCode(255),
      "Function: outer\nLine: [0-9]+\nError Code: [0-9]+\n\\[wipe\\]\n$");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
