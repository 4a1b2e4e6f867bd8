#include "engine/base/terminate_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

void Emit(const std::string& text) {
  const std::string line = text + "\n";
  static_cast<void>(write(STDERR_FILENO, line.data(), line.size()));
}

TEST(TerminateHandlerTest, NamesTheUncaughtException) {
  EXPECT_EQ(UncaughtExceptionText(std::make_exception_ptr(std::runtime_error("no room"))),
            "uncaught exception: no room");
  EXPECT_EQ(UncaughtExceptionText(std::make_exception_ptr(42)), "uncaught exception");
  EXPECT_EQ(UncaughtExceptionText(nullptr), "terminate called");
}

// An exception escaping a thread ends the process through the fatal stop: logged, the engine
// wiped, exit status 255 (an abort() would end it with SIGABRT and skip the wipe).
TEST(TerminateHandlerDeathTest, AnUncaughtExceptionEntersTheFatalStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminateHandler();
        SetLogSink([](const char* line) { Emit(std::string("[log] ") + line); });
        SetEngineWipeForTesting([]() -> int32_t {
          Emit("[wipe]");
          return 0;
        });
        std::thread([] { throw std::length_error("from a worker"); }).join();
      },
      ::testing::ExitedWithCode(255),
      "\\[log\\] .*Function: TerminateHandler\nLine: [0-9]+\nError Code: [0-9]+\n"
      "Error: uncaught exception: from a worker\n\\[wipe\\]\n$");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
