// Linked into every fuzz target over the engine, and into its corpus replay: a fatal stop
// aborts after its log line and wipe, so that libFuzzer keeps the input that reached it as a
// crash (a plain _exit would end the run without saving it), and a replayed input that stops
// the process fails its test.
#include <cstdlib>

#include "engine/base/fatal_error.h"

namespace {

[[noreturn]] void abort_on_fatal_stop(const char*) { std::abort(); }

const bool kInstalled = (vaulder::SetProblemReportHook(&abort_on_fatal_stop), true);

}  // namespace
