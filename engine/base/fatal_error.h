// The fatal stop: where every broken invariant of the client ends the process.
//
// Steps, in this fixed order: read errno; format the fatal text; log it; raise the thread's
// priority; wipe every session of the engine library (QN_Zeroize, once per process); show
// the text through the registered engine client (which serialises its boxes under its own
// lock, so a second thread that stops at the same time waits behind the first box); hand it
// to the problem-report hook; _exit(-1), i.e. exit status 255. The text is logged before
// anything is shown, and the engine's secrets are wiped before the stop waits on a person or
// on another thread, so a box left open or a blocked display cannot keep keys in memory.
//
// The fatal stop takes no lock of its own apart from the one that serialises the wipe, so two
// threads may run it at the same time. A fatal stop reached again on the same thread (from
// the log sink or a hook) skips straight to the wipe and the exit.
#ifndef ENGINE_BASE_FATAL_ERROR_H
#define ENGINE_BASE_FATAL_ERROR_H

#include <cstdint>
#include <string>

namespace vaulder {

// The engine client's side of the fatal stop: shows the text modally and returns when the
// user has closed it. Called on the thread that met the broken invariant.
class FatalErrorDisplay {
 public:
  virtual void display_fatal_error(const char* fatal_text) = 0;

 protected:
  ~FatalErrorDisplay() = default;
};

// The engine client registers itself as the last step of its constructor and clears the slot
// (nullptr) as the first step of its destructor. Without one the fatal stop shows nothing.
void SetFatalErrorEngineClient(FatalErrorDisplay* client);

// Opens a pre-filled problem-report mail; installed by the application at start-up.
using ProblemReportHook = void (*)(const char* fatal_text);
void SetProblemReportHook(ProblemReportHook hook);

// `file` is the source path as the build knows it, `function` the full class and method name
// (e.g. "vaulder_database::get_safe_user"), `line` the source line of the call.
[[noreturn]] void FatalError(const char* file, const char* function, int line);
[[noreturn]] void FatalErrorText(const char* file, const char* function, int line,
                                 const char* text);
[[noreturn]] void FatalErrorCode(const char* file, const char* function, int line, int32_t code);

// The fatal texts, as the three routines format them (error_code is errno at entry).
std::string FatalErrorMessage(const char* file, const char* function, int line, int error_code);
std::string FatalErrorTextMessage(const char* file, const char* function, int line, int error_code,
                                  const char* text);
std::string FatalErrorCodeMessage(const char* file, const char* function, int line, int error_code,
                                  int32_t code);

// Replaces the engine wipe (QN_Zeroize) so that a death test can observe the step. Never
// called outside tests.
using EngineWipeRoutine = int32_t (*)();
void SetEngineWipeForTesting(EngineWipeRoutine wipe);

}  // namespace vaulder

#define VAULDER_FATAL(function) ::vaulder::FatalError(__FILE__, function, __LINE__)
#define VAULDER_FATAL_TEXT(function, text) \
  ::vaulder::FatalErrorText(__FILE__, function, __LINE__, text)
#define VAULDER_FATAL_CODE(function, code) \
  ::vaulder::FatalErrorCode(__FILE__, function, __LINE__, code)

#endif  // ENGINE_BASE_FATAL_ERROR_H
