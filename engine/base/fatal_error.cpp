#include "engine/base/fatal_error.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "quillon.h"

namespace vaulder {

namespace {

#define VAULDER_FATAL_HEAD                                                       \
  "Vaulder has encountered a problem and the application must be restarted.\n\n" \
  "File: %s\nFunction: %s\nLine: %d\nError Code: %d"

constexpr char kFatalErrorTemplate[] = VAULDER_FATAL_HEAD;
constexpr char kFatalErrorTextTemplate[] = VAULDER_FATAL_HEAD "\nError: %s";
constexpr char kFatalErrorCodeTemplate[] = VAULDER_FATAL_HEAD "\nError: %d";

#undef VAULDER_FATAL_HEAD

std::atomic<FatalErrorDisplay*> g_engine_client{nullptr};
std::atomic<ProblemReportHook> g_problem_report_hook{nullptr};
std::atomic<EngineWipeRoutine> g_wipe_for_testing{nullptr};

// Set while this thread runs the fatal stop: a re-entry must not log or show again.
thread_local bool t_in_fatal_stop = false;

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The engine library takes no locks, so two threads that stop at once must not both be
// inside QN_Zeroize. The first wipes; a later one finds the module already gone.
std::mutex g_wipe_mutex;
bool g_wiped = false;  // guarded by g_wipe_mutex

void WipeEngineOnce() {
  std::lock_guard<std::mutex> lock(g_wipe_mutex);
  if (g_wiped) return;
  g_wiped = true;
  const EngineWipeRoutine wipe = g_wipe_for_testing.load();
  static_cast<void>(wipe != nullptr ? wipe() : QN_Zeroize());
}

[[noreturn]] void StopWith(const std::string& fatal_text) {
  if (t_in_fatal_stop) {
    WipeEngineOnce();
    _exit(-1);
  }
  t_in_fatal_stop = true;
  // Lines held for work that might have been undone lead up to the stop: they go first.
  ReleaseHeldLogLines();
  WriteLogLine(fatal_text);
  // Best effort: an unprivileged process may not raise its priority, which changes nothing
  // about the steps that follow. A thread id names one thread for setpriority on Linux.
  static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20));
  // The secrets go before anything waits on a person: the box and the report mail can take
  // minutes, and another thread may still be holding locks the display needs.
  WipeEngineOnce();
  if (FatalErrorDisplay* client = g_engine_client.load()) {
    client->display_fatal_error(fatal_text.c_str());
  }
  if (const ProblemReportHook hook = g_problem_report_hook.load()) hook(fatal_text.c_str());
  _exit(-1);
}

}  // namespace

void SetFatalErrorEngineClient(FatalErrorDisplay* client) { g_engine_client.store(client); }

void SetProblemReportHook(ProblemReportHook hook) { g_problem_report_hook.store(hook); }

void SetEngineWipeForTesting(EngineWipeRoutine wipe) { g_wipe_for_testing.store(wipe); }

std::string FatalErrorMessage(const char* file, const char* function, int line, int error_code) {
  return StringPrintf(kFatalErrorTemplate, OrEmpty(file), OrEmpty(function), line, error_code);
}

std::string FatalErrorTextMessage(const char* file, const char* function, int line, int error_code,
                                  const char* text) {
  return StringPrintf(kFatalErrorTextTemplate, OrEmpty(file), OrEmpty(function), line, error_code,
                      OrEmpty(text));
}

std::string FatalErrorCodeMessage(const char* file, const char* function, int line, int error_code,
                                  int32_t code) {
  return StringPrintf(kFatalErrorCodeTemplate, OrEmpty(file), OrEmpty(function), line, error_code,
                      static_cast<int>(code));
}

void FatalError(const char* file, const char* function, int line) {
  const int error_code = errno;
  StopWith(FatalErrorMessage(file, function, line, error_code));
}

void FatalErrorText(const char* file, const char* function, int line, const char* text) {
  const int error_code = errno;
  StopWith(FatalErrorTextMessage(file, function, line, error_code, text));
}

void FatalErrorCode(const char* file, const char* function, int line, int32_t code) {
  const int error_code = errno;
  StopWith(FatalErrorCodeMessage(file, function, line, error_code, code));
}

}  // namespace vaulder
